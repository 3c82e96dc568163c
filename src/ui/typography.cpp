#include "ui/typography.h"

#include "ui/fonts.h"

namespace venquil::ui {

QFont TextStyle::font(const QString& family) const {
  QFont f(family);
  // Marks such as the check emoji of the green notices are missing from
  // Roboto and from many system fonts; the families after the first are
  // asked for them before the system's own fallbacks, which may have none.
  if (!family.isEmpty() && !fallbackFamilies().isEmpty()) {
    QStringList families{family};
    for (const QString& fallback : fallbackFamilies()) {
      if (fallback != family) families.append(fallback);
    }
    f.setFamilies(families);
  }
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

}  // namespace venquil::ui
