#include "ui/typography.h"

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <tuple>

#include "ui/fonts.h"

namespace venquil::ui {

namespace {

QFont makeFont(const QString& family, const TextStyle& style) {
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
  f.setPixelSize(style.pixelSize);
  f.setWeight(style.weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  return f;
}

using FontKey = std::tuple<QString, int, int, double, qsizetype>;
using FontCache = std::map<FontKey, QFont>;

// Fonts hold font engines that the application owns, so the cache is
// emptied while the application is still there, and only its own thread
// (the widgets') uses it.
FontCache* fontCache() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return nullptr;
  static FontCache* cache = nullptr;
  if (!cache) {
    cache = new FontCache;
    qAddPostRoutine([] {
      delete cache;
      cache = nullptr;
    });
  }
  return cache;
}

}  // namespace

QFont TextStyle::font(const QString& family) const {
  // Widgets ask for their font at every paint. A QFont made afresh looks its
  // font engines up again, which with a list of fallback families costs as
  // much as the painting itself; one kept per style keeps what it found.
  FontCache* fonts = fontCache();
  if (!fonts) return makeFont(family, *this);
  const FontKey key{family, pixelSize, weight, letterSpacing, fallbackFamilies().size()};
  auto found = fonts->find(key);
  if (found == fonts->end()) found = fonts->emplace(key, makeFont(family, *this)).first;
  return found->second;
}

}  // namespace venquil::ui
