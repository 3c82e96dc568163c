/*
 * Checks the conversions between sRGB colours and hue, chroma and tone in both directions, first
 * against fixed coordinates and then by round trips. The palette test builds on them, turning
 * palette tones back with Hct::fromArgb to see which hue and tone they really have. The contrast
 * test works on tones alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/hct.h"
#include "ui/tonal_palette.h"

namespace venquil::ui {
namespace {

struct KnownColour {
  QRgb argb;
  double hue, chroma, tone;
};

// Published CAM16/HCT coordinates of the sRGB primaries and extremes.
TEST(Hct, KnownColoursHaveTheirPublishedCoordinates) {
  const KnownColour cases[] = {
      {0xffff0000, 27.408, 113.358, 53.233}, {0xff00ff00, 142.139, 108.410, 87.737},
      {0xff0000ff, 282.788, 87.230, 32.302}, {0xffffffff, 209.492, 2.869, 100.0},
      {0xff000000, 0.0, 0.0, 0.0},
  };
  for (const KnownColour& c : cases) {
    SCOPED_TRACE(c.argb);
    const Hct hct = Hct::fromArgb(c.argb);
    EXPECT_NEAR(hct.hue(), c.hue, 0.001);
    EXPECT_NEAR(hct.chroma(), c.chroma, 0.001);
    EXPECT_NEAR(hct.tone(), c.tone, 0.001);
  }
}

// The solver must find every sRGB colour again from its own coordinates; a wrong
// constant in the folded matrices or a slip in the bisection shows up here.
TEST(Hct, SolvingACoordinateOfAnSrgbColourGivesThatColourBack) {
  int failures = 0;
  // Steps of 15 land on both 0 and 255, giving 18 levels a channel and 5832 colours.
  for (int r = 0; r <= 255; r += 15) {
    for (int g = 0; g <= 255; g += 15) {
      for (int b = 0; b <= 255; b += 15) {
        const QRgb argb = qRgb(r, g, b);
        const Hct hct = Hct::fromArgb(argb);
        const QRgb back = Hct::solveToArgb(hct.hue(), hct.chroma(), hct.tone());
        // The increment runs only for a mismatch, so the first ten are printed, seeing counts 0 to
        // 9, while later ones are still counted.
        if (back != argb && failures++ < 10) ADD_FAILURE() << std::hex << argb << " came back as " << back;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Hct, ChromaBeyondTheGamutIsReducedKeepingHueAndTone) {
  for (double hue : {0.0, 27.0, 90.0, 142.0, 200.0, 282.0, 330.0}) {
    for (double tone : {5.0, 30.0, 50.0, 70.0, 95.0}) {
      SCOPED_TRACE(testing::Message() << "hue " << hue << " tone " << tone);
      const Hct hct = Hct::from(hue, 200.0, tone);
      EXPECT_LT(hct.chroma(), 200.0);
      EXPECT_NEAR(hct.tone(), tone, 0.5);
      // Near grey, one rounding step in a channel can swing the hue widely, so hue is checked only
      // above chroma 10.
      if (hct.chroma() > 10) {
        const double off = std::abs(hct.hue() - hue);
        // Hue is a circle: 359 for an asked 0 is 359 away one way but 1 the other.
        EXPECT_LT(std::min(off, 360.0 - off), 4.0) << hct.hue();
      }
    }
  }
}

TEST(TonalPalette, TonesRunFromBlackToWhiteAtTheAskedHue) {
  const TonalPalette palette(282.0, 36.0);
  EXPECT_EQ(palette.tone(0), qRgb(0, 0, 0));
  EXPECT_EQ(palette.tone(100), qRgb(255, 255, 255));
  double previous = -1;
  for (int tone = 10; tone <= 90; tone += 10) {
    const Hct hct = Hct::fromArgb(palette.tone(tone));
    EXPECT_GT(hct.tone(), previous);
    EXPECT_NEAR(hct.tone(), tone, 0.5);
    EXPECT_NEAR(hct.hue(), 282.0, 2.0);
    previous = hct.tone();
  }
}

TEST(Contrast, RatiosAndTheTonesThatReachThem) {
  // On a luminance scale of 0 to 100 each side gets 5 added: (100 + 5) / (0 + 5) = 21.
  EXPECT_NEAR(contrast::ratioOfTones(0, 100), 21.0, 1e-9);
  EXPECT_NEAR(contrast::ratioOfTones(50, 50), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(contrast::ratioOfTones(-20, 120), contrast::ratioOfTones(0, 100));
  // No tone is 4.5 times lighter than near-white, or darker than near-black.
  EXPECT_EQ(contrast::lighter(90, 4.5), -1.0);
  EXPECT_EQ(contrast::darker(10, 4.5), -1.0);
  // The unsafe forms return the end of the scale in place of -1, and the ratio may then fall
  // short: white against tone 90 reaches only about 1.3.
  EXPECT_EQ(contrast::lighterUnsafe(90, 4.5), 100.0);
  EXPECT_EQ(contrast::darkerUnsafe(10, 4.5), 0.0);
  for (double tone : {0.0, 20.0, 40.0}) {
    const double light = contrast::lighter(tone, 4.5);
    ASSERT_GT(light, tone);
    EXPECT_GE(contrast::ratioOfTones(tone, light), 4.5);
  }
  for (double tone : {60.0, 80.0, 100.0}) {
    const double dark = contrast::darker(tone, 4.5);
    ASSERT_GE(dark, 0);
    EXPECT_GE(contrast::ratioOfTones(tone, dark), 4.5);
  }
}

}  // namespace
}  // namespace venquil::ui
