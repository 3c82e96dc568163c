/*
 * Supplies the colour arithmetic, painting helpers and button base that the widgets share. A
 * button records hover and keyboard focus from its events and asks for a repaint; interaction()
 * joins them with Qt's pressed state, from which layerOpacity() picks one overlay strength. The
 * helpers read the theme when called, so followTheme need only trigger an update. The shadow, ring
 * and arc helpers restore the painter, while paintText leaves its font and pen set.
 */
#include "ui/style.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/hct.h"
#include "ui/tonal_palette.h"

namespace venquil::ui {

AccentColors AccentColors::forScheme(const ColorScheme& scheme) {
  if (scheme.isDark()) {
    return {.success = QColor(0x81c784),
            .onSuccess = QColor(0x00390a),
            .successContainer = QColor(0x1b5e20),
            .onSuccessContainer = QColor(0xc8e6c9),
            .warning = QColor(0xffb74d),
            .info = QColor(0x64b5f6),
            .purple = QColor(0xce93d8)};
  }
  return {.success = QColor(0x2e7d32),
          .onSuccess = QColor(0xffffff),
          .successContainer = QColor(0xc8e6c9),
          .onSuccessContainer = QColor(0x0d3b12),
          .warning = QColor(0xe65100),
          .info = QColor(0x1565c0),
          .purple = QColor(0x7b1fa2)};
}

QColor onColorFor(const QColor& fill) {
  // The fill's brightness by its relative luminance, the usual estimate of
  // whether light or dark content reads on it.
  const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const qreal luminance = 0.2126 * linear(fill.redF()) + 0.7152 * linear(fill.greenF()) + 0.0722 * linear(fill.blueF());
  // This amounts to a luminance of at most about 0.337: pure red at 0.2126 gets white, pure green
  // at 0.7152 a very dark tone of its own hue.
  if ((luminance + 0.05) * (luminance + 0.05) <= 0.15) return Qt::white;
  const Hct hct = Hct::fromArgb(fill.rgb());
  return QColor::fromRgb(TonalPalette(hct.hue(), hct.chroma()).tone(10));
}

QColor withAlpha(QColor color, qreal alpha) {
  // Scales the alpha already there instead of replacing it: 0.5 scaled by 0.12 becomes 0.06.
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

// The result keeps the first colour's alpha, and the overlay's own alpha plays no part. A channel
// of 0.2 under 1.0 at opacity 0.25 becomes 0.4.
QColor blend(const QColor& color, const QColor& overlay, qreal opacity) {
  if (opacity <= 0) return color;
  const auto mix = [opacity](float a, float b) { return a + (b - a) * static_cast<float>(opacity); };
  QColor out = QColor::fromRgbF(mix(color.redF(), overlay.redF()), mix(color.greenF(), overlay.greenF()),
                                mix(color.blueF(), overlay.blueF()), color.alphaF());
  return out;
}

qreal Interaction::layerOpacity() const {
  // The states do not add up; the first that holds sets the strength.
  if (pressed) return state_opacity::pressed;
  if (focusVisible) return state_opacity::focus;
  if (hovered) return state_opacity::hover;
  return 0;
}

void paintShadow(QPainter& p, const QRectF& rect, qreal radius, int level) {
  if (level <= 0) return;
  p.save();
  p.setPen(Qt::NoPen);
  // A few widening, fading copies of the shape give a soft key shadow that
  // costs far less than a blur and reads the same at these small sizes.
  const QColor shadow = colors().shadow;
  const int steps = 2 + level;
  const qreal offset = 0.5 + level * 0.6;
  // The widest and faintest copy comes first. Level 1 in a light theme gives spreads of 2.4, 1.6
  // and 0.8 with alphas of 0.015, 0.03 and 0.045, moved down 1.1 px. The copies also fill the
  // shape's own area, so the shape has to be painted afterwards.
  for (int i = steps; i >= 1; --i) {
    const qreal spread = i * 0.8;
    QColor c = shadow;
    c.setAlphaF(static_cast<float>((colors().isDark() ? 0.10 : 0.045) * (steps - i + 1) / steps));
    p.setBrush(c);
    p.drawRoundedRect(rect.adjusted(-spread, -spread + offset, spread, spread + offset), radius + spread,
                      radius + spread);
  }
  p.restore();
}

void paintFocusRing(QPainter& p, const QRectF& rect, qreal radius) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // Drawn just inside the shape, so no parent or layout clips it: a 2 px
  // ring in the secondary colour, then a 1 px line of the surface that keeps
  // it readable on any fill.
  p.setPen(QPen(colors().secondary, 2));
  // Each radius shrinks by the same inset as its rectangle, which keeps the corners concentric;
  // qMax stops it at zero.
  p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), qMax<qreal>(0, radius - 1), qMax<qreal>(0, radius - 1));
  p.setPen(QPen(colors().surface, 1));
  p.drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), qMax<qreal>(0, radius - 2.5), qMax<qreal>(0, radius - 2.5));
  p.restore();
}

void paintSpinnerArc(QPainter& p, const QRectF& rect, qreal phase, const QColor& color, qreal stroke) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, stroke);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // The head runs ahead while the arc grows, then the tail catches up; the
  // whole turns so that one cycle ends where the next begins.
  const auto ease = [](qreal x) { return x * x * (3 - 2 * x); };
  const qreal t = phase - std::floor(phase);
  // The turn of 460 degrees and the tail's extra 260 make 720, two full turns, so the arc ends
  // where it began. At t = 0.25 it starts at 115 and spans 140; at 0.5 both branches agree on
  // start 230 and span 270.
  const qreal turn = t * (720 - 260);
  qreal start = turn;
  qreal span = 10;
  if (t < 0.5) {
    span = 10 + 260 * ease(t * 2);
  } else {
    const qreal e = ease((t - 0.5) * 2);
    start = turn + 260 * e;
    span = 270 - 260 * e;
  }
  // Clockwise from twelve o'clock; Qt counts degrees the other way from three.
  p.drawArc(r, qRound((90 - start) * 16), qRound(-span * 16));
  p.restore();
}

void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text, const TextStyle& style,
               const QColor& color) {
  const QFont font = fontFor(style);
  p.setFont(font);
  p.setPen(color);
  const QString shown =
      (flags & Qt::TextWordWrap) ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
  p.drawText(rect, flags, shown);
}

int textWidth(const QString& text, const TextStyle& style) {
  // Rounded up, so that a widget sized by this does not elide its text for want of a fraction of a
  // pixel.
  return qCeil(QFontMetricsF(fontFor(style)).horizontalAdvance(text));
}

void followTheme(QWidget* widget) {
  // With the widget as context, Qt drops the connection when the widget is destroyed, so the
  // captured pointer is not used afterwards.
  QObject::connect(&Theme::instance(), &Theme::themeChanged, widget, [widget] { widget->update(); });
}

KitButton::KitButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  followTheme(this);
}

Interaction KitButton::interaction() const {
  // hovered_ is masked here rather than cleared, so the hover look can return when the button is
  // enabled again under the pointer.
  return {.hovered = hovered_ && isEnabled(), .pressed = isDown(), .focusVisible = focusVisible_ && hasFocus()};
}

void KitButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // animateClick shows the button pressed and releases it a moment later, so clicked comes after
    // this handler has returned.
    if (isEnabled()) animateClick();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason r = event->reason();
  focusVisible_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
  QAbstractButton::focusInEvent(event);
  update();
}

void KitButton::focusOutEvent(QFocusEvent* event) {
  focusVisible_ = false;
  QAbstractButton::focusOutEvent(event);
  update();
}

void KitButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  QAbstractButton::enterEvent(event);
  update();
}

void KitButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  QAbstractButton::leaveEvent(event);
  update();
}

void KitButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QAbstractButton::changeEvent(event);
}

}  // namespace venquil::ui
