// A laid-out document: pages of drawing operations in points, painted the
// same way onto a PDF writer, a printer or a print preview.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <stdexcept>
#include <variant>
#include <vector>

class QPagedPaintDevice;

namespace venquil::pdf {

// Content that cannot be laid out, fonts that cannot be had, a device that
// refuses to paint.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Face { Regular, Bold, Italic };

struct TextStyle {
  qreal size = 10;  // points
  Face face = Face::Regular;
  QColor color = Qt::black;
};

// The document's three faces; there is no bold italic.
struct FontSet {
  QFont regular;
  QFont bold;
  QFont italic;
  [[nodiscard]] QFont font(const TextStyle& style) const;
};

// One line of text, placed by its baseline's left end.
struct TextRun {
  QPointF origin;
  QString text;
  TextStyle style;
};
struct Rule {
  QLineF line;
  QColor color;
  qreal width = 1;
};
struct Fill {
  QRectF rect;
  QColor color;
  qreal radius = 0;
};
struct Picture {
  QRectF rect;
  QImage image;
};
using Op = std::variant<TextRun, Rule, Fill, Picture>;

void translate(Op& op, QPointF by);

struct Page {
  std::vector<Op> ops;
};

// A4 portrait with 32-point margins.
struct PageSetup {
  QSizeF size{595.28, 841.89};
  qreal margin = 32;
  [[nodiscard]] QRectF contentRect() const {
    return {margin, margin, size.width() - 2 * margin, size.height() - 2 * margin};
  }
};

struct Document {
  PageSetup setup;
  std::vector<Page> pages;
};

// Paints every page, each on its own sheet of `device`, scaled to fit the
// sheet if it is smaller than the page: a printer with other paper still
// gets the A4 layout. The device's origin must be the sheet's corner.
void paintDocument(const Document& document, const FontSet& fonts, QPagedPaintDevice& device);

// The document as PDF bytes: A4, fonts embedded.
QByteArray writePdf(const Document& document, const FontSet& fonts, const QString& title);

}  // namespace venquil::pdf
