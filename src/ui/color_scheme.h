#pragma once
// The Material 3 colour roles of one theme, generated from a seed colour with
// the tonal-spot scheme: a calm primary at the seed's hue, muted secondary and
// neutrals, and a tertiary turned 60 degrees for accents.
#include <QColor>

namespace venquil::ui {

enum class Brightness { light, dark };

struct ColorScheme {
  QColor primary;
  QColor onPrimary;
  QColor primaryContainer;
  QColor onPrimaryContainer;
  QColor inversePrimary;
  QColor primaryFixed;
  QColor primaryFixedDim;
  QColor onPrimaryFixed;
  QColor onPrimaryFixedVariant;

  QColor secondary;
  QColor onSecondary;
  QColor secondaryContainer;
  QColor onSecondaryContainer;
  QColor secondaryFixed;
  QColor secondaryFixedDim;
  QColor onSecondaryFixed;
  QColor onSecondaryFixedVariant;

  QColor tertiary;
  QColor onTertiary;
  QColor tertiaryContainer;
  QColor onTertiaryContainer;
  QColor tertiaryFixed;
  QColor tertiaryFixedDim;
  QColor onTertiaryFixed;
  QColor onTertiaryFixedVariant;

  QColor error;
  QColor onError;
  QColor errorContainer;
  QColor onErrorContainer;

  QColor background;
  QColor onBackground;
  QColor surface;
  QColor onSurface;
  QColor surfaceVariant;
  QColor onSurfaceVariant;
  QColor surfaceDim;
  QColor surfaceBright;
  QColor surfaceContainerLowest;
  QColor surfaceContainerLow;
  QColor surfaceContainer;
  QColor surfaceContainerHigh;
  QColor surfaceContainerHighest;
  QColor inverseSurface;
  QColor onInverseSurface;
  QColor outline;
  QColor outlineVariant;
  QColor shadow;
  QColor scrim;
  QColor surfaceTint;

  Brightness brightness = Brightness::light;
  QColor seed;

  // contrastLevel: -1 (reduced) .. 0 (standard) .. 0.5 (medium) .. 1 (high).
  static ColorScheme fromSeed(QColor seed, Brightness brightness, double contrastLevel = 0.0);

  bool isDark() const { return brightness == Brightness::dark; }
  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

}  // namespace venquil::ui
