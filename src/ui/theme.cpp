/*
 * Builds theme data from a seed and a brightness and holds the current one. The brightness and
 * seed setters rebuild the whole data and pass it to setData, which stores it and signals.
 */
#include "ui/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include "ui/fonts.h"

namespace venquil::ui {

QString defaultFontFamily() {
  // The font database needs a QGuiApplication; with a plain QCoreApplication or none the cast
  // gives null.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

ThemeData ThemeData::light(QColor seed) {
  return {ColorScheme::fromSeed(seed, Brightness::light), Typography{robotoFamily()}};
}

ThemeData ThemeData::dark(QColor seed) {
  return {ColorScheme::fromSeed(seed, Brightness::dark), Typography{defaultFontFamily()}};
}

ThemeData ThemeData::forBrightness(Brightness brightness, QColor seed) {
  return brightness == Brightness::dark ? dark(seed) : light(seed);
}

Theme::Theme(QObject* parent) : Theme(ThemeData::light(), parent) {}

Theme::Theme(ThemeData data, QObject* parent) : QObject(parent), data_(std::move(data)) {}

Theme& Theme::instance() {
  static Theme theme;
  return theme;
}

void Theme::setData(ThemeData data) {
  if (data == data_) return;
  data_ = std::move(data);
  Q_EMIT themeChanged();
}

void Theme::setBrightness(Brightness brightness) {
  // Returning early keeps colours or fonts given through setData; a real switch rebuilds both from
  // the seed.
  if (brightness == data_.brightness()) return;
  setData(ThemeData::forBrightness(brightness, seed()));
}

void Theme::setSeed(QColor seed) { setData(ThemeData::forBrightness(brightness(), seed)); }

}  // namespace venquil::ui
