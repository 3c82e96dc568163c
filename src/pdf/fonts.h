// Where the document's faces come from. The program ships Noto Sans inside
// itself, and Symbola for emoji and symbols, so an invoice prints the same
// everywhere and without a network.
#pragma once

#include "pdf/page.h"

namespace venquil::pdf {

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Throws PdfError when a face cannot be had.
  virtual FontSet fonts() = 0;
};

// Noto Sans Regular, Bold and Italic from the program's resources, each
// falling back on Symbola, loaded into the font database on first use (on
// the thread of the window: the font database takes fonts in there) and
// kept for the rest of the run.
class BundledFonts : public FontProvider {
 public:
  static BundledFonts& shared();
  FontSet fonts() override;

 private:
  BundledFonts() = default;
};

// `text` as the document prints it: an emoji or pictograph that neither
// bundled face draws becomes U+25A1 WHITE SQUARE, a box anyone can see,
// rather than going to whatever font the machine would pick for it (a
// colour emoji font, which a PDF shows blank). Everything else is kept.
QString printableText(const QString& text);

// What printableText puts in place of an emoji it cannot print.
inline constexpr char16_t kMissingEmojiBox = u'\u25A1';

}  // namespace venquil::pdf
