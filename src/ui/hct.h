#pragma once
// Colour science behind the Material 3 scheme: CAM16 appearance under the default
// viewing conditions, and HCT (CAM16 hue and chroma with CIE L* as tone). Results
// are reproducible bit for bit with the published reference tools, so the whole
// pipeline stays in doubles and rounds only when it produces an sRGB value.
#include <QRgb>

namespace venquil::ui {

// sRGB and CIE helpers shared by the solver, the contrast rules and the tests.
namespace color_math {
// 0..255 component to linear RGB on a 0..100 scale.
double linearized(double component);
// Linear RGB on a 0..100 scale to a rounded, clamped 0..255 component.
int delinearized(double linear);
// The same without rounding or clamping (0..255 scale).
double trueDelinearized(double linear);
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(QRgb argb);
QRgb argbFromLstar(double lstar);
QRgb argbFromLinrgb(const double (&linrgb)[3]);
double sanitizeDegrees(double degrees);
}  // namespace color_math

// WCAG contrast between tones (L* values), and the tones that reach a ratio.
namespace contrast {
double ratioOfTones(double toneA, double toneB);
// The lightest/darkest tone with at least `ratio` against `tone`, or -1 when none.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100/0 when the ratio cannot be reached.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
}  // namespace contrast

// Constants of the CAM16 viewing conditions every colour here is seen under:
// D65 white, a mid-grey background (L* 50), average surround, no discounting.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  double rgbD[3];
  static const ViewingConditions& standard();
};

struct Cam16 {
  double hue = 0;  // degrees, 0 <= hue < 360
  double chroma = 0;
  double j = 0;  // lightness
  double q = 0;  // brightness
  double m = 0;  // colourfulness
  double s = 0;  // saturation
  static Cam16 fromArgb(QRgb argb);
};

class Hct {
 public:
  static Hct fromArgb(QRgb argb);
  // The sRGB colour nearest to the request: hue and tone are kept, chroma is
  // reduced when sRGB cannot show it.
  static Hct from(double hue, double chroma, double tone);
  static QRgb solveToArgb(double hue, double chroma, double tone);

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  double tone() const { return tone_; }
  QRgb argb() const { return argb_; }

 private:
  explicit Hct(QRgb argb);
  double hue_ = 0, chroma_ = 0, tone_ = 0;
  QRgb argb_ = 0xff000000;
};

}  // namespace venquil::ui
