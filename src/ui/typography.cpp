#include "ui/typography.h"

namespace venquil::ui {

QFont TextStyle::font(const QString& family) const {
  QFont f(family);
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

}  // namespace venquil::ui
