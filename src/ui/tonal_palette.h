#pragma once
#include <QRgb>

namespace venquil::ui {

// All the tones of one hue at one chroma. Tones where sRGB cannot reach the
// chroma come out less colourful rather than with a shifted hue.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  // tone: 0 (black) .. 100 (white); fractional tones are allowed.
  QRgb tone(double tone) const;

 private:
  double hue_;
  double chroma_;
};

}  // namespace venquil::ui
