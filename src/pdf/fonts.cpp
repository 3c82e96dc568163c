#include "pdf/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <optional>

#include "core/error_text.h"

namespace venquil::pdf {
namespace {

struct Loaded {
  std::optional<FontSet> fonts;
  QString error;
};

QString loadFace(const QString& file) {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/venquil/pdf/") + file);
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw PdfError("Could not load the font " + file.toStdString());
  return families.first();
}

QFont face(const QString& family, QFont::Weight weight, bool italic) {
  QFont f(family);
  f.setWeight(weight);
  f.setItalic(italic);
  // Unhinted outlines, so widths measured at 72 dots per inch are the
  // widths drawn at any resolution.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

Loaded load() {
  Loaded loaded;
  try {
    const QString regular = loadFace(QStringLiteral("NotoSans-Regular.ttf"));
    const QString bold = loadFace(QStringLiteral("NotoSans-Bold.ttf"));
    const QString italic = loadFace(QStringLiteral("NotoSans-Italic.ttf"));
    loaded.fonts =
        FontSet{face(regular, QFont::Normal, false), face(bold, QFont::Bold, false), face(italic, QFont::Normal, true)};
  } catch (const PdfError& e) {
    loaded.error = errorText(e);
  }
  return loaded;
}

}  // namespace

BundledFonts& BundledFonts::shared() {
  static BundledFonts instance;
  return instance;
}

FontSet BundledFonts::fonts() {
  // Adding the same font file again would only grow the font database.
  static const Loaded loaded = load();
  if (!loaded.fonts) throw PdfError(loaded.error.toStdString());
  return *loaded.fonts;
}

}  // namespace venquil::pdf
