/*
 * Resolves a theme mode to a brightness: light and dark map directly, system asks the platform.
 * The platform's answer comes from the first source that has one: Qt's colour scheme, on Windows
 * the registry, then the palette brightness saved earlier, and finally light.
 */
#include "ui/theme_mode.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>
#include <optional>

namespace venquil::ui {
namespace {

// Empty until rememberPlatformPalette stores a value, which lets platformBrightness tell "not
// known" from light.
std::optional<Brightness>& paletteBrightness() {
  static std::optional<Brightness> brightness;
  return brightness;
}

Brightness fromPalette(const QPalette& palette) {
  // A window background of lightness 0.2 reads as dark; exactly 0.5 counts as light.
  return palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

}  // namespace

void rememberPlatformPalette() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  paletteBrightness() = fromPalette(QGuiApplication::palette());
}

Brightness platformBrightness() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    switch (QGuiApplication::styleHints()->colorScheme()) {
      case Qt::ColorScheme::Dark:
        return Brightness::dark;
      case Qt::ColorScheme::Light:
        return Brightness::light;
      case Qt::ColorScheme::Unknown:
        // Leaves only the switch, so the sources below are still asked.
        break;
    }
    (void)app;
  }
#endif
#ifdef Q_OS_WIN
  // Qt 6.4 does not report the Windows app mode; Windows keeps it here.
  const QSettings personalize(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
      QSettings::NativeFormat);
  const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
  // A missing value is no answer and falls through, while a stored 0 means dark.
  if (light.isValid()) return light.toInt() == 0 ? Brightness::dark : Brightness::light;
#endif
  return paletteBrightness().value_or(Brightness::light);
}

Brightness brightnessFor(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return Brightness::light;
    case ThemeMode::dark:
      return Brightness::dark;
    case ThemeMode::system:
      break;
  }
  return platformBrightness();
}

}  // namespace venquil::ui
