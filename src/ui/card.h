#pragma once
// Cards and list rows: the containers most screens are made of.
#include <QWidget>

#include "ui/label.h"
#include "ui/style.h"

class QHBoxLayout;
class QVBoxLayout;

namespace venquil::ui {

enum class CardKind { elevated, filled, outlined };

// A rounded surface holding other widgets in a vertical layout.
class Card : public QWidget {
  Q_OBJECT

 public:
  explicit Card(CardKind kind = CardKind::elevated, QWidget* parent = nullptr);

  QVBoxLayout* contentLayout() const { return layout_; }
  void setKind(CardKind kind);
  // A fixed fill instead of the kind's (the light blue "Bill From" card).
  void setFillRole(std::optional<ColorRole> role, qreal opacity = 1);
  void setFixedFill(std::optional<QColor> color);
  void setBorder(std::optional<QColor> color);
  void setCornerRadius(qreal radius);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CardKind kind_;
  QVBoxLayout* layout_;
  std::optional<ColorRole> fillRole_;
  qreal fillOpacity_ = 1;
  std::optional<QColor> fixedFill_;
  std::optional<QColor> border_;
  qreal radius_ = 12;
};

// A row of a list: a leading widget (usually an avatar), a title and an
// optional subtitle, then trailing widgets. Clickable rows take focus, show
// hover and press, and emit clicked on a click, Enter or Space.
class ListRow : public KitButton {
  Q_OBJECT

 public:
  explicit ListRow(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return title_; }
  void setSubtitle(const QString& subtitle);
  QString subtitle() const { return subtitle_; }
  void setTitleBold(bool bold);
  // The row takes ownership of these.
  void setLeading(QWidget* widget);
  void addTrailing(QWidget* widget);
  void insertTrailing(int index, QWidget* widget);
  int trailingCount() const { return static_cast<int>(trailing_.size()); }
  void setClickable(bool clickable);
  bool isClickable() const { return clickable_; }
  // Paints the row's own background (for rows outside cards).
  void setBackgroundRole(std::optional<ColorRole> role);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool hitButton(const QPoint& pos) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRectF textRect() const;
  void relayout();

  QString title_;
  QString subtitle_;
  bool bold_ = false;
  bool clickable_ = false;
  QWidget* leading_ = nullptr;
  QList<QWidget*> trailing_;
  std::optional<ColorRole> background_;
};

}  // namespace venquil::ui
