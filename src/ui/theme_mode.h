#pragma once
// What the theme mode stands for on this machine: the platform's brightness.
#include "ui/color_scheme.h"
#include "ui/core/theme_mode.h"

namespace venquil::ui {

// The brightness the platform asks applications to use now. Needs a
// QGuiApplication; light when the platform does not say.
Brightness platformBrightness();
// Call once before the kit replaces the application palette: on platforms
// that only tell through their palette, that palette is the answer.
void rememberPlatformPalette();

// The brightness a mode stands for on this machine now.
Brightness brightnessFor(ThemeMode mode);

}  // namespace venquil::ui
