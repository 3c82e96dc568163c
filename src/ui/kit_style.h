#pragma once
// The QStyle under the kit: Fusion for the few plain Qt parts a window still
// shows, with scroll bars in the Material look (a thin rounded handle in the
// scheme's colours that widens under the pointer, no arrow buttons and no
// groove), so every scroll area of the kit matches the widgets it scrolls.
#include <QProxyStyle>

namespace venquil::ui {

// Room the bar takes beside the content, and the handle's thickness at rest
// and under the pointer or while dragged.
inline constexpr int kScrollBarExtent = 12;
inline constexpr int kScrollHandleThin = 4;
inline constexpr int kScrollHandleWide = 8;

class KitStyle : public QProxyStyle {
  Q_OBJECT

 public:
  // Builds on Fusion, which draws from the palette on every platform.
  KitStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace venquil::ui
