#include "pdf/fonts.h"

#include <unicode/uchar.h>
#include <QFile>
#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/error_text.h"

namespace venquil::pdf {
namespace {

const QString kResourceFolder = QStringLiteral(":/venquil/pdf/");
const QString kRegularFile = QStringLiteral("NotoSans-Regular.ttf");
const QString kEmojiFile = QStringLiteral("Symbola_hint.ttf");

struct Loaded {
  std::optional<FontSet> fonts;
  QString error;
};

QString loadFace(const QString& file) {
  const int id = QFontDatabase::addApplicationFont(kResourceFolder + file);
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) throw PdfError("Could not load the font " + file.toStdString());
  return families.first();
}

QFont face(const QString& family, const QString& fallback, QFont::Weight weight, bool italic) {
  QFont f(family);
  // Symbola before any font of the machine: what Noto Sans lacks among
  // symbols and emoji is drawn the same everywhere, in outlines a PDF keeps.
  f.setFamilies({family, fallback});
  f.setWeight(weight);
  f.setItalic(italic);
  // Unhinted outlines, so widths measured at 72 dots per inch are the
  // widths drawn at any resolution.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

bool isEmoji(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  return u_hasBinaryProperty(u, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(u, UCHAR_EMOJI_MODIFIER) ||
         u_hasBinaryProperty(u, UCHAR_REGIONAL_INDICATOR);
}

// The emoji and pictographs that Noto Sans or Symbola draws, sorted. Read
// from the bundled files themselves, so the answer does not depend on the
// fonts of the machine.
const std::vector<char32_t>& printableEmoji() {
  static const std::vector<char32_t> printable = [] {
    std::vector<char32_t> out;
    std::vector<QRawFont> faces;
    for (const QString& file : {kRegularFile, kEmojiFile}) {
      QFile data(kResourceFolder + file);
      if (data.open(QIODevice::ReadOnly)) faces.emplace_back(data.readAll(), 12.0, QFont::PreferNoHinting);
    }
    // Emoji live in the first two planes.
    for (char32_t c = 0xA0; c < 0x20000; ++c) {
      if (!isEmoji(c)) continue;
      const bool drawn = std::any_of(faces.cbegin(), faces.cend(),
                                     [c](const QRawFont& f) { return f.isValid() && f.supportsCharacter(uint(c)); });
      if (drawn) out.push_back(c);
    }
    return out;
  }();
  return printable;
}

Loaded load() {
  Loaded loaded;
  try {
    const QString regular = loadFace(kRegularFile);
    const QString bold = loadFace(QStringLiteral("NotoSans-Bold.ttf"));
    const QString italic = loadFace(QStringLiteral("NotoSans-Italic.ttf"));
    const QString emoji = loadFace(kEmojiFile);
    loaded.fonts = FontSet{face(regular, emoji, QFont::Normal, false), face(bold, emoji, QFont::Bold, false),
                           face(italic, emoji, QFont::Normal, true)};
    // Read here, on the caller's thread, rather than first by a worker.
    (void)printableEmoji();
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

QString printableText(const QString& text) {
  // Below U+00A9 (the first pictograph) nothing changes: most texts end here.
  const bool anyCandidate = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xA9; });
  if (!anyCandidate) return text;
  const std::vector<char32_t>& printable = printableEmoji();
  QString out;
  out.reserve(text.size());
  bool changed = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    qsizetype width = 1;
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      width = 2;
    }
    if (isEmoji(c) && !std::binary_search(printable.cbegin(), printable.cend(), c)) {
      out.append(QChar(kMissingEmojiBox));
      changed = true;
    } else {
      out.append(text.mid(i, width));
    }
    i += width - 1;
  }
  return changed ? out : text;
}

}  // namespace venquil::pdf
