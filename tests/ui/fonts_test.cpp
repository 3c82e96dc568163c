// The kit's fonts draw every character of the texts the screens show, the
// green notices' check emoji and the journal's warning sign included, from
// the fonts compiled into the program and not from what a machine may have.
#include <gtest/gtest.h>

#include <QFile>
#include <QRawFont>
#include <QTextLayout>

#include "ui/fonts.h"
#include "ui/theme.h"

namespace venquil::ui {
namespace {

// The screens' characters beyond ASCII (from the data file), and printable ASCII.
QStringList screenTexts() {
  QFile file(QStringLiteral(VENQUIL_UI_TEST_DATA "/screen_text_characters.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList texts;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
    if (!line.startsWith(u'#')) texts.append(line);
  }
  QString ascii;
  for (char32_t c = 0x20; c < 0x7f; ++c)
    ascii.append(QChar(c));
  texts.append(ascii);
  return texts;
}

QString codePoints(const QString& text) {
  QStringList out;
  for (const char32_t c : text.toUcs4())
    out.append(QStringLiteral("U+%1").arg(c, 4, 16, QChar(u'0')).toUpper());
  return out.join(u' ');
}

TEST(KitFonts, TheCompiledInFacesHoldEveryCharacterOfTheScreensTexts) {
  const QStringList texts = screenTexts();
  ASSERT_GT(texts.size(), 5);
  QList<QRawFont> faces;
  for (const char* file :
       {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf", "VenquilSymbols.ttf", "VenquilEmoji.ttf"}) {
    QFile resource(QStringLiteral(":/venquil/fonts/") + QLatin1String(file));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << file;
    faces.append(QRawFont(resource.readAll(), 14));
    ASSERT_TRUE(faces.last().isValid()) << file;
  }
  for (const QString& text : texts) {
    for (const char32_t c : text.toUcs4()) {
      const bool held =
          std::any_of(faces.begin(), faces.end(), [c](const QRawFont& f) { return f.supportsCharacter(c); });
      EXPECT_TRUE(held) << codePoints(QString::fromUcs4(&c, 1)).toStdString();
    }
  }
}

// What a user sees: each text laid out in the kit's fonts, light (Roboto)
// and dark (the system's font), regular and bold, comes out with no glyph 0,
// the missing-glyph box.
TEST(KitFonts, ScreenTextsLayOutWithoutAMissingGlyphInBothThemes) {
  const QStringList texts = screenTexts();
  ASSERT_FALSE(texts.isEmpty());
  for (const ThemeData& theme : {ThemeData::light(), ThemeData::dark()}) {
    for (const TextStyle& style :
         {theme.typography.bodyMedium, theme.typography.labelLarge, TextStyle{13, QFont::Bold, 16, 0}}) {
      const QFont font = theme.typography.font(style);
      for (const QString& text : texts) {
        SCOPED_TRACE(QStringLiteral("%1, %2 px %3, %4")
                         .arg(font.family())
                         .arg(style.pixelSize)
                         .arg(style.weight)
                         .arg(codePoints(text))
                         .toStdString());
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
          for (const quint32 glyph : run.glyphIndexes()) {
            EXPECT_NE(glyph, 0u) << "in " << run.rawFont().familyName().toStdString();
            ++glyphs;
          }
        }
        EXPECT_GT(glyphs, 0);
      }
    }
  }
}

TEST(KitFonts, EveryKitFontFallsBackToRobotoAndTheMarksBeforeTheSystem) {
  const QStringList fallbacks = fallbackFamilies();
  EXPECT_EQ(fallbacks.value(0), robotoFamily());
  EXPECT_TRUE(fallbacks.contains(symbolsFamily()));
  EXPECT_TRUE(fallbacks.contains(emojiFamily()));
  const QFont dark = ThemeData::dark().typography.font(type_scale::bodyMedium);
  EXPECT_EQ(dark.families().mid(1), fallbacks);
  // Roboto is not named twice.
  EXPECT_EQ(ThemeData::light().typography.font(type_scale::bodyMedium).families().count(robotoFamily()), 1);
}

}  // namespace
}  // namespace venquil::ui
