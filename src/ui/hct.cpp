/*
 * Measures an sRGB colour as CAM16 hue and chroma plus L* tone, and solves the way back from a
 * wanted hue, chroma and tone to sRGB. A request goes through solveToArgb, which tries a Newton
 * iteration and falls back to a bisection on the RGB cube; the Hct constructor then measures the
 * colour that came out. Both directions read one ViewingConditions object, built on first use, and
 * their formulas mirror each other, so a constant changed in one has to change in the other.
 * Linear RGB and Y run from 0 to 100.
 */
#include "ui/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace venquil::ui {

namespace {

constexpr double kPi = std::numbers::pi;

// Operation order in this file follows the published reference step by step:
// reordering a product changes the last bit, and near a rounding edge that
// changes a colour.

double signum(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }

// Cube root with a straight line near black. The two branches meet at e: kappa * e is 8, and (8 +
// 16) / 116 equals the cube root of e, about 0.2069.
double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  if (t > e) return std::pow(t, 1.0 / 3.0);
  return (kappa * t + 16) / 116;
}

// Inverse of labF. It tests the cube against the same e, so both functions change branch at the
// same point.
double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  if (ft3 > e) return ft3;
  return (116 * ft - 16) / kappa;
}

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Treats the vector as a column: each result component is its dot product with one row of m.
Vec3 multiply(const Vec3& row, const Mat3& m) {
  return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
          row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
          row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// The middle row gives Y and sums to 1, so linear white (100, 100, 100) has Y 100. Cam16::fromArgb
// and kYFromLinrgb repeat these numbers and must stay equal to them.
constexpr Mat3 kSrgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};

}  // namespace

namespace color_math {

double linearized(double component) {
  const double normalized = component / 255.0;
  // Levels 0 to 10 fall on this line and 11 upwards on the power curve, since the limit times 255
  // is about 10.3.
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double linear) {
  const double normalized = linear / 100.0;
  double delinearized = 0.0;
  if (normalized <= 0.0031308) {
    delinearized = normalized * 12.92;
  } else {
    delinearized = 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  }
  return delinearized * 255.0;
}

// The clamp comes before the cast because converting NaN or a value outside int's range is
// undefined.
int delinearized(double linear) {
  const double v = std::round(trueDelinearized(linear));
  if (!(v > 0)) return 0;  // also NaN
  return v > 255 ? 255 : static_cast<int>(v);
}

// L* 50 gives 66 / 116 = 0.569, whose cube is 0.1842, so Y is about 18.42.
double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(QRgb argb) {
  const Vec3 lin{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  const double y = multiply(lin, kSrgbToXyz)[1];
  return 116.0 * labF(y / 100.0) - 16.0;
}

// The luminance weights sum to 1, so a grey with all three linear channels equal to Y has exactly
// that luminance.
QRgb argbFromLstar(double lstar) {
  const int c = delinearized(yFromLstar(lstar));
  return qRgb(c, c, c);
}

QRgb argbFromLinrgb(const double (&linrgb)[3]) {
  return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 here, while 750 is already
  // 30.
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

}  // namespace color_math

namespace contrast {

namespace {
double clampTone(double t) { return std::clamp(t, 0.0, 100.0); }

// Takes its arguments in either order. The 5 is WCAG's 0.05 on the 0..100 scale, so white on black
// gives 105 / 5 = 21.
double ratioOfYs(double y1, double y2) {
  const double lighterY = y1 > y2 ? y1 : y2;
  const double darkerY = lighterY == y2 ? y1 : y2;
  return (lighterY + 5.0) / (darkerY + 5.0);
}
}  // namespace

double ratioOfTones(double toneA, double toneB) {
  return ratioOfYs(color_math::yFromLstar(clampTone(toneA)), color_math::yFromLstar(clampTone(toneB)));
}

// Solves (lightY + 5) / (darkY + 5) = ratio for lightY. Tone 0 with ratio 4.5 gives lightY 17.5,
// which is L* 48.9, and 49.3 with the margin. Tone 50 with ratio 7 would need Y 159, so the answer
// is -1.
double lighter(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = color_math::yFromLstar(tone);
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::abs(realContrast - ratio);
  if (realContrast < ratio && delta > 0.04) return -1.0;
  // The small margin keeps the ratio after the tone is rounded to sRGB.
  const double result = color_math::lstarFromY(lightY) + 0.4;
  if (result < 0 || result > 100) return -1.0;
  return result;
}

double darker(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = color_math::yFromLstar(tone);
  const double darkY = ((lightY + 5.0) / ratio) - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::abs(realContrast - ratio);
  if (realContrast < ratio && delta > 0.04) return -1.0;
  // The margin is subtracted here because the tone has to move away from the lighter one. Tone 100
  // with ratio 4.5 gives darkY 18.33, L* 49.9, and so 49.5.
  const double result = color_math::lstarFromY(darkY) - 0.4;
  if (result < 0 || result > 100) return -1.0;
  return result;
}

// The result can miss the ratio: tone 50 with ratio 7 returns 100, which reaches only 105 / 23.42,
// about 4.5.
double lighterUnsafe(double tone, double ratio) {
  const double v = lighter(tone, ratio);
  return v < 0.0 ? 100.0 : v;
}

double darkerUnsafe(double tone, double ratio) {
  const double v = darker(tone, ratio);
  return v < 0.0 ? 0.0 : v;
}

}  // namespace contrast

const ViewingConditions& ViewingConditions::standard() {
  // A function-local static is initialized once, even with several threads, and later calls only
  // return the reference.
  static const ViewingConditions vc = [] {
    const double whitePoint[3] = {95.047, 100.0, 108.883};
    const double adaptingLuminance = (200.0 / kPi) * color_math::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double* xyz = whitePoint;
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
    // With surround 2, f is 1.0, so the first branch applies with t = 1 and c comes out as 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // Degree of adaptation to the white point, about 0.845 here. The three rgbD factors below use
    // it to blend full scaling to white with no scaling at all; for red that is about 1.021.
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    ViewingConditions v{};
    v.nc = f;
    v.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
    v.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
    v.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    v.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    v.n = color_math::yFromLstar(backgroundLstar) / whitePoint[1];
    v.z = 1.48 + std::sqrt(v.n);
    v.nbb = 0.725 / std::pow(v.n, 0.2);
    v.ncb = v.nbb;
    double rgbAFactors[3];
    const double w[3] = {rW, gW, bW};
    for (int i = 0; i < 3; ++i)
      rgbAFactors[i] = std::pow(v.fl * v.rgbD[i] * w[i] / 100.0, 0.42);
    double rgbA[3];
    for (int i = 0; i < 3; ++i)
      rgbA[i] = (400.0 * rgbAFactors[i]) / (rgbAFactors[i] + 27.13);
    // Achromatic response of the white point, built with the same weights as p2 in
    // Cam16::fromArgb. Dividing by it is what puts white at lightness 100.
    v.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * v.nbb;
    v.c = c;
    v.fLRoot = std::pow(v.fl, 0.25);
    return v;
  }();
  return vc;
}

Cam16 Cam16::fromArgb(QRgb argb) {
  const ViewingConditions& vc = ViewingConditions::standard();
  const double redL = color_math::linearized(qRed(argb));
  const double greenL = color_math::linearized(qGreen(argb));
  const double blueL = color_math::linearized(qBlue(argb));
  const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
  const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
  const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;

  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;

  const double rD = vc.rgbD[0] * rC;
  const double gD = vc.rgbD[1] * gC;
  const double bD = vc.rgbD[2] * bC;

  // The power is taken of the absolute value, since a negative base with a fractional exponent
  // gives NaN. signum restores the sign in the next step.
  const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
  const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
  const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);

  const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
  const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
  const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);

  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

  const double atanDegrees = (std::atan2(b, a) * 180.0) / kPi;
  // atan2 returns -180 to 180 degrees, so the lower half is moved up a turn: -90 becomes 270.
  const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360.0 ? atanDegrees - 360.0 : atanDegrees;

  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double q = (4.0 / vc.c) * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.fLRoot;
  // A whole turn changes the cosine below only by rounding, so findResultByJ can do without this
  // step.
  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
  const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
  // For black, a, b and u are all 0; the 0.305 keeps the divisor above zero, and t and the chroma
  // come out as 0.
  const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double chroma = alpha * std::sqrt(j / 100.0);

  Cam16 cam;
  cam.hue = hue;
  cam.chroma = chroma;
  cam.j = j;
  cam.q = q;
  cam.m = chroma * vc.fLRoot;
  cam.s = 50.0 * std::sqrt((alpha * vc.c) / (vc.aw + 4.0));
  return cam;
}

// ---------------------------------------------------------------------------
// Solving HCT to sRGB. A Newton iteration on CAM16 lightness finds colours
// inside the gamut directly; for the rest, the colour of the wanted hue and
// tone with the most chroma lies on an edge of the RGB cube's slice at that Y,
// found by bisection across the 8-bit rounding planes.
namespace {

// Linear RGB (0..100) to cone responses already scaled by the discounting
// factors and F_L / 100, and its inverse. They fold the sRGB->XYZ, CAT16 and
// viewing-condition steps together; tests check them against those steps.
constexpr Mat3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

constexpr Mat3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Linear values half-way between consecutive 8-bit sRGB levels.
const std::array<double, 255>& criticalPlanes() {
  // Entry i separates level i from level i + 1, so 256 levels need 255 planes and valid indices
  // are 0 to 254.
  static const std::array<double, 255> planes = [] {
    std::array<double, 255> p{};
    for (int i = 0; i < 255; ++i)
      p[i] = color_math::linearized(i + 0.5);
    return p;
  }();
  return planes;
}

// The added four turns keep the fmod argument positive for the differences passed in, which stay
// above -3 pi. An angle of -pi / 2 becomes 3 pi / 2.
double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

// Solves the response curve for its power term: x = 400 * af / (af + 27.13) gives af = 27.13 * x /
// (400 - x). Past 400 the quotient turns negative, and the max stops pow from getting a negative
// base.
double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Same a and b as in Cam16::fromArgb, but the result is in radians from -pi to pi. Compare such
// hues through areInCyclicOrder, which handles the wrap.
double hueOf(const Vec3& linrgb) {
  const Vec3 scaledDiscount = multiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(scaledDiscount[0]);
  const double gA = chromaticAdaptation(scaledDiscount[1]);
  const double bA = chromaticAdaptation(scaledDiscount[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

// True when a turn upwards from a meets b before c. In degrees, 350, 10, 40 holds because 20 < 50.
// When a equals c it is false for every b.
bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

double intercept(double source, double mid, double target) { return (mid - source) / (target - source); }

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

// Finds the point on the line through both ends whose given axis has this coordinate. Y is linear
// in RGB, so if both ends share a Y, the new point has it too. The ends must differ on that axis,
// or intercept divides by zero.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the 12 edges of the RGB cube, cut by the plane of luminance y;
// {-1, -1, -1} when the plane misses it.
Vec3 nthVertex(double y, int n) {
  const double kR = kYFromLinrgb[0];
  const double kG = kYFromLinrgb[1];
  const double kB = kYFromLinrgb[2];
  // Edges 0-3 solve for red, 4-7 for green and 8-11 for blue, with the other two channels fixed at
  // 0 or 100. For n = 6 and y = 50, blue is 100 and red 0, so green is (50 - 7.22) / 0.7152, about
  // 59.8.
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double g = coordA, b = coordB;
    const double r = (y - g * kG - b * kB) / kR;
    if (isBounded(r)) return {r, g, b};
  } else if (n < 8) {
    const double b = coordA, r = coordB;
    const double g = (y - r * kR - b * kB) / kG;
    if (isBounded(g)) return {r, g, b};
  } else {
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    if (isBounded(b)) return {r, g, b};
  }
  return {-1.0, -1.0, -1.0};
}

// Narrows the outline of the cube's slice at y to two vertices with the target hue between them.
// Both ends start at the first vertex found, and each later one inside the current arc replaces
// the end that keeps the target enclosed.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
  Vec3 left{-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0;
  double rightHue = 0.0;
  bool initialized = false;
  bool uncut = true;
  for (int n = 0; n < 12; ++n) {
    const Vec3 mid = nthVertex(y, n);
    if (mid[0] < 0) continue;
    const double midHue = hueOf(mid);
    if (!initialized) {
      left = mid;
      right = mid;
      leftHue = midHue;
      rightHue = midHue;
      initialized = true;
      continue;
    }
    // While both ends are the same vertex the order test is always false, so uncut lets the second
    // vertex make the first cut.
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}; }

// Plane i lies at level i + 0.5, hence the shift. Level 100.2 has plane 99 below it and plane 100
// above it.
int criticalPlaneBelow(double x) { return static_cast<int>(std::floor(x - 0.5)); }
int criticalPlaneAbove(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

// Tightens the segment one axis at a time, cutting it at rounding planes and keeping the part that
// holds the target hue, so no more than 8-bit precision is sought.
Vec3 bisectToLimit(double y, double targetHue) {
  const auto segment = bisectToSegment(y, targetHue);
  Vec3 left = segment[0];
  double leftHue = hueOf(left);
  Vec3 right = segment[1];
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane = -1;
    int rPlane = 255;
    // Planes are rounded outwards to enclose both ends. Linear 0 gives -1 and linear 100 gives
    // 255, which are not valid indices, but a plane strictly between them is.
    if (left[axis] < right[axis]) {
      lPlane = criticalPlaneBelow(color_math::trueDelinearized(left[axis]));
      rPlane = criticalPlaneAbove(color_math::trueDelinearized(right[axis]));
    } else {
      lPlane = criticalPlaneAbove(color_math::trueDelinearized(left[axis]));
      rPlane = criticalPlaneBelow(color_math::trueDelinearized(right[axis]));
    }
    // The widest span, -1 to 255, is 256 steps, so eight halvings bring it down to neighbouring
    // planes.
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
      const double midPlaneCoordinate = criticalPlanes()[mPlane];
      const Vec3 mid = setCoordinate(left, midPlaneCoordinate, right, axis);
      const double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return midpoint(left, right);
}

// 0 means "no in-gamut answer"; a real answer always has alpha set.
QRgb findResultByJ(double hueRadians, double chroma, double y) {
  // Starting guess for the lightness: Y 18.42 gives about 47.2. The factors before the loop depend
  // only on hue and viewing conditions, so one computation serves all rounds.
  double j = std::sqrt(y) * 11.0;
  const ViewingConditions& vc = ViewingConditions::standard();
  const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    const double jNormalized = j / 100.0;
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
    const double p2 = ac / vc.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    // Inverts the p2, a and b sums of Cam16::fromArgb. With a and b at 0, each response is p2 *
    // 460 / 1403, which is p2 / 3.05, matching (40 + 20 + 1) / 20.
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)};
    const Vec3 linrgb = multiply(scaled, kLinrgbFromScaledDiscount);
    // A negative channel lies outside sRGB; returning 0 sends solveToArgb to the bisection.
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The fifth round ends the search even if Y is not yet within 0.002. The upper limit is tested
    // only here, so an early overshoot can still be corrected, and the extra 0.01 absorbs numeric
    // error.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      const double out[3] = {linrgb[0], linrgb[1], linrgb[2]};
      return color_math::argbFromLinrgb(out);
    }
    // Newton step, with 2 * fn(j) / j standing in for fn'(j).
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

}  // namespace

QRgb Hct::solveToArgb(double hue, double chroma, double tone) {
  // Near-zero chroma has no useful hue, and the extreme tones are black or white, so a grey
  // answers all three. This also keeps y above zero for the solver.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) return color_math::argbFromLstar(tone);
  const double hueRadians = color_math::sanitizeDegrees(hue) / 180 * kPi;
  const double y = color_math::yFromLstar(tone);
  const QRgb exact = findResultByJ(hueRadians, chroma, y);
  if (exact != 0) return exact;
  const Vec3 linrgb = bisectToLimit(y, hueRadians);
  const double out[3] = {linrgb[0], linrgb[1], linrgb[2]};
  return color_math::argbFromLinrgb(out);
}

// Hue, chroma and tone are measured from the final 8-bit colour, so after from() they can differ
// from the request, through rounding or reduced chroma.
Hct::Hct(QRgb argb) : argb_(argb | 0xff000000u) {
  const Cam16 cam = Cam16::fromArgb(argb_);
  hue_ = cam.hue;
  chroma_ = cam.chroma;
  tone_ = color_math::lstarFromArgb(argb_);
}

Hct Hct::fromArgb(QRgb argb) { return Hct(argb); }

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveToArgb(hue, chroma, tone)); }

}  // namespace venquil::ui
