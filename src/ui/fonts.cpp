#include "ui/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <optional>

namespace venquil::ui {

namespace {
Q_LOGGING_CATEGORY(lcFonts, "venquil.ui.fonts")
}

QString robotoFamily() { return QStringLiteral("Roboto"); }

bool registerFonts() {
  // Registering the same file twice would add a second copy of each face, so
  // the first attempt made with an application is the answer for good.
  static std::optional<bool> result;
  if (result) return *result;
  if (!QGuiApplication::instance()) {
    qCWarning(lcFonts) << "registerFonts() needs a QGuiApplication";
    return false;
  }
  const QStringList faces = {QStringLiteral("Roboto-Regular.ttf"), QStringLiteral("Roboto-Italic.ttf"),
                             QStringLiteral("Roboto-Medium.ttf"), QStringLiteral("Roboto-Bold.ttf")};
  bool ok = true;
  for (const QString& face : faces) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/venquil/fonts/") + face);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(robotoFamily())) {
      qCWarning(lcFonts) << "could not load the font" << face;
      ok = false;
    }
  }
  result = ok;
  return ok;
}

}  // namespace venquil::ui
