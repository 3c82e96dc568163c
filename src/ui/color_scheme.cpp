/*
 * Derives a full light or dark colour scheme from one seed colour and a contrast level. A table
 * built once gives each role its palette, its starting tones and the role it must stand out from;
 * a Resolver then turns a role into a tone and the tone into a colour. Resolving a role first
 * resolves the one behind it, recursively, and remembers the result, so roles can be asked for in
 * any order. The seed affects only the hue of the palettes: the tones follow from brightness and
 * contrast alone.
 */
#include "ui/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "ui/hct.h"
#include "ui/tonal_palette.h"

namespace venquil::ui {

namespace {

// Every role is a tone of one palette. Its tone starts at a fixed value and
// moves only when it would not stand out enough from the role it sits on, or
// from the role it is paired with (a container and its accent).
enum Role : int {
  primary,
  onPrimary,
  primaryContainer,
  onPrimaryContainer,
  inversePrimary,
  primaryFixed,
  primaryFixedDim,
  onPrimaryFixed,
  onPrimaryFixedVariant,
  secondary,
  onSecondary,
  secondaryContainer,
  onSecondaryContainer,
  secondaryFixed,
  secondaryFixedDim,
  onSecondaryFixed,
  onSecondaryFixedVariant,
  tertiary,
  onTertiary,
  tertiaryContainer,
  onTertiaryContainer,
  tertiaryFixed,
  tertiaryFixedDim,
  onTertiaryFixed,
  onTertiaryFixedVariant,
  error,
  onError,
  errorContainer,
  onErrorContainer,
  background,
  onBackground,
  surface,
  onSurface,
  surfaceVariant,
  onSurfaceVariant,
  surfaceDim,
  surfaceBright,
  surfaceContainerLowest,
  surfaceContainerLow,
  surfaceContainer,
  surfaceContainerHigh,
  surfaceContainerHighest,
  inverseSurface,
  onInverseSurface,
  outline,
  outlineVariant,
  shadow,
  scrim,
  surfaceTint,
  // Values before this one index the rule table and the memo. The two after it lie past the end of
  // both, so they must be tested for or resolved before they are used as an index.
  roleCount,
  // Not roles: "no background" and "the most contrasting surface container".
  none,
  highestSurface,
};

// The order must match palettes_ in Resolver, which is indexed by these values.
enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };

// A value for each contrast level: reduced (-1), standard (0), medium (0.5), high (1).
struct Curve {
  double low, normal, medium, high;
  // Interpolates linearly between the two nearest levels and holds the end values outside -1 to 1.
  // For kText, level 0.25 lies halfway between 7 and 11 and gives 9; level -0.5 gives 5.75.
  double at(double level) const {
    auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
    if (level <= -1.0) return low;
    if (level < 0.0) return lerp(low, normal, level + 1.0);
    if (level < 0.5) return lerp(normal, medium, level / 0.5);
    if (level < 1.0) return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
  }
};

constexpr Curve fixed(double tone) { return {tone, tone, tone, tone}; }

// The first two are relative to the surface, the last two absolute. pairTone translates lighter
// and darker by theme: on a light surface the lighter role is the nearer one, on a dark surface
// the darker.
enum class Polarity { nearer, farther, lighter, darker };

// Two roles that must stay `delta` tones apart, `a` on the side `polarity` says.
struct Pair {
  Role a, b;
  double delta;
  Polarity polarity;
  // Decides what happens when only the farther role lands on a tone from 50 to 59: true moves both
  // roles out, false only that one.
  bool stayTogether;
};

// A rule with a background must also set contrast, because ratioFor reads it unchecked, and a rule
// with a pair needs both. With a pair, the tone comes from pairTone and secondBackground is not
// looked at.
struct RoleRule {
  Palette palette;
  Curve lightTone, darkTone;
  bool isBackground = false;
  Role background = none;
  Role secondBackground = none;
  std::optional<Curve> contrast;
  std::optional<Pair> pair;
};

// Contrast ratios wanted at the four levels of a Curve. 21 is the ratio of black on white, the
// highest there is, so at full contrast text is driven to an extreme.
constexpr Curve kText{4.5, 7, 11, 21};
constexpr Curve kOnContainer{3, 4.5, 7, 11};
constexpr Curve kAccent{3, 4.5, 7, 7};
// A ratio of 1 is met by any two tones, so at standard contrast containers keep their starting
// tones unless their pair moves them.
constexpr Curve kContainer{1, 1, 3, 4.5};

constexpr RoleRule onColour(Palette p, double light, double dark, Role bg, Curve c) {
  return {p, fixed(light), fixed(dark), false, bg, none, c, std::nullopt};
}

// The same starting tone in both themes, which is what sets the fixed roles apart from the
// ordinary accents. `a` is the brighter of the two and stays at least 10 tones above `b`.
constexpr RoleRule fixedRole(Palette p, double tone, Role a, Role b) {
  return {p, fixed(tone), fixed(tone), true, highestSurface, none, kContainer, Pair{a, b, 10, Polarity::lighter, true}};
}

// Text that must be readable on both the dim and the bright variant, hence two backgrounds.
constexpr RoleRule onFixed(Palette p, double tone, Role dim, Role bright, Curve c) {
  return {p, fixed(tone), fixed(tone), false, dim, bright, c, std::nullopt};
}

// Surfaces name no background, so their tone is read straight from the curve without correction.
// That also ends the recursion for the roles that sit on them.
constexpr RoleRule surfaceRole(Curve light, Curve dark) {
  return {Palette::neutral, light, dark, true, none, none, std::nullopt, std::nullopt};
}

std::array<RoleRule, roleCount> makeRules() {
  using P = Palette;
  // Entries are addressed by role, so their order here is free. A role left out would silently
  // become tone 0 of the primary palette.
  std::array<RoleRule, roleCount> s{};
  // Both roles store the same pair, so each can be resolved alone and still agree with the other.
  // The container is `a`, the one nearer to the surface, and the accent is the one that gets
  // pushed away.
  auto accentPair = [&](Role a, Role c, P p) {
    const Pair pair{c, a, 10, Polarity::nearer, false};
    s[a] = {p, fixed(40), fixed(80), true, highestSurface, none, kAccent, pair};
    s[c] = {p, fixed(90), fixed(30), true, highestSurface, none, kContainer, pair};
  };
  accentPair(primary, primaryContainer, P::primary);
  accentPair(secondary, secondaryContainer, P::secondary);
  accentPair(tertiary, tertiaryContainer, P::tertiary);
  accentPair(error, errorContainer, P::error);

  s[onPrimary] = onColour(P::primary, 100, 20, primary, kText);
  s[onPrimaryContainer] = onColour(P::primary, 30, 90, primaryContainer, kOnContainer);
  s[onSecondary] = onColour(P::secondary, 100, 20, secondary, kText);
  s[onSecondaryContainer] = onColour(P::secondary, 30, 90, secondaryContainer, kOnContainer);
  s[onTertiary] = onColour(P::tertiary, 100, 20, tertiary, kText);
  s[onTertiaryContainer] = onColour(P::tertiary, 30, 90, tertiaryContainer, kOnContainer);
  s[onError] = onColour(P::error, 100, 20, error, kText);
  s[onErrorContainer] = onColour(P::error, 30, 90, errorContainer, kOnContainer);
  // Sits on the inverse surface, which is dark in the light theme, so its tones are those of
  // primary with the themes swapped.
  s[inversePrimary] = onColour(P::primary, 80, 40, inverseSurface, kAccent);

  auto fixedFamily = [&](P p, Role f, Role dim, Role on, Role onVariant) {
    // The two start at 90 and 80, exactly the 10 tones apart that the pair demands, so any shift
    // of one can force the other to move.
    s[f] = fixedRole(p, 90, f, dim);
    s[dim] = fixedRole(p, 80, f, dim);
    s[on] = onFixed(p, 10, dim, f, kText);
    s[onVariant] = onFixed(p, 30, dim, f, kOnContainer);
  };
  fixedFamily(P::primary, primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant);
  fixedFamily(P::secondary, secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant);
  fixedFamily(P::tertiary, tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant);

  s[background] = surfaceRole(fixed(98), fixed(6));
  s[onBackground] = onColour(P::neutral, 10, 90, background, {3, 3, 4.5, 7});
  s[surface] = surfaceRole(fixed(98), fixed(6));
  // In the light theme this is what highestSurface stands for, and in the dark theme surfaceBright
  // is. Changing either curve shifts the contrast check of the accents, their containers and every
  // other role placed on highestSurface.
  s[surfaceDim] = surfaceRole({87, 87, 80, 75}, fixed(6));
  s[surfaceBright] = surfaceRole(fixed(98), {24, 24, 29, 34});
  s[surfaceContainerLowest] = surfaceRole(fixed(100), {4, 4, 2, 0});
  s[surfaceContainerLow] = surfaceRole({96, 96, 96, 95}, {10, 10, 11, 12});
  s[surfaceContainer] = surfaceRole({94, 94, 92, 90}, {12, 12, 16, 20});
  s[surfaceContainerHigh] = surfaceRole({92, 92, 88, 85}, {17, 17, 21, 25});
  s[surfaceContainerHighest] = surfaceRole({90, 90, 84, 80}, {22, 22, 26, 30});
  s[onSurface] = onColour(P::neutral, 10, 90, highestSurface, kText);
  s[surfaceVariant] = surfaceRole(fixed(90), fixed(30));
  // surfaceRole always picks the neutral palette, so this one is switched afterwards.
  s[surfaceVariant].palette = P::neutralVariant;
  s[onSurfaceVariant] = onColour(P::neutralVariant, 30, 80, highestSurface, kOnContainer);
  s[inverseSurface] = {P::neutral, fixed(20), fixed(90)};
  s[onInverseSurface] = onColour(P::neutral, 95, 20, inverseSurface, kText);
  s[outline] = onColour(P::neutralVariant, 50, 60, highestSurface, {1.5, 3, 4.5, 7});
  s[outlineVariant] = onColour(P::neutralVariant, 80, 30, highestSurface, kContainer);
  s[shadow] = {P::neutral, fixed(0), fixed(0)};
  s[scrim] = {P::neutral, fixed(0), fixed(0)};
  // Starts from the tones of primary but has no background, so it stays at 40 or 80 when a
  // contrast level moves primary.
  s[surfaceTint] = {P::primary, fixed(40), fixed(80), true};
  return s;
}

// Built on the first call and shared read-only by all resolvers; the language makes that
// initialisation safe between threads.
const std::array<RoleRule, roleCount>& rules() {
  static const std::array<RoleRule, roleCount> table = makeRules();
  return table;
}

// Tones below 60 read as dark: they want light text on them.
bool tonePrefersLightForeground(double tone) { return std::round(tone) < 60.0; }

// The tone with `ratio` against `bgTone`, on the side where it is easier to reach.
double foregroundTone(double bgTone, double ratio) {
  // Either candidate may miss the wanted ratio when the scale ends first, so the ratios actually
  // reached are measured again before choosing.
  const double lighterTone = contrast::lighterUnsafe(bgTone, ratio);
  const double darkerTone = contrast::darkerUnsafe(bgTone, ratio);
  const double lighterRatio = contrast::ratioOfTones(lighterTone, bgTone);
  const double darkerRatio = contrast::ratioOfTones(darkerTone, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    // Both sides fall short by nearly the same amount; the light one is then kept even if the dark
    // one is marginally better.
    const bool negligibleDifference =
        std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    // The conditional applies to the whole chain of alternatives: any one of the three selects the
    // lighter tone. On a light background the rule is mirrored, without the near-tie case.
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone : darkerTone;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

// Serves one brightness and one contrast level, which is why remembered tones stay valid for its
// lifetime. Backgrounds must not form a cycle, or tone would call itself without end; in the table
// they end at a surface, as in onPrimary, primary, highestSurface.
class Resolver {
 public:
  // Tonal spot: only the seed's hue is kept; every palette has its own fixed
  // chroma, so a loud seed and a dull one of the same hue give the same theme.
  Resolver(const Hct& source, bool dark, double contrastLevel)
      : dark_(dark),
        contrastLevel_(contrastLevel),
        palettes_{TonalPalette(source.hue(), 36.0),
                  TonalPalette(source.hue(), 16.0),
                  TonalPalette(color_math::sanitizeDegrees(source.hue() + 60.0), 24.0),
                  TonalPalette(source.hue(), 6.0),
                  TonalPalette(source.hue(), 8.0),
                  TonalPalette(25.0, 84.0)} {}

  // Takes real roles only, not none or highestSurface, because it indexes the rule table directly.
  QColor color(Role role) {
    const TonalPalette& palette = palettes_[static_cast<int>(rules()[role].palette)];
    return QColor::fromRgb(palette.tone(tone(role)));
  }

 private:
  // Picks the surface that is hardest to stand out from: the darkest in the light theme, the
  // brightest in the dark one. Contrast reached there is meant to hold on the other surfaces. none
  // passes through unchanged, so callers must rule it out first.
  Role resolve(Role r) const {
    if (r == highestSurface) return dark_ ? surfaceBright : surfaceDim;
    return r;
  }

  double initialTone(Role r) const {
    const RoleRule& s = rules()[r];
    return (dark_ ? s.darkTone : s.lightTone).at(contrastLevel_);
  }

  // Valid only for roles whose rule sets contrast; the optional is read without a check.
  double ratioFor(Role r) const { return rules()[r].contrast->at(contrastLevel_); }

  // An empty entry means not computed yet. The value is stored only after computeTone returns, so
  // a role that depended on itself would not be caught here.
  double tone(Role r) {
    if (!memo_[r]) memo_[r] = computeTone(r);
    return *memo_[r];
  }

  // Starts from the rule's tone and changes it only as far as the background demands. Paired roles
  // are handed over at once, since their two tones have to be settled together.
  double computeTone(Role r) {
    const RoleRule& rule = rules()[r];
    const bool decreasingContrast = contrastLevel_ < 0;
    if (rule.pair) return pairTone(r, *rule.pair, decreasingContrast);

    double answer = initialTone(r);
    if (rule.background == none) return answer;

    const double bgTone = tone(resolve(rule.background));
    const double desiredRatio = ratioFor(r);
    // The starting tone is kept if it already has enough contrast. onSurface, for instance, starts
    // at 10 on surfaceDim at 87 in the light theme and moves only if that misses a ratio of 7.
    if (contrast::ratioOfTones(bgTone, answer) < desiredRatio) answer = foregroundTone(bgTone, desiredRatio);
    // Below standard contrast the tone is recomputed even if it passed, because the starting tone
    // would often stand out more than the reduced ratio asks for.
    if (decreasingContrast) answer = foregroundTone(bgTone, desiredRatio);

    // Tones 50 to 59 are too light for white text and too dark for black.
    if (rule.isBackground && 50 <= answer && answer < 60) {
      answer = contrast::ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
    }

    if (rule.secondBackground != none) {
      const double bgTone1 = bgTone;
      const double bgTone2 = tone(resolve(rule.secondBackground));
      const double upper = std::max(bgTone1, bgTone2);
      const double lower = std::min(bgTone1, bgTone2);
      // Nothing to do if the tone already works on both backgrounds.
      if (contrast::ratioOfTones(upper, answer) >= desiredRatio &&
          contrast::ratioOfTones(lower, answer) >= desiredRatio) {
        return answer;
      }
      // The light option is measured from the lighter background and the dark one from the darker,
      // the harder case for each, so a tone found clears both. For backgrounds at 90 and 80, light
      // text is sought from 90 and dark text from 80. A result of -1 marks a side where the ratio
      // cannot be reached.
      const double lightOption = contrast::lighter(upper, desiredRatio);
      const double darkOption = contrast::darker(lower, desiredRatio);
      const int available = (lightOption != -1) + (darkOption != -1);
      // One background that wants light text is enough to choose the light side; if no tone there
      // reaches the ratio, plain 100 is used.
      if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2)) {
        return lightOption < 0 ? 100 : lightOption;
      }
      // With only one side possible that side is taken. Otherwise dark wins, falling back to 0
      // when neither side can reach the ratio.
      if (available == 1) return lightOption != -1 ? lightOption : darkOption;
      return darkOption < 0 ? 0 : darkOption;
    }
    return answer;
  }

  // Computes both tones whichever role was asked for and returns that role's. It starts from
  // initialTone and not from tone, because the partner's rule holds the same pair and would call
  // back here endlessly. Both partners must name the same background, or their separate results
  // would not fit together.
  double pairTone(Role self, const Pair& pair, bool decreasingContrast) {
    const double bgTone = tone(resolve(rules()[self].background));
    const bool aIsNearer = pair.polarity == Polarity::nearer || (pair.polarity == Polarity::lighter && !dark_) ||
                           (pair.polarity == Polarity::darker && dark_);
    const Role nearer = aIsNearer ? pair.a : pair.b;
    const Role farther = aIsNearer ? pair.b : pair.a;
    const double delta = pair.delta;
    // The direction leading away from the surface: up the tone scale in the dark theme, down in
    // the light one.
    const double expansionDir = dark_ ? 1 : -1;

    const double nContrast = ratioFor(nearer);
    const double fContrast = ratioFor(farther);
    // A tone with enough contrast already is left where it is.
    const double nInitialTone = initialTone(nearer);
    double nTone =
        contrast::ratioOfTones(bgTone, nInitialTone) >= nContrast ? nInitialTone : foregroundTone(bgTone, nContrast);
    const double fInitialTone = initialTone(farther);
    double fTone =
        contrast::ratioOfTones(bgTone, fInitialTone) >= fContrast ? fInitialTone : foregroundTone(bgTone, fContrast);
    if (decreasingContrast) {
      nTone = foregroundTone(bgTone, nContrast);
      fTone = foregroundTone(bgTone, fContrast);
    }

    // The gap is signed, so a farther role on the wrong side also counts as too close. In the
    // light theme with tones 45 and 40 the gap is 5, and the farther one moves to 35. With the
    // nearer one at 5 it stops at 0, and the nearer one is set to 10.
    if ((fTone - nTone) * expansionDir < delta) {
      // Push the farther one away first; pull the nearer one back if that hit the end.
      fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
      if ((fTone - nTone) * expansionDir < delta) nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
    }

    // Leaves the 50 to 59 range in the direction away from the surface and keeps the gap. With a
    // delta of 10 the nearer role goes to 49 and the other to 39 or lower in the light theme, or
    // to 60 and at least 70 in the dark one.
    auto leaveAwkwardZone = [&] {
      if (expansionDir > 0) {
        nTone = 60;
        fTone = std::max(fTone, nTone + delta * expansionDir);
      } else {
        nTone = 49;
        fTone = std::min(fTone, nTone + delta * expansionDir);
      }
    };
    if (50 <= nTone && nTone < 60) {
      leaveAwkwardZone();
    } else if (50 <= fTone && fTone < 60) {
      if (pair.stayTogether) {
        leaveAwkwardZone();
      } else {
        // Moving the farther role alone is enough here, as it goes away from its partner and the
        // gap can only grow.
        fTone = expansionDir > 0 ? 60 : 49;
      }
    }
    return self == nearer ? nTone : fTone;
  }

  bool dark_;
  double contrastLevel_;
  // In the order of Palette: primary, secondary, tertiary, neutral, neutral variant, error.
  std::array<TonalPalette, 6> palettes_;
  std::array<std::optional<double>, roleCount> memo_{};
};

}  // namespace

// An invalid seed counts as black. Any transparency of the seed is dropped, also in the copy kept
// in the scheme.
ColorScheme ColorScheme::fromSeed(QColor seed, Brightness brightness, double contrastLevel) {
  const QRgb argb = seed.isValid() ? seed.rgb() : qRgb(0, 0, 0);
  // One resolver serves all the roles below, so a shared background is worked out once. Contrast
  // levels outside -1 to 1 are treated as the nearest end.
  Resolver r(Hct::fromArgb(argb), brightness == Brightness::dark, std::clamp(contrastLevel, -1.0, 1.0));
  ColorScheme c;
  c.brightness = brightness;
  c.seed = QColor::fromRgb(argb);
  // The Role:: prefix is needed: inside this member function a bare `primary` would name the
  // scheme's own field.
  c.primary = r.color(Role::primary);
  c.onPrimary = r.color(Role::onPrimary);
  c.primaryContainer = r.color(Role::primaryContainer);
  c.onPrimaryContainer = r.color(Role::onPrimaryContainer);
  c.inversePrimary = r.color(Role::inversePrimary);
  c.primaryFixed = r.color(Role::primaryFixed);
  c.primaryFixedDim = r.color(Role::primaryFixedDim);
  c.onPrimaryFixed = r.color(Role::onPrimaryFixed);
  c.onPrimaryFixedVariant = r.color(Role::onPrimaryFixedVariant);
  c.secondary = r.color(Role::secondary);
  c.onSecondary = r.color(Role::onSecondary);
  c.secondaryContainer = r.color(Role::secondaryContainer);
  c.onSecondaryContainer = r.color(Role::onSecondaryContainer);
  c.secondaryFixed = r.color(Role::secondaryFixed);
  c.secondaryFixedDim = r.color(Role::secondaryFixedDim);
  c.onSecondaryFixed = r.color(Role::onSecondaryFixed);
  c.onSecondaryFixedVariant = r.color(Role::onSecondaryFixedVariant);
  c.tertiary = r.color(Role::tertiary);
  c.onTertiary = r.color(Role::onTertiary);
  c.tertiaryContainer = r.color(Role::tertiaryContainer);
  c.onTertiaryContainer = r.color(Role::onTertiaryContainer);
  c.tertiaryFixed = r.color(Role::tertiaryFixed);
  c.tertiaryFixedDim = r.color(Role::tertiaryFixedDim);
  c.onTertiaryFixed = r.color(Role::onTertiaryFixed);
  c.onTertiaryFixedVariant = r.color(Role::onTertiaryFixedVariant);
  // The error palette has a fixed hue and chroma, and tones do not depend on the seed, so these
  // four come out the same for every seed at a given brightness and contrast.
  c.error = r.color(Role::error);
  c.onError = r.color(Role::onError);
  c.errorContainer = r.color(Role::errorContainer);
  c.onErrorContainer = r.color(Role::onErrorContainer);
  c.background = r.color(Role::background);
  c.onBackground = r.color(Role::onBackground);
  c.surface = r.color(Role::surface);
  c.onSurface = r.color(Role::onSurface);
  c.surfaceVariant = r.color(Role::surfaceVariant);
  c.onSurfaceVariant = r.color(Role::onSurfaceVariant);
  c.surfaceDim = r.color(Role::surfaceDim);
  c.surfaceBright = r.color(Role::surfaceBright);
  c.surfaceContainerLowest = r.color(Role::surfaceContainerLowest);
  c.surfaceContainerLow = r.color(Role::surfaceContainerLow);
  c.surfaceContainer = r.color(Role::surfaceContainer);
  c.surfaceContainerHigh = r.color(Role::surfaceContainerHigh);
  c.surfaceContainerHighest = r.color(Role::surfaceContainerHighest);
  c.inverseSurface = r.color(Role::inverseSurface);
  c.onInverseSurface = r.color(Role::onInverseSurface);
  c.outline = r.color(Role::outline);
  c.outlineVariant = r.color(Role::outlineVariant);
  c.shadow = r.color(Role::shadow);
  c.scrim = r.color(Role::scrim);
  c.surfaceTint = r.color(Role::surfaceTint);
  return c;
}

}  // namespace venquil::ui
