#pragma once
// The frame of a page: the title bar, a body (usually a scrolling column of a
// maximum width, centred), an optional floating button and bottom bar; and
// the navigation rail and bottom navigation bar of the main window.
#include <QScrollArea>

#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/label.h"

class QHBoxLayout;
class QVBoxLayout;

namespace venquil::ui {

// flat: no fill of its own (the page shows through), no shadow;
// elevated: a raised surface with a shadow under it.
enum class TitleBarStyle { flat, elevated };

class TitleBar : public QWidget {
  Q_OBJECT

 public:
  explicit TitleBar(const QString& title = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // Replaces the text title, e.g. by a logo and the product's name.
  void setTitleWidget(QWidget* widget);
  void setCentered(bool centered);
  void setStyle(TitleBarStyle style);
  TitleBarStyle style() const { return style_; }
  // The back arrow at the start; it emits backClicked.
  void setBackButton(bool shown);
  IconButton* backButton() const { return back_; }
  // Actions at the end, in the order added; the bar takes ownership.
  void addAction(QWidget* action);
  IconButton* addIconAction(Icon icon, const QString& toolTip);
  // A widget under the bar's row, usually a TabBar.
  void setBottom(QWidget* bottom);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void backClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();

  Label* titleLabel_;
  QWidget* titleWidget_ = nullptr;
  IconButton* back_ = nullptr;
  QList<QWidget*> actions_;
  QWidget* bottom_ = nullptr;
  bool centered_ = false;
  TitleBarStyle style_ = TitleBarStyle::flat;
};

// A vertical column of at most maxWidth, centred in a scroll area, with
// padding around it. Screens add their widgets to column().
class ScrollColumn : public QScrollArea {
  Q_OBJECT

 public:
  explicit ScrollColumn(int maxWidth = 600, int padding = 16, QWidget* parent = nullptr);

  QVBoxLayout* column() const { return column_; }
  void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
  void addSpacing(int size);
  // Centres the column vertically when it is shorter than the view.
  void setVerticallyCentered(bool centered);
  void setMaxWidth(int maxWidth);

 private:
  QWidget* holder_;
  QVBoxLayout* column_;
  QVBoxLayout* outer_;
};

class Scaffold : public QWidget {
  Q_OBJECT

 public:
  explicit Scaffold(QWidget* parent = nullptr);

  void setTitleBar(TitleBar* bar);
  TitleBar* titleBar() const { return titleBar_; }
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  // A FloatingButton (or any widget) 16 px from the bottom right of the body.
  void setFloatingButton(QWidget* button);
  QWidget* floatingButton() const { return fab_; }
  void setBottomBar(QWidget* bar);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeFab();

  QVBoxLayout* layout_;
  TitleBar* titleBar_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* fab_ = nullptr;
  QWidget* bottomBar_ = nullptr;
};

struct Destination {
  QString label;
  Icon icon = Icon::none;
  // The icon when chosen; the same symbol filled unless set.
  Icon selectedIcon = Icon::none;
};

// The navigation rail (vertical, labels always shown) and the bottom
// navigation bar (horizontal). Arrow keys move the focus between
// destinations; Enter or Space chooses.
class Navigation : public QWidget {
  Q_OBJECT

 public:
  explicit Navigation(Qt::Orientation orientation, const QList<Destination>& destinations = {},
                      QWidget* parent = nullptr);

  void setDestinations(const QList<Destination>& destinations);
  int count() const { return static_cast<int>(destinations_.size()); }
  void setCurrentIndex(int index);
  int currentIndex() const { return current_; }
  QSize sizeHint() const override;

 Q_SIGNALS:
  void currentChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QRectF itemRect(int index) const;
  int indexAt(const QPoint& pos) const;

  Qt::Orientation orientation_;
  QList<Destination> destinations_;
  int current_ = 0;
  int hovered_ = -1;
  int focusIndex_ = 0;
  bool focusVisible_ = false;
};

class NavigationRail : public Navigation {
  Q_OBJECT
 public:
  explicit NavigationRail(const QList<Destination>& destinations = {}, QWidget* parent = nullptr)
      : Navigation(Qt::Vertical, destinations, parent) {}
};

class NavigationBar : public Navigation {
  Q_OBJECT
 public:
  explicit NavigationBar(const QList<Destination>& destinations = {}, QWidget* parent = nullptr)
      : Navigation(Qt::Horizontal, destinations, parent) {}
};

// A card whose header row unfolds the content under it.
class ExpansionCard : public Card {
  Q_OBJECT

 public:
  explicit ExpansionCard(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

  ListRow* header() const { return header_; }
  // A widget at the end of the header, before the unfold arrow.
  void addTrailing(QWidget* widget);
  void setContent(QWidget* content);
  void setExpanded(bool expanded);
  bool isExpanded() const { return expanded_; }

 Q_SIGNALS:
  void expandedChanged(bool expanded);

 private:
  ListRow* header_;
  IconLabel* chevron_;
  QWidget* content_ = nullptr;
  bool expanded_ = false;
};

}  // namespace venquil::ui
