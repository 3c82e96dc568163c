#include "ui/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <optional>

namespace venquil::ui {

namespace {
Q_LOGGING_CATEGORY(lcFonts, "venquil.ui.fonts")

QStringList& fallbacks() {
  static QStringList families;
  return families;
}

bool addFace(const QString& file, const QString& family) {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/venquil/fonts/") + file);
  if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) {
    qCWarning(lcFonts) << "could not load the font" << file;
    return false;
  }
  return true;
}

// Naming a family the system does not have costs a scan of every font and a
// warning on the console, so only families that exist are named. Used where
// the system has colour emoji of its own (Windows, macOS).
[[maybe_unused]] void addSystemFallback(const QString& family) {
  if (QFontDatabase::hasFamily(family)) fallbacks().append(family);
}

}  // namespace

QString robotoFamily() { return QStringLiteral("Roboto"); }
QString symbolsFamily() { return QStringLiteral("Venquil Symbols"); }
QString emojiFamily() { return QStringLiteral("Venquil Emoji"); }

const QStringList& fallbackFamilies() { return fallbacks(); }

bool registerFonts() {
  // Registering the same file twice would add a second copy of each face, so
  // the first attempt made with an application is the answer for good.
  static std::optional<bool> result;
  if (result) return *result;
  if (!QGuiApplication::instance()) {
    qCWarning(lcFonts) << "registerFonts() needs a QGuiApplication";
    return false;
  }
  bool ok = true;
  // A system font in the dark theme falls back to Roboto first, so it never
  // shows a box for a dash or an ellipsis Roboto has.
  fallbacks().append(robotoFamily());
  for (const char* face : {"Roboto-Regular.ttf", "Roboto-Italic.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf"}) {
    ok = addFace(QString::fromLatin1(face), robotoFamily()) && ok;
  }
#if defined(Q_OS_WIN)
  addSystemFallback(QStringLiteral("Segoe UI Emoji"));
#elif defined(Q_OS_MACOS)
  addSystemFallback(QStringLiteral("Apple Color Emoji"));
#else
  if (addFace(QStringLiteral("VenquilEmoji.ttf"), emojiFamily())) {
    fallbacks().append(emojiFamily());
  } else {
    ok = false;
  }
#endif
  if (addFace(QStringLiteral("VenquilSymbols.ttf"), symbolsFamily())) {
    fallbacks().append(symbolsFamily());
  } else {
    ok = false;
  }
#if defined(Q_OS_WIN)
  // The outline check and warning sign of older Windows without Segoe UI Emoji.
  addSystemFallback(QStringLiteral("Segoe UI Symbol"));
#endif
  result = ok;
  return ok;
}

}  // namespace venquil::ui
