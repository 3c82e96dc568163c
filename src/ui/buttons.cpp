/*
 * Draws the common, icon and floating buttons by hand and keeps the state that decides their look.
 * Setters store a value and request a repaint, and some also tell the layout that the size hint
 * changed. At paint time the colours come first, from kind, tone and enabled state; then shadow,
 * container, state layer, outline, content and focus ring go on in that order, as far as the
 * button has them. Button also runs a timer while busy, which does no more than trigger repaints.
 * Its sizeHint and paintEvent share the same paddings and icon sizes, so a change to one needs a
 * matching change in the other.
 */
#include "ui/buttons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include "ui/spinner.h"

namespace venquil::ui {
namespace {

constexpr int kHeight = 40;
constexpr int kIconSize = 18;
constexpr int kBusySpinner = 20;
// The green of a filled success button, which carries white text in both
// themes (the dark theme's success green is for text on dark surfaces).
const QColor kSuccessFill(0x2e, 0x7d, 0x32);

// Moves a 1 px outline onto whole pixels: an edge at 1 becomes 1.5, and the stroke then covers 1
// to 2 instead of blurring over two pixels.
QRectF alignedRect(const QRectF& r) { return r.adjusted(0.5, 0.5, -0.5, -0.5); }

}  // namespace

Button::Button(const QString& text, ButtonKind kind, QWidget* parent)
    : KitButton(parent), kind_(kind), textStyle_(typography().labelLarge) {
  setText(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Texts are set by the theme's typography at paint; a family change in the
  // theme only needs a new size hint.
  connect(&Theme::instance(), &Theme::themeChanged, this, [this] { updateGeometry(); });
}

void Button::setKind(ButtonKind kind) {
  kind_ = kind;
  update();
}

void Button::setTone(ButtonTone tone) {
  tone_ = tone;
  update();
}

void Button::setLeadingIcon(Icon icon) {
  // The icon adds to the width in sizeHint, so the layout has to ask again, not just repaint.
  icon_ = icon;
  updateGeometry();
  update();
}

void Button::setIconAtEnd(bool atEnd) {
  iconAtEnd_ = atEnd;
  update();
}

void Button::setBusy(bool busy, bool keepLabel) {
  busy_ = busy;
  busyKeepsLabel_ = keepLabel;
  if (busy_) {
    // About 60 repaints a second. The timer carries no angle; paintEvent asks spinnerPhase() for
    // it. Calling setBusy(true) again simply restarts the timer.
    spinTimer_.start(16, Qt::PreciseTimer, this);
  } else {
    spinTimer_.stop();
  }
  update();
}

void Button::setFullWidth(bool fullWidth) {
  // Only the horizontal policy changes; the vertical one is read back and kept.
  setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

void Button::setTextStyle(const TextStyle& style) {
  textStyle_ = style;
  updateGeometry();
  update();
}

void Button::setCornerRadius(std::optional<qreal> radius) {
  // With no value, paintEvent uses half the painted height: a 40 px button is painted 38 px high,
  // so its radius is 19.
  radius_ = radius;
  update();
}

void Button::setElevation(int level) {
  elevation_ = level;
  update();
}

QSize Button::sizeHint() const {
  // A 60 px label needs 60 + 48 = 108 px in a filled button and 60 + 24 = 84 px in a text button.
  const int padding = kind_ == ButtonKind::text ? 12 : 24;
  int width = textWidth(text(), textStyle_) + 2 * padding;
  // A text button grows by icon and gap, 26 px; the other kinds grow by 18 px, as their wider side
  // padding absorbs the gap. With a 60 px label a text button is 110 px wide, and paintEvent has
  // 108 - 22 = 86 px for content, exactly 60 + 18 + 8.
  if (icon_ != Icon::none) width += kIconSize + 8 - (kind_ == ButtonKind::text ? 0 : 8);
  return {qMax(width, 48), qMax(kHeight, textStyle_.lineHeight + 20)};
}

// A label is never cut: a row too narrow for its buttons must wrap them.
QSize Button::minimumSizeHint() const { return sizeHint(); }

// Chooses container, content and outline colours. A transparent container or outline tells
// paintEvent to leave that part out.
Button::Colors Button::resolvedColors() const {
  const ColorScheme& c = colors();
  const AccentColors a = accents();
  QColor accent = c.primary;
  QColor onAccent = c.onPrimary;
  if (tone_ == ButtonTone::danger) {
    accent = c.error;
    onAccent = c.onError;
  } else if (tone_ == ButtonTone::success) {
    accent = a.success;
    onAccent = a.onSuccess;
  }
  // A button that is disabled while busy keeps its normal colours, so the spinner does not fade to
  // grey.
  if (!isEnabled() && !busy_) {
    const QColor disabledContainer = withAlpha(c.onSurface, state_opacity::disabledContainer);
    const QColor disabledContent = withAlpha(c.onSurface, state_opacity::disabledContent);
    switch (kind_) {
      case ButtonKind::filled:
      case ButtonKind::elevated:
      case ButtonKind::tonal:
        return {disabledContainer, disabledContent, Qt::transparent};
      case ButtonKind::outlined:
        return {Qt::transparent, disabledContent, disabledContainer};
      case ButtonKind::text:
        return {Qt::transparent, disabledContent, Qt::transparent};
    }
  }
  switch (kind_) {
    case ButtonKind::filled:
      // This comes before the busy case, so a filled success button has the same green at rest and
      // while busy.
      if (tone_ == ButtonTone::success) return {kSuccessFill, Qt::white, Qt::transparent};
      // The spinner of a busy filled button is white. The dark theme's accents
      // are light, so there the button darkens to the accent's container.
      if (busy_ && c.isDark())
        return {tone_ == ButtonTone::danger ? c.errorContainer : c.primaryContainer, Qt::white, Qt::transparent};
      return {accent, onAccent, Qt::transparent};
    case ButtonKind::elevated:
      return {c.surfaceContainerLow, accent, Qt::transparent};
    case ButtonKind::tonal:
      if (tone_ == ButtonTone::normal) return {c.secondaryContainer, c.onSecondaryContainer, Qt::transparent};
      // Toned tonal buttons have no container role of their own here, so the accent itself is used
      // at 14 % opacity.
      return {withAlpha(accent, 0.14), accent, Qt::transparent};
    case ButtonKind::outlined:
      return {Qt::transparent, accent, tone_ == ButtonTone::normal ? c.outline : accent};
    case ButtonKind::text:
      return {Qt::transparent, accent, Qt::transparent};
  }
  // Each kind returns from the switch; this is reached only by a value outside the enumeration.
  return {};
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Colors col = resolvedColors();
  // The inset of 1 px on each side is taken back in the content width below, where the padding is
  // reduced by 1.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal radius = radius_.value_or(r.height() / 2);
  const Interaction in = interaction();

  // An explicit elevation overrides the kind's. Hover lifts by one step, but only from a level
  // above 0, so a flat button stays flat, and a disabled one has no shadow.
  int elevation = elevation_.value_or(kind_ == ButtonKind::elevated ? 1 : 0);
  if (!isEnabled()) elevation = 0;
  if (elevation > 0 && in.hovered) ++elevation;
  paintShadow(p, r, radius, elevation);

  p.setPen(Qt::NoPen);
  if (col.container.alpha() > 0) {
    p.setBrush(col.container);
    p.drawRoundedRect(r, radius, radius);
  }
  if (const qreal layer = in.layerOpacity(); layer > 0) {
    // The hover and press layer is tinted with the content colour, so it shows on light and dark
    // containers alike.
    p.setBrush(withAlpha(col.content, layer));
    p.drawRoundedRect(r, radius, radius);
  }
  if (col.outline.alpha() > 0) {
    p.setPen(QPen(col.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(alignedRect(r), radius, radius);
  }

  const bool showLabel = !busy_ || busyKeepsLabel_;
  // With the label kept, the spinner takes the icon's place, and it appears even if no icon was
  // set.
  const bool showIcon = icon_ != Icon::none || (busy_ && busyKeepsLabel_);
  const int labelWidth = showLabel ? textWidth(text(), textStyle_) : 0;
  const int iconWidth = showIcon ? (busy_ ? kBusySpinner : kIconSize) : 0;
  // No gap without a label to separate, so an icon alone stays centred.
  const int gap = showLabel && showIcon && !text().isEmpty() ? 8 : 0;
  const int padding = kind_ == ButtonKind::text ? 12 : 16;
  // Content wider than the button is limited to the room inside the padding; the loss falls on
  // labelRoom below, while the icon keeps its size.
  const int contentWidth = qMin<int>(labelWidth + iconWidth + gap, r.width() - 2 * (padding - 1));
  qreal x = r.center().x() - contentWidth / 2.0;
  const qreal cy = r.center().y();

  if (busy_ && !busyKeepsLabel_) {
    paintSpinnerArc(p, QRectF(r.center().x() - kBusySpinner / 2.0, cy - kBusySpinner / 2.0, kBusySpinner, kBusySpinner),
                    spinnerPhase(), col.content, 2);
  } else {
    // A busy button shows its spinner before the label even if the icon normally stands at the
    // end.
    const bool iconFirst = !(iconAtEnd_ && !busy_);
    if (showIcon && iconFirst) {
      const QRectF iconRect(x, cy - iconWidth / 2.0, iconWidth, iconWidth);
      if (busy_) {
        paintSpinnerArc(p, iconRect, spinnerPhase(), col.content, 2);
      } else {
        paintIcon(p, iconRect, icon_, col.content);
      }
      x += iconWidth + gap;
    }
    const qreal labelRoom = contentWidth - (showIcon ? iconWidth + gap : 0);
    paintText(p, QRectF(x, r.top(), labelRoom, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text(), textStyle_,
              col.content);
    if (showIcon && !iconFirst) {
      paintIcon(p, QRectF(x + labelRoom + gap, cy - iconWidth / 2.0, iconWidth, iconWidth), icon_, col.content);
    }
  }
  if (focusVisible() && hasFocus()) paintFocusRing(p, r, radius);
}

void Button::timerEvent(QTimerEvent* event) {
  // Only the spinner's own timer is handled here; other timer events must go on to the base class.
  if (event->timerId() == spinTimer_.timerId()) {
    update();
    return;
  }
  KitButton::timerEvent(event);
}

IconButton::IconButton(Icon icon, const QString& toolTip, QWidget* parent) : KitButton(parent), icon_(icon) {
  setToolTip(toolTip);
  // The button has no text, so the tooltip also serves as its name for screen readers.
  setAccessibleName(toolTip);
  setFixedSize(40, 40);
}

void IconButton::setIcon(Icon icon) {
  icon_ = icon;
  update();
}

void IconButton::setIconStyle(IconStyle style) {
  style_ = style;
  update();
}

void IconButton::setKind(IconButtonKind kind) {
  kind_ = kind;
  update();
}

void IconButton::setTone(ButtonTone tone) {
  tone_ = tone;
  update();
}

void IconButton::setIconColor(std::optional<QColor> color) {
  iconColor_ = std::move(color);
  update();
}

void IconButton::setIconSize(int size) {
  iconSize_ = size;
  update();
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  QColor container = Qt::transparent;
  QColor content = c.onSurfaceVariant;
  QColor outline = Qt::transparent;
  switch (kind_) {
    case IconButtonKind::standard:
      break;
    case IconButtonKind::filled:
      container = c.primary;
      content = c.onPrimary;
      break;
    case IconButtonKind::tonal:
      container = c.secondaryContainer;
      content = c.onSecondaryContainer;
      break;
    case IconButtonKind::outlined:
      outline = c.outline;
      break;
  }
  // From here each step overrides the one before: kind, tone, fixed icon colour, then disabled.
  // The disabled check must stay last, or a fixed colour would make a disabled button look active.
  if (tone_ == ButtonTone::danger) content = kind_ == IconButtonKind::filled ? c.onError : c.error;
  if (tone_ == ButtonTone::danger && kind_ == IconButtonKind::filled) container = c.error;
  if (tone_ == ButtonTone::success) content = accents().success;
  if (iconColor_) content = *iconColor_;
  if (!isEnabled()) {
    content = withAlpha(c.onSurface, state_opacity::disabledContent);
    // Only a button that already has a container gets the disabled one; a standard or outlined
    // button stays without.
    if (container.alpha() > 0) container = withAlpha(c.onSurface, state_opacity::disabledContainer);
  }

  const QRectF r = QRectF(rect()).adjusted(0, 0, 0, 0);
  const qreal radius = r.height() / 2;
  p.setPen(Qt::NoPen);
  if (container.alpha() > 0) {
    p.setBrush(container);
    p.drawEllipse(r);
  }
  if (const qreal layer = interaction().layerOpacity(); layer > 0) {
    p.setBrush(withAlpha(content, layer));
    p.drawEllipse(r);
  }
  if (outline.alpha() > 0) {
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  const qreal s = iconSize_;
  // A checked button shows the filled form of its icon, whatever style was set.
  paintIcon(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), icon_, content,
            isChecked() ? IconStyle::filled : style_);
  if (focusVisible() && hasFocus()) paintFocusRing(p, r, radius);
}

FloatingButton::FloatingButton(Icon icon, const QString& label, QWidget* parent) : KitButton(parent), icon_(icon) {
  setText(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FloatingButton::sizeHint() const {
  if (text().isEmpty()) return {56, 56};
  // 3 px each side are the shadow's; then 16, icon, 12, label, 20.
  return {3 + 16 + 24 + 12 + textWidth(text(), typography().labelLarge) + 20 + 3, 56};
}

void FloatingButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& c = colors();
  // Leave room for the shadow inside the widget so it is never clipped.
  const QRectF r = QRectF(rect()).adjusted(3, 2, -3, -4);
  const Interaction in = interaction();
  constexpr qreal radius = 16;
  QColor container = c.primaryContainer;
  QColor content = c.onPrimaryContainer;
  if (!isEnabled()) {
    container = withAlpha(c.onSurface, state_opacity::disabledContainer);
    content = withAlpha(c.onSurface, state_opacity::disabledContent);
  }
  // Rests at level 3 and rises to 4 under the pointer.
  paintShadow(p, r, radius, in.hovered ? 4 : 3);
  p.setPen(Qt::NoPen);
  p.setBrush(container);
  p.drawRoundedRect(r, radius, radius);
  if (const qreal layer = in.layerOpacity(); layer > 0) {
    p.setBrush(withAlpha(content, layer));
    p.drawRoundedRect(r, radius, radius);
  }
  if (text().isEmpty()) {
    paintIcon(p, QRectF(r.center().x() - 12, r.center().y() - 12, 24, 24), icon_, content);
  } else {
    paintIcon(p, QRectF(r.left() + 16, r.center().y() - 12, 24, 24), icon_, content);
    // The text starts after 16 + 24 + 12 = 52 px and stops 16 px before the right edge. sizeHint
    // reserves 20 px there, which leaves the label 4 px to spare.
    paintText(p, QRectF(r.left() + 16 + 24 + 12, r.top(), r.width() - 52 - 16, r.height()),
              Qt::AlignLeft | Qt::AlignVCenter, text(), typography().labelLarge, content);
  }
  if (focusVisible() && hasFocus()) paintFocusRing(p, r, radius);
}

}  // namespace venquil::ui
