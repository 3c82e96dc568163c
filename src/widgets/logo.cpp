#include "widgets/logo.h"

#include <QPainter>

namespace venquil {

Logo::Logo(int height, QWidget* parent) : QWidget(parent), pixmap_(QStringLiteral(":/assets/Venquil.png")) {
  const int width = pixmap_.isNull() ? height : pixmap_.width() * height / qMax(1, pixmap_.height());
  setFixedSize(width, height);
}

// Scaled from the large rendering for the screen it is on, so it is never
// blurred.
void Logo::paintEvent(QPaintEvent*) {
  if (pixmap_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), pixmap_);
}

}  // namespace venquil
