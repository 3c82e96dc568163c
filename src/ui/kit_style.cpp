/*
 * Draws scroll bars as a bare rounded handle and leaves other controls to Fusion, apart from the
 * corner between two bars, which stays unpainted. Qt asks pixelMetric for the bar's sizes and
 * subControlRect for its parts; drawComplexControl takes the handle from the same subControlRect,
 * so what is drawn and what can be grabbed share one position along the bar. No state is kept
 * between calls: the geometry comes from the style option.
 */
#include "ui/kit_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include "ui/style.h"

namespace venquil::ui {
namespace {

constexpr int kHandleMinLength = 32;
// Between the handle and the window's edge, and at the ends of the bar.
constexpr int kHandleMargin = 2;

}  // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent:
      return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
      return kHandleMinLength;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                               const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
  // The whole bar is the groove: with no arrow buttons, paging and dragging
  // work along its full length.
  const QRect r = bar->rect;
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const int length = horizontal ? r.width() : r.height();
  // Widened to 64 bits because maximum - minimum and pageStep * length can exceed an int.
  const qint64 range = qint64(bar->maximum) - bar->minimum;
  int handle = length;
  if (range > 0) {
    // The handle takes the share of the bar that one page has of the whole content: with minimum
    // 0, maximum 300, pageStep 100 and a length of 200 it is 100 * 200 / 400 = 50. With no range
    // it fills the bar.
    handle = static_cast<int>(qint64(bar->pageStep) * length / (range + bar->pageStep));
    // At maximum 1900 the same bar would give 10, which is raised to 32. A bar shorter than 32
    // lowers the limit to its own length, keeping qBound's minimum within its maximum.
    handle = qBound(qMin(kHandleMinLength, length), handle, length);
  }
  // The handle travels over length - handle, so in the first example (150 free) a sliderPosition
  // of 150 puts it at 75, with 75 left on each side for paging.
  const int start =
      sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
  const auto along = [&](int from, int size) {
    return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                      : QRect(r.left(), r.top() + from, r.width(), size);
  };
  switch (sub) {
    case SC_ScrollBarSubLine:
    case SC_ScrollBarAddLine:
      return {};
    case SC_ScrollBarGroove:
      return r;
    case SC_ScrollBarSlider:
      return along(start, handle);
    case SC_ScrollBarSubPage:
      return along(0, start);
    case SC_ScrollBarAddPage:
      return along(start + handle, length - start - handle);
    default:
      return QProxyStyle::subControlRect(control, option, sub, widget);
  }
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  if (bar->maximum <= bar->minimum || !(bar->state & State_Enabled)) return;
  const ColorScheme& c = colors();
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const bool dragged = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
  const bool hovered = bar->state & State_MouseOver;
  const int thickness = (hovered || dragged) ? kScrollHandleWide : kScrollHandleThin;
  // Along the window's edge, clear of it by a margin, the ends pulled in.
  const auto lane = [&](const QRect& span) {
    // bottom() is the last row inside the rectangle, hence the + 1. On a bar 12 high the thin
    // handle covers 6 to 10 and the wide one 2 to 10, so it grows away from the edge.
    if (horizontal) {
      return QRectF(span.left() + kHandleMargin, bar->rect.bottom() + 1 - kHandleMargin - thickness,
                    span.width() - 2 * kHandleMargin, thickness);
    }
    return QRectF(bar->rect.right() + 1 - kHandleMargin - thickness, span.top() + kHandleMargin, thickness,
                  span.height() - 2 * kHandleMargin);
  };
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  const qreal radius = thickness / 2.0;
  if (hovered || dragged) {
    painter->setBrush(withAlpha(c.onSurface, state_opacity::hover));
    painter->drawRoundedRect(lane(bar->rect), radius, radius);
  }
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  const qreal strength = dragged ? 1.0 : hovered ? 0.75 : 0.5;
  painter->setBrush(withAlpha(c.onSurfaceVariant, strength));
  painter->drawRoundedRect(lane(slider), radius, radius);
  painter->restore();
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  // Where two bars meet: the surface, not Fusion's bevelled grey square.
  if (element == PE_PanelScrollAreaCorner) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace venquil::ui
