/*
 * Holds text metrics and the family they are drawn in as plain values. A Typography starts from
 * the type_scale constants, and its font() hands the family to TextStyle::font, which builds the
 * QFont or takes it from a cache. Named styles pick a member through a pointer to member. Equality
 * compares field by field, so a theme comparison notices a change in a single style.
 */
#pragma once
// The Material 3 type scale. Sizes, line heights and letter spacing are in
// logical pixels, so text scales with the screen like every other measure.
#include <QFont>
#include <QString>

namespace venquil::ui {

struct TextStyle {
  int pixelSize = 14;
  QFont::Weight weight = QFont::Normal;
  // Not carried by the QFont that font() returns; code that lays out lines has to read it here.
  int lineHeight = 20;
  double letterSpacing = 0.0;

  // Off the application's thread, or without an application, each call builds a new font instead
  // of using the cache.
  QFont font(const QString& family) const;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

namespace type_scale {
// Filled by position, in the order TextStyle declares its fields: pixel size, weight, line height,
// letter spacing.
inline constexpr TextStyle displayLarge{57, QFont::Normal, 64, -0.25};
inline constexpr TextStyle displayMedium{45, QFont::Normal, 52, 0.0};
inline constexpr TextStyle displaySmall{36, QFont::Normal, 44, 0.0};
inline constexpr TextStyle headlineLarge{32, QFont::Normal, 40, 0.0};
inline constexpr TextStyle headlineMedium{28, QFont::Normal, 36, 0.0};
inline constexpr TextStyle headlineSmall{24, QFont::Normal, 32, 0.0};
inline constexpr TextStyle titleLarge{22, QFont::Normal, 28, 0.0};
inline constexpr TextStyle titleMedium{16, QFont::Medium, 24, 0.15};
inline constexpr TextStyle titleSmall{14, QFont::Medium, 20, 0.1};
inline constexpr TextStyle bodyLarge{16, QFont::Normal, 24, 0.5};
inline constexpr TextStyle bodyMedium{14, QFont::Normal, 20, 0.25};
inline constexpr TextStyle bodySmall{12, QFont::Normal, 16, 0.4};
inline constexpr TextStyle labelLarge{14, QFont::Medium, 20, 0.1};
inline constexpr TextStyle labelMedium{12, QFont::Medium, 16, 0.5};
inline constexpr TextStyle labelSmall{11, QFont::Medium, 16, 0.5};
}  // namespace type_scale

// The type scale bound to a font family.
struct Typography {
  // Has to stay first: Typography{family} fills it by position and leaves the styles at their
  // defaults.
  QString family;
  TextStyle displayLarge = type_scale::displayLarge;
  TextStyle displayMedium = type_scale::displayMedium;
  TextStyle displaySmall = type_scale::displaySmall;
  TextStyle headlineLarge = type_scale::headlineLarge;
  TextStyle headlineMedium = type_scale::headlineMedium;
  TextStyle headlineSmall = type_scale::headlineSmall;
  TextStyle titleLarge = type_scale::titleLarge;
  TextStyle titleMedium = type_scale::titleMedium;
  TextStyle titleSmall = type_scale::titleSmall;
  TextStyle bodyLarge = type_scale::bodyLarge;
  TextStyle bodyMedium = type_scale::bodyMedium;
  TextStyle bodySmall = type_scale::bodySmall;
  TextStyle labelLarge = type_scale::labelLarge;
  TextStyle labelMedium = type_scale::labelMedium;
  TextStyle labelSmall = type_scale::labelSmall;

  QFont font(const TextStyle& style) const { return style.font(family); }
  friend bool operator==(const Typography&, const Typography&) = default;
};

}  // namespace venquil::ui
