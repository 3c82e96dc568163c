/*
 * Solves each tone afresh through HCT, with hue and chroma fixed.
 */
#include "ui/tonal_palette.h"

#include "ui/hct.h"

namespace venquil::ui {

QRgb TonalPalette::tone(double tone) const { return Hct::solveToArgb(hue_, chroma_, tone); }

}  // namespace venquil::ui
