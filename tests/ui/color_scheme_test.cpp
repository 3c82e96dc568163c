// Our scheme generator against reference schemes made once with Google's own
// colour library (see data/make_scheme_reference.mjs for how).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>
#include <vector>

#include "ui/color_scheme.h"

namespace venquil::ui {
namespace {

// Pairs a key of the reference JSON with a pointer to the matching ColorScheme member, so one loop
// can read any role as ours.*field.member and report it by name.
struct RoleField {
  const char* name;
  QColor ColorScheme::*member;
};

// Named as the reference library names them; onInverseSurface is its inverseOnSurface.
const std::vector<RoleField>& roleFields() {
  // Built once, on the first call, and then shared, since the comparison loop asks for it again
  // for each scheme. The comparison covers only the roles listed here, so a colour added to
  // ColorScheme goes unchecked until it has an entry.
  static const std::vector<RoleField> fields = {
      {"primary", &ColorScheme::primary},
      {"onPrimary", &ColorScheme::onPrimary},
      {"primaryContainer", &ColorScheme::primaryContainer},
      {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
      {"inversePrimary", &ColorScheme::inversePrimary},
      {"primaryFixed", &ColorScheme::primaryFixed},
      {"primaryFixedDim", &ColorScheme::primaryFixedDim},
      {"onPrimaryFixed", &ColorScheme::onPrimaryFixed},
      {"onPrimaryFixedVariant", &ColorScheme::onPrimaryFixedVariant},
      {"secondary", &ColorScheme::secondary},
      {"onSecondary", &ColorScheme::onSecondary},
      {"secondaryContainer", &ColorScheme::secondaryContainer},
      {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
      {"secondaryFixed", &ColorScheme::secondaryFixed},
      {"secondaryFixedDim", &ColorScheme::secondaryFixedDim},
      {"onSecondaryFixed", &ColorScheme::onSecondaryFixed},
      {"onSecondaryFixedVariant", &ColorScheme::onSecondaryFixedVariant},
      {"tertiary", &ColorScheme::tertiary},
      {"onTertiary", &ColorScheme::onTertiary},
      {"tertiaryContainer", &ColorScheme::tertiaryContainer},
      {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
      {"tertiaryFixed", &ColorScheme::tertiaryFixed},
      {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim},
      {"onTertiaryFixed", &ColorScheme::onTertiaryFixed},
      {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant},
      {"error", &ColorScheme::error},
      {"onError", &ColorScheme::onError},
      {"errorContainer", &ColorScheme::errorContainer},
      {"onErrorContainer", &ColorScheme::onErrorContainer},
      {"background", &ColorScheme::background},
      {"onBackground", &ColorScheme::onBackground},
      {"surface", &ColorScheme::surface},
      {"onSurface", &ColorScheme::onSurface},
      {"surfaceVariant", &ColorScheme::surfaceVariant},
      {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
      {"surfaceDim", &ColorScheme::surfaceDim},
      {"surfaceBright", &ColorScheme::surfaceBright},
      {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
      {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
      {"surfaceContainer", &ColorScheme::surfaceContainer},
      {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
      {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
      {"inverseSurface", &ColorScheme::inverseSurface},
      {"inverseOnSurface", &ColorScheme::onInverseSurface},
      {"outline", &ColorScheme::outline},
      {"outlineVariant", &ColorScheme::outlineVariant},
      {"shadow", &ColorScheme::shadow},
      {"scrim", &ColorScheme::scrim},
      {"surfaceTint", &ColorScheme::surfaceTint},
  };
  return fields;
}

// Gives an empty object when the file cannot be opened, and also when its content does not parse,
// because the document is then null. The caller tells either case by the number of schemes it
// finds.
QJsonObject loadReference() {
  // The directory macro has to expand to a string literal, as the compiler joins it to the file
  // name that follows.
  QFile file(QStringLiteral(VENQUIL_UI_TEST_DATA "/scheme_reference.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(ColorScheme, MatchesTheReferenceLibraryForEveryRoleAndSeed) {
  const QJsonObject reference = loadReference();
  const QJsonArray schemes = reference.value(QStringLiteral("schemes")).toArray();
  // An empty array would skip the loop below and let the test pass with nothing compared, so too
  // few schemes stop it here.
  ASSERT_GE(schemes.size(), 14) << "reference data missing or unreadable";

  int compared = 0;
  int mismatches = 0;
  for (const QJsonValue& entry : schemes) {
    const QJsonObject scheme = entry.toObject();
    const QString seed = scheme.value(QStringLiteral("seed")).toString();
    const bool dark = scheme.value(QStringLiteral("dark")).toBool();
    const QJsonObject colors = scheme.value(QStringLiteral("colors")).toObject();
    // An entry without a contrast value counts as contrast 0.
    double contrast = scheme.value(QStringLiteral("contrast")).toDouble(0.0);
    const ColorScheme ours = ColorScheme::fromSeed(QColor(seed), dark ? Brightness::dark : Brightness::light, contrast);
    for (const RoleField& field : roleFields()) {
      const QString name = QString::fromLatin1(field.name);
      // A missing key would otherwise read as an empty string and look like a wrong colour. The
      // assertion ends the whole test at the first one.
      ASSERT_TRUE(colors.contains(name)) << field.name;
      const QString expected = colors.value(name).toString();
      // HexRgb leaves the alpha out and gives lower-case digits, so 0x1e88e5 becomes #1e88e5 and
      // then #1E88E5. The comparison is between strings, so the reference must be written in that
      // upper-case form.
      const QString actual = (ours.*field.member).name(QColor::HexRgb).toUpper();
      ++compared;
      if (expected != actual) {
        ++mismatches;
        // A non-fatal failure, so a single run lists each role that differs and not just the
        // first.
        ADD_FAILURE() << seed.toStdString() << (dark ? " dark" : " light") << " contrast " << contrast << " "
                      << field.name << ": expected " << expected.toStdString() << ", got " << actual.toStdString();
      }
    }
  }
  // Printed on success as well, to show how much was compared: 14 schemes of 49 roles make 686
  // values.
  std::printf("compared %d colour values, %d differ\n", compared, mismatches);
}

TEST(ColorScheme, CarriesItsBrightnessAndSeed) {
  const ColorScheme light = ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::light);
  const ColorScheme dark = ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::dark);
  EXPECT_FALSE(light.isDark());
  EXPECT_TRUE(dark.isDark());
  EXPECT_EQ(light.seed, QColor(0x1e88e5));
  EXPECT_NE(light, dark);
  // The same seed and brightness must give an equal scheme each time, which the comparisons in the
  // next test rely on too.
  EXPECT_EQ(light, ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::light));
  // Text on a surface is dark in light themes and light in dark ones.
  EXPECT_LT(light.onSurface.lightness(), light.surface.lightness());
  EXPECT_GT(dark.onSurface.lightness(), dark.surface.lightness());
}

TEST(ColorScheme, AnInvalidOrTranslucentSeedStillGivesOpaqueColours) {
  const ColorScheme fromInvalid = ColorScheme::fromSeed(QColor(), Brightness::light);
  // An invalid QColor is taken as black, so a caller without a usable seed still gets a complete
  // scheme.
  EXPECT_EQ(fromInvalid, ColorScheme::fromSeed(QColor(Qt::black), Brightness::light));
  const ColorScheme translucent = ColorScheme::fromSeed(QColor(0x1e, 0x88, 0xe5, 10), Brightness::dark);
  // Only the red, green and blue of the seed count. With alpha 10 the result must equal that of
  // the opaque colour, and the alpha must not show up in a role.
  EXPECT_EQ(translucent, ColorScheme::fromSeed(QColor(0x1e88e5), Brightness::dark));
  EXPECT_EQ(translucent.primary.alpha(), 255);
}

}  // namespace
}  // namespace venquil::ui
