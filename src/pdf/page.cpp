#include "pdf/page.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>

#include "pdf/fonts.h"

namespace venquil::pdf {

QFont FontSet::font(const TextStyle& style) const {
  QFont f = style.face == Face::Bold ? bold : style.face == Face::Italic ? italic : regular;
  f.setPointSizeF(style.size);
  return f;
}

void translate(Op& op, QPointF by) {
  std::visit(
      [&by](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, TextRun>)
          o.origin += by;
        else if constexpr (std::is_same_v<T, Rule>)
          o.line.translate(by);
        else
          o.rect.translate(by);
      },
      op);
}

namespace {

// Text is shaped on a 72-dot-per-inch device, where a font's pixel size is
// its point size, so the advances are the ones the layout measured, in page
// points; the glyphs are then drawn where that shaping put them, and only
// the painter's scale takes them to the device. No device shapes the text
// again at its own resolution: on a printer that meant a font shrunk to
// size x 72 / dpi for the painter to scale back up, whose advances the font
// engine is free to round, and every glyph moved. A printer, the preview
// and the PDF writer thus place each glyph at the same point.
class Painter {
 public:
  Painter(QPainter& painter, const FontSet& fonts) : p_(painter), fonts_(fonts), device_(1, 1, QImage::Format_ARGB32) {
    device_.setDotsPerMeterX(2835);
    device_.setDotsPerMeterY(2835);
  }

  void operator()(const TextRun& t) {
    QTextLayout layout(printableText(t.text), font(t.style), &device_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return;
    line.setLineWidth(1e6);  // a run is one line, however long
    layout.endLayout();
    p_.setPen(t.style.color);
    // The runs are placed from the line's top; the run's origin is its
    // baseline.
    const QPointF top = t.origin - QPointF(0, line.ascent());
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun& run : runs)
      p_.drawGlyphRun(top, run);
  }
  void operator()(const Rule& r) {
    p_.setPen(QPen(r.color, r.width, Qt::SolidLine, Qt::SquareCap));
    p_.drawLine(r.line);
  }
  void operator()(const Fill& f) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(f.color);
    if (f.radius > 0)
      p_.drawRoundedRect(f.rect, f.radius, f.radius);
    else
      p_.drawRect(f.rect);
    p_.setBrush(Qt::NoBrush);
  }
  void operator()(const Picture& pic) { p_.drawImage(pic.rect, pic.image); }

 private:
  const QFont& font(const TextStyle& style) {
    const auto key = qMakePair(int(style.face), qRound(style.size * 100));
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.insert(key, fonts_.font(style));
    return *it;
  }

  QPainter& p_;
  const FontSet& fonts_;
  QImage device_;
  QHash<QPair<int, int>, QFont> cache_;
};

}  // namespace

void paintDocument(const Document& document, const FontSet& fonts, QPagedPaintDevice& device) {
  QPainter painter;
  if (!painter.begin(&device)) throw PdfError("The printer or PDF writer could not start painting.");
  const qreal natural = device.logicalDpiY() / 72.0;
  const QSizeF page = document.setup.size;
  // A point of slack: a device's A4 is whole points (595 by 842) in whole
  // device units, a little narrower than the page, and shrinking the whole
  // page for that would move every printed word away from the PDF's.
  const qreal fit = std::min((device.width() + natural) / page.width(), (device.height() + natural) / page.height());
  const qreal scale = std::min(natural, fit);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter paint(painter, fonts);
  bool first = true;
  for (const Page& p : document.pages) {
    if (!first && !device.newPage()) throw PdfError("The printer or PDF writer could not start a new page.");
    first = false;
    painter.resetTransform();
    painter.scale(scale, scale);
    for (const Op& op : p.ops)
      std::visit(paint, op);
  }
  if (!painter.end()) throw PdfError("The printer or PDF writer could not finish the document.");
}

QByteArray writePdf(const Document& document, const FontSet& fonts, const QString& title) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // One device unit per point, so what was measured is what is drawn.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Venquil Accounts"));
    paintDocument(document, fonts, writer);
  }
  return bytes;
}

}  // namespace venquil::pdf
