/*
 * Shows text, rules and icons whose colours are looked up through theme roles. Label bakes its
 * style into a font and palette in applyTheme, which has to run again after each setter and theme
 * change; Divider and IconLabel look up colours while painting, so IconLabel's setters only store
 * values and call update(). For Label and IconLabel a fixed colour wins over a role, and setting a
 * colour or accent role drops the fixed colour.
 */
#include "ui/label.h"

#include <QPainter>

namespace venquil::ui {

Label::Label(const QString& text, TypeRole type, ColorRole color, QWidget* parent)
    : Label(text, NamedStyle{.type = type, .colorRole = color}, parent) {}

Label::Label(const QString& text, const NamedStyle& style, QWidget* parent) : QLabel(text, parent), style_(style) {
  setTextFormat(Qt::PlainText);
  if (style_.alignment) setAlignment(style_.alignment);
  applyTheme();
  connect(&Theme::instance(), &Theme::themeChanged, this, &Label::applyTheme);
}

// Drops the fixed colour and bold set earlier, but opacity_ stays. A style with no alignment
// leaves the label's current alignment alone.
void Label::setNamedStyle(const NamedStyle& style) {
  style_ = style;
  fixedColor_.reset();
  bold_ = false;
  if (style_.alignment) setAlignment(style_.alignment);
  applyTheme();
}

void Label::setTypeRole(TypeRole type) {
  style_.type = type;
  applyTheme();
}

void Label::setColorRole(ColorRole color) {
  style_.colorRole = color;
  style_.accentRole = nullptr;
  fixedColor_.reset();
  applyTheme();
}

void Label::setAccentRole(AccentRole accent) {
  style_.accentRole = accent;
  fixedColor_.reset();
  applyTheme();
}

void Label::setFixedColor(const QColor& color) {
  fixedColor_ = color;
  applyTheme();
}

void Label::setBold(bool bold) {
  // Kept apart from style_.weight so that setBold(false) brings back the weight of the style.
  bold_ = bold;
  applyTheme();
}

void Label::setWeight(QFont::Weight weight) {
  style_.weight = weight;
  // applyTheme lets bold win over the style's weight, so the flag has to go for this weight to
  // show.
  bold_ = false;
  applyTheme();
}

void Label::setOpacity(qreal opacity) {
  opacity_ = opacity;
  applyTheme();
}

void Label::applyTheme() {
  TextStyle style = style_.textStyle();
  if (bold_) style.weight = QFont::Bold;
  setFont(fontFor(style));
  QPalette pal = palette();
  const QColor color = withAlpha(fixedColor_.value_or(style_.color()), opacity_);
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  // Comes after the general setColor, which also wrote the Disabled group; neither a fixed colour
  // nor opacity_ affects disabled text.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(colors().onSurface, state_opacity::disabledContent));
  setPalette(pal);
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
  if (orientation_ == Qt::Horizontal) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  followTheme(this);
}

Divider::Divider(const QString& word, QWidget* parent) : Divider(Qt::Horizontal, parent) { word_ = word; }

QSize Divider::sizeHint() const {
  if (orientation_ == Qt::Vertical) return {1, 1};
  return {1, word_.isEmpty() ? 1 : typography().bodyMedium.lineHeight};
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& c = colors();
  if (orientation_ == Qt::Vertical) {
    p.fillRect(QRect(0, 0, 1, height()), c.outlineVariant);
    return;
  }
  const int y = height() / 2;
  if (word_.isEmpty()) {
    p.fillRect(QRect(0, y, width(), 1), c.outlineVariant);
    return;
  }
  const TextStyle& style = typography().bodyMedium;
  const int w = textWidth(word_, style);
  const int gap = 16;
  // For a width of 300 and a word 20 wide the lines run from 0 to 124 and from 176 to 300. When
  // the word leaves no room, qMax turns the negative lengths into 0.
  const int left = (width() - w) / 2 - gap;
  const int right = (width() + w) / 2 + gap;
  p.fillRect(QRect(0, y, qMax(0, left), 1), c.outlineVariant);
  p.fillRect(QRect(right, y, qMax(0, width() - right), 1), c.outlineVariant);
  paintText(p, QRectF(0, 0, width(), height()), Qt::AlignCenter, word_, style, c.onSurfaceVariant);
}

IconLabel::IconLabel(Icon icon, int size, ColorRole color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size), color_(color) {
  setFixedSize(size, size);
  followTheme(this);
}

// Leaving out style goes back to outlined, even if the icon was filled before.
void IconLabel::setIcon(Icon icon, IconStyle style) {
  icon_ = icon;
  style_ = style;
  update();
}

void IconLabel::setColorRole(ColorRole color) {
  color_ = color;
  accent_ = nullptr;
  fixedColor_.reset();
  update();
}

void IconLabel::setAccentRole(AccentRole accent) {
  accent_ = accent;
  fixedColor_.reset();
  update();
}

void IconLabel::setFixedColor(const QColor& color) {
  fixedColor_ = color;
  update();
}

void IconLabel::setOpacity(qreal opacity) {
  opacity_ = opacity;
  update();
}

void IconLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor role = accent_ ? accents().*accent_ : colors().*color_;
  QColor color = withAlpha(fixedColor_.value_or(role), opacity_);
  // Disabled overrides role, accent, fixed colour and opacity alike.
  if (!isEnabled()) color = withAlpha(colors().onSurface, state_opacity::disabledContent);
  paintIcon(p, rect(), icon_, color, style_);
}

}  // namespace venquil::ui
