/*
 * Checks the fonts compiled into the program, the type scale and the theme that joins a seed
 * colour, a brightness and a font family. Fonts are registered before the first test, because the
 * checks ask Qt which face it really matched. Apart from the last test, which only reads the
 * shared instance, the tests work on themes of their own, so no test changes the theme another one
 * sees.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include "ui/fonts.h"
#include "ui/theme.h"

namespace venquil::ui {
namespace {

// The kit's fonts on the application the test binary runs in.
class GuiApp : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(registerFonts()); }
};
// Runs during static initialisation and only registers the environment; GoogleTest takes ownership
// and calls SetUp() later, from RUN_ALL_TESTS().
const auto* const guiApp = testing::AddGlobalTestEnvironment(new GuiApp);

using ThemeTest = testing::Test;

TEST_F(ThemeTest, RobotoIsCompiledInWithTheWeightsTheTypeScaleUses) {
  // Debian also installs Roboto system-wide; the program must not rely on that.
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/venquil/fonts/Roboto-Regular.ttf")));
  EXPECT_TRUE(QFile::exists(QStringLiteral(":/venquil/fonts/Roboto-Medium.ttf")));
  EXPECT_TRUE(registerFonts()) << "a second call must not fail or add copies";
  ASSERT_TRUE(QFontDatabase::families().contains(robotoFamily()));
  const Typography roboto{robotoFamily()};
  // QFont repeats what was asked for, while QFontInfo reports the face that was found, so a
  // missing weight shows up here.
  const QFontInfo body(roboto.font(roboto.bodyLarge));
  EXPECT_EQ(body.family(), robotoFamily());
  EXPECT_EQ(body.weight(), QFont::Normal);
  const QFontInfo title(roboto.font(roboto.titleMedium));
  EXPECT_EQ(title.family(), robotoFamily());
  EXPECT_EQ(title.weight(), QFont::Medium);
  EXPECT_EQ(title.styleName(), QStringLiteral("Medium"));
  QFont bold = roboto.font(roboto.bodyMedium);
  bold.setBold(true);
  EXPECT_EQ(QFontInfo(bold).styleName(), QStringLiteral("Bold"));
}

TEST_F(ThemeTest, TextStyleSetsSizeWeightAndSpacingInLogicalPixels) {
  const QFont font = type_scale::labelLarge.font(robotoFamily());
  EXPECT_EQ(font.pixelSize(), 14);
  EXPECT_EQ(font.weight(), QFont::Medium);
  EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
  // QFont keeps spacing in 1/64 px.
  EXPECT_NEAR(font.letterSpacing(), 0.1, 1.0 / 64);
  // -0.25 is exactly -16/64. The 0.1 above is 6.4/64, which falls between two steps, so one step
  // of tolerance is needed.
  EXPECT_NEAR(type_scale::displayLarge.font(robotoFamily()).letterSpacing(), -0.25, 1.0 / 64);
}

TEST_F(ThemeTest, LightUsesRobotoAndDarkTheToolkitFontWithTheSameSeed) {
  const Theme theme;
  EXPECT_FALSE(theme.isDark());
  EXPECT_EQ(theme.seed(), QColor(0x1e88e5));
  EXPECT_EQ(theme.colors(), ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::light));
  EXPECT_EQ(theme.typography().family, robotoFamily());

  const ThemeData dark = ThemeData::dark();
  EXPECT_EQ(dark.colors, ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::dark));
  EXPECT_EQ(dark.typography.family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  EXPECT_FALSE(dark.typography.family.isEmpty());
}

TEST_F(ThemeTest, ThemeChangedIsEmittedOncePerRealChange) {
  Theme theme;
  int changes = 0;
  QObject::connect(&theme, &Theme::themeChanged, [&] { ++changes; });

  theme.setBrightness(Brightness::dark);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(theme.isDark());
  EXPECT_EQ(theme.data(), ThemeData::dark());

  // The same state set through each of the three setters; with dark and this seed already in
  // force, the count stays at 1.
  theme.setBrightness(Brightness::dark);
  theme.setData(ThemeData::dark());
  theme.setSeed(QColor(0x1e88e5));
  EXPECT_EQ(changes, 1) << "nothing changed, so nothing may repaint";

  theme.setSeed(QColor(0x6750a4));
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(theme.isDark()) << "a new seed keeps the brightness";
  EXPECT_EQ(theme.colors(), ColorScheme::fromSeed(QColor(0x6750a4), Brightness::dark));

  theme.setBrightness(Brightness::light);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(theme.data(), ThemeData::light(QColor(0x6750a4))) << "and a new brightness keeps the seed";
}

TEST_F(ThemeTest, TheSharedInstanceStartsLight) {
  EXPECT_EQ(Theme::instance().data(), ThemeData::light());
  EXPECT_EQ(&Theme::instance(), &Theme::instance());
}

}  // namespace
}  // namespace venquil::ui
