// Where the document's faces come from. The program ships Noto Sans inside
// itself, so an invoice prints the same everywhere and without a network.
#pragma once

#include "pdf/page.h"

namespace venquil::pdf {

class FontProvider {
 public:
  virtual ~FontProvider() = default;
  // Throws PdfError when a face cannot be had.
  virtual FontSet fonts() = 0;
};

// Noto Sans Regular, Bold and Italic from the program's resources, loaded
// into the font database on first use and kept for the rest of the run.
class BundledFonts : public FontProvider {
 public:
  static BundledFonts& shared();
  FontSet fonts() override;

 private:
  BundledFonts() = default;
};

}  // namespace venquil::pdf
