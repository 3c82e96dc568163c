/*
 * Resolves a style's member pointers against a given typography and scheme, applying the style's
 * overrides.
 */
#include "ui/text_styles.h"

namespace venquil::ui {

TextStyle NamedStyle::textStyle(const Typography& typography) const {
  TextStyle style = typography.*type;
  if (pixelSize > 0 && pixelSize != style.pixelSize) {
    // Must run before pixelSize is overwritten: titleLarge at 18 instead of 22 gets round(28 * 18
    // / 22) = 23.
    style.lineHeight = qRound(style.lineHeight * static_cast<double>(pixelSize) / style.pixelSize);
    style.pixelSize = pixelSize;
  }
  if (weight) style.weight = *weight;
  return style;
}

QColor NamedStyle::color(const ColorScheme& scheme) const {
  if (accentRole) return AccentColors::forScheme(scheme).*accentRole;
  return scheme.*colorRole;
}

void paintText(QPainter& p, const QRectF& rect, int flags, const QString& text, const NamedStyle& style) {
  paintText(p, rect, flags, text, style.textStyle(), style.color());
}

}  // namespace venquil::ui
