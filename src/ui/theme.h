#pragma once
// The look the kit paints with: a colour scheme and a type scale. Kit widgets
// read the current theme when they paint and repaint on themeChanged, so a
// switch between light and dark is one signal.
#include <QObject>

#include "ui/color_scheme.h"
#include "ui/typography.h"

namespace venquil::ui {

inline constexpr QRgb kDefaultSeed = 0xff1e88e5;

struct ThemeData {
  ColorScheme colors;
  Typography typography;

  Brightness brightness() const { return colors.brightness; }
  bool isDark() const { return colors.isDark(); }

  // Light: the scheme from the seed, set in the compiled-in Roboto.
  static ThemeData light(QColor seed = QColor::fromRgb(kDefaultSeed));
  // Dark: the scheme from the same seed, set in the toolkit's default font.
  static ThemeData dark(QColor seed = QColor::fromRgb(kDefaultSeed));
  static ThemeData forBrightness(Brightness brightness, QColor seed = QColor::fromRgb(kDefaultSeed));

  friend bool operator==(const ThemeData&, const ThemeData&) = default;
};

// The family of the toolkit's default font (the platform's UI font); empty
// without a QGuiApplication, which QFont reads as "the default family".
QString defaultFontFamily();

class Theme : public QObject {
  Q_OBJECT

 public:
  explicit Theme(QObject* parent = nullptr);
  explicit Theme(ThemeData data, QObject* parent = nullptr);

  // The theme every kit widget follows unless it is given another.
  static Theme& instance();

  const ThemeData& data() const { return data_; }
  const ColorScheme& colors() const { return data_.colors; }
  const Typography& typography() const { return data_.typography; }
  Brightness brightness() const { return data_.brightness(); }
  bool isDark() const { return data_.isDark(); }
  QColor seed() const { return data_.colors.seed; }

  // Each emits themeChanged once, and only when the theme really changes.
  void setData(ThemeData data);
  void setBrightness(Brightness brightness);
  void setSeed(QColor seed);

 Q_SIGNALS:
  void themeChanged();

 private:
  ThemeData data_;
};

}  // namespace venquil::ui
