#pragma once
// Text in a type-scale style and a colour role, following the theme; and the
// divider, plain or interrupted by a word ("OR").
#include <QLabel>

#include <optional>

#include "ui/icons.h"
#include "ui/style.h"
#include "ui/text_styles.h"

namespace venquil::ui {

class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(const QString& text = {}, TypeRole type = &Typography::bodyMedium,
                 ColorRole color = &ColorScheme::onSurface, QWidget* parent = nullptr);
  // Text in one of the kit's named styles: Label(text, text::mutedLine).
  Label(const QString& text, const NamedStyle& style, QWidget* parent = nullptr);

  void setNamedStyle(const NamedStyle& style);
  const NamedStyle& namedStyle() const { return style_; }
  void setTypeRole(TypeRole type);
  void setColorRole(ColorRole color);
  // An accent (green, orange, blue) that follows the theme like a role.
  void setAccentRole(AccentRole accent);
  // A fixed colour that stays the same in both themes.
  void setFixedColor(const QColor& color);
  void setBold(bool bold);
  // A weight other than the style's or bold's, e.g. semi-bold.
  void setWeight(QFont::Weight weight);
  void setOpacity(qreal opacity);

 private:
  void applyTheme();

  NamedStyle style_;
  std::optional<QColor> fixedColor_;
  bool bold_ = false;
  qreal opacity_ = 1;
};

class Divider : public QWidget {
  Q_OBJECT

 public:
  explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
  // A word in the middle of a horizontal divider, the line either side of it.
  explicit Divider(const QString& word, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Qt::Orientation orientation_;
  QString word_;
};

// A large symbol, as empty lists show above their message.
class IconLabel : public QWidget {
  Q_OBJECT

 public:
  explicit IconLabel(Icon icon, int size = 24, ColorRole color = &ColorScheme::onSurfaceVariant,
                     QWidget* parent = nullptr);
  void setIcon(Icon icon, IconStyle style = IconStyle::outlined);
  void setColorRole(ColorRole color);
  void setAccentRole(AccentRole accent);
  void setFixedColor(const QColor& color);
  void setOpacity(qreal opacity);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Icon icon_;
  IconStyle style_ = IconStyle::outlined;
  int size_;
  ColorRole color_;
  AccentRole accent_ = nullptr;
  std::optional<QColor> fixedColor_;
  qreal opacity_ = 1;
};

}  // namespace venquil::ui
