#include "pdf/page.h"

#include <QBuffer>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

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

class Painter {
 public:
  Painter(QPainter& painter, const FontSet& fonts, qreal deviceDpi) : p_(painter), fonts_(fonts), dpi_(deviceDpi) {}

  void operator()(const TextRun& t) {
    p_.setFont(font(t.style));
    p_.setPen(t.style.color);
    p_.drawText(t.origin, t.text);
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
  // Fonts resolve their point size against the device's resolution, which
  // the painter's scale then multiplies again: ask for the size that comes
  // out at `size` page points.
  const QFont& font(const TextStyle& style) {
    const auto key = qMakePair(int(style.face), qRound(style.size * 100));
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      QFont f = fonts_.font(style);
      f.setPointSizeF(style.size * 72.0 / dpi_);
      it = cache_.insert(key, f);
    }
    return *it;
  }

  QPainter& p_;
  const FontSet& fonts_;
  qreal dpi_;
  QHash<QPair<int, int>, QFont> cache_;
};

}  // namespace

void paintDocument(const Document& document, const FontSet& fonts, QPagedPaintDevice& device) {
  QPainter painter;
  if (!painter.begin(&device)) throw PdfError("The printer or PDF writer could not start painting.");
  const qreal dpi = device.logicalDpiY();
  const qreal natural = dpi / 72.0;
  const QSizeF page = document.setup.size;
  // One device unit of slack: the device's size is whole units.
  const qreal fit = std::min((device.width() + 1) / page.width(), (device.height() + 1) / page.height());
  const qreal scale = std::min(natural, fit);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter paint(painter, fonts, dpi);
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
