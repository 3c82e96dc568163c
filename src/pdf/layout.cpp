/*
 * Turns text, pictures and table rows into drawing operations at fixed places on pages.
 * TextMeasure supplies line breaks and metrics, Stack and Table use them to build Blocks with
 * coordinates of their own, and Flow::place shifts each block to the current position on the last
 * page. Flow alone holds the pages and the vertical position, so a Table must finish its rows
 * before other content is placed after it. Flow::finish hands the pages over at the end.
 */
#include "pdf/layout.h"

#include <QTextLayout>
#include <cmath>
#include <string>

namespace venquil::pdf {
namespace {

// Room for rounding: a block that fits to a millionth of a point fits.
constexpr qreal kSlack = 1e-6;

}  // namespace

// The one-pixel image only lends its resolution to the font metrics. 72 dots per inch is 72 /
// 0.0254, about 2834.6 dots per metre, hence 2835.
TextMeasure::TextMeasure(const FontSet& fonts) : fonts_(fonts), device_(1, 1, QImage::Format_ARGB32) {
  // 72 dots per inch: a font's point size is then its size in device units.
  device_.setDotsPerMeterX(2835);
  device_.setDotsPerMeterY(2835);
}

// Caches by face and by size in hundredths of a point, so 10 becomes 1000; colour is left out
// because it does not affect measuring. Use the returned reference before the next call, as
// inserting another entry may move it.
const QFontMetricsF& TextMeasure::metrics(const TextStyle& style) {
  const auto key = qMakePair(int(style.face), qRound(style.size * 100));
  auto it = metrics_.find(key);
  if (it == metrics_.end()) it = metrics_.insert(key, QFontMetricsF(fonts_.font(style), &device_));
  return *it;
}

QStringList TextMeasure::wrap(const TextStyle& style, const QString& text, qreal width) {
  QStringList lines;
  const QFontMetricsF& fm = metrics(style);
  const QStringList paragraphs = printableText(text).split(u'\n');
  for (const QString& paragraph : paragraphs) {
    // Paragraphs that fit skip the text layout and keep their trailing spaces. Empty ones take
    // this path too, so blank lines survive.
    if (fm.horizontalAdvance(paragraph) <= width) {
      lines.append(paragraph);
      continue;
    }
    QTextLayout layout(paragraph, fonts_.font(style), &device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      QString part = paragraph.mid(line.textStart(), line.textLength());
      // A broken line can end in the space it was broken at; left in, it would push right-aligned
      // text away from its edge.
      while (!part.isEmpty() && part.back().isSpace())
        part.chop(1);
      lines.append(part);
    }
    layout.endLayout();
  }
  return lines;
}

// Each operation is copied before it is shifted, so `other` stays unchanged and can be added
// again. The width and height of this block are left to the caller.
void Block::add(const Block& other, QPointF at) {
  ops.reserve(ops.size() + other.ops.size());
  for (Op op : other.ops) {
    translate(op, at);
    ops.push_back(std::move(op));
  }
}

// In a block 200 wide, an item 50 wide starts at 150 when aligned right and at 75 when centred.
qreal Stack::x(qreal itemWidth) const {
  if (align_ & Qt::AlignRight) return block_.width - itemWidth;
  if (align_ & Qt::AlignHCenter) return (block_.width - itemWidth) / 2;
  return 0;
}

void Stack::text(const QString& text, const TextStyle& style) {
  const qreal lineHeight = measure_.lineHeight(style);
  const qreal ascent = measure_.ascent(style);
  const QStringList lines = measure_.wrap(style, text, block_.width);
  for (const QString& line : lines) {
    // An empty line draws nothing but still takes up its height.
    if (!line.isEmpty())
      block_.ops.emplace_back(TextRun{{x(measure_.width(style, line)), block_.height + ascent}, line, style});
    block_.height += lineHeight;
  }
}

// A 200 x 100 image in an 80 x 80 box becomes 80 x 40 and sits 20 points down. The full box height
// is used up whatever the image's shape, so what follows starts at the same place.
void Stack::picture(const QImage& image, QSizeF box) {
  const QSizeF fitted = QSizeF(image.size()).scaled(box, Qt::KeepAspectRatio);
  const QPointF inBox((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2);
  block_.ops.emplace_back(Picture{QRectF(QPointF(x(box.width()), block_.height) + inBox, fitted), image});
  block_.height += box.height();
}

void Stack::block(const Block& block) {
  block_.add(block, {x(block.width), block_.height});
  block_.height += block.height;
}

Flow::Flow(PageSetup setup) : setup_(setup) {}

void Flow::newPage() {
  pages_.emplace_back();
  y_ = setup_.contentRect().top();
}

// The position may pass the foot of the page here; remaining() then turns negative and the next
// block with any height opens a new page.
void Flow::gap(qreal height) {
  if (pages_.empty() || atPageTop()) return;
  y_ += height;
}

void Flow::place(const Block& block, const char* part) {
  if (block.height > contentHeight() + kSlack) throw PdfError(std::string(part) + " does not fit on a page.");
  // The atPageTop test prevents a blank page: on a fresh page there is nothing to gain by moving
  // on.
  if (pages_.empty() || (block.height > remaining() + kSlack && !atPageTop())) newPage();
  // Works on a shifted copy, which lets a caller place the same block repeatedly, as Table does
  // with its header.
  Block placed;
  placed.add(block, {setup_.contentRect().left(), y_});
  auto& ops = pages_.back().ops;
  ops.insert(ops.end(), std::make_move_iterator(placed.ops.begin()), std::make_move_iterator(placed.ops.end()));
  y_ += block.height;
}

Document Flow::finish() {
  Document document{setup_, std::move(pages_)};
  // Clearing leaves the flow without pages, so a later place() opens a new one and resets the
  // position.
  pages_.clear();
  return document;
}

// Turns weights into column edges: weights 1, 4, 1.5, 2 and 2 on a width of 525 give 0, 50, 250,
// 325, 425 and 525. The weights must add up to more than zero.
Table::Table(Flow& flow, TextMeasure& measure, const std::vector<TableColumn>& columns, TableStyle style)
    : flow_(flow), measure_(measure), style_(style) {
  qreal total = 0;
  for (const TableColumn& c : columns)
    total += c.weight;
  const qreal width = flow_.contentWidth();
  qreal x = 0;
  x_.push_back(0);
  QStringList headers;
  for (const TableColumn& c : columns) {
    x += width * c.weight / total;
    x_.push_back(x);
    align_.push_back(c.align);
    headers.append(c.header);
  }
  // Replaces the summed value, so rounding in the additions cannot shift the right edge off the
  // content width.
  x_.back() = width;
  // cells() reads x_ and align_, so both must be filled before the header is built.
  const auto headerCells = cells(headers, style_.header);
  qsizetype lines = 0;
  for (const Cell& c : headerCells)
    lines = std::max(lines, c.lines.size());
  header_ = rowBlock(headerCells, style_.header, 0, lines, true, style_.headerFill);
}

// Goes by the table's columns: missing texts become empty cells and surplus ones are ignored.
std::vector<Table::Cell> Table::cells(const QStringList& texts, const TextStyle& style) const {
  std::vector<Cell> out;
  out.reserve(align_.size());
  for (size_t i = 0; i < align_.size(); ++i) {
    const qreal inner = x_[i + 1] - x_[i] - 2 * style_.padding;
    const QString text = qsizetype(i) < texts.size() ? texts[qsizetype(i)] : QString();
    out.push_back({measure_.wrap(style, text, inner), align_[i]});
  }
  return out;
}

Block Table::rowBlock(const std::vector<Cell>& cells, const TextStyle& style, qsizetype from, qsizetype count,
                      bool centred, const QColor& fill) const {
  const qreal lineHeight = measure_.lineHeight(style);
  const qreal ascent = measure_.ascent(style);
  const qreal pad = style_.padding;
  Block b;
  b.width = x_.back();
  b.height = count * lineHeight + 2 * pad;
  // Added first so that the text and grid lie over it when the operations are drawn in order.
  if (fill.isValid()) b.ops.emplace_back(Fill{QRectF(0, 0, b.width, b.height), fill});
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    const qsizetype shown = std::clamp<qsizetype>(cell.lines.size() - from, 0, count);
    // With 3 lines of 12 and padding 5 the row is 46 high, so a centred single line starts at 17.
    const qreal top = centred ? (b.height - shown * lineHeight) / 2 : pad;
    for (qsizetype k = 0; k < shown; ++k) {
      const QString& line = cell.lines[from + k];
      if (line.isEmpty()) continue;
      const qreal left = (cell.align & Qt::AlignRight) ? x_[i + 1] - pad - measure_.width(style, line) : x_[i] + pad;
      b.ops.emplace_back(TextRun{{left, top + k * lineHeight + ascent}, line, style});
    }
  }
  b.ops.emplace_back(Rule{QLineF(0, 0, b.width, 0), style_.grid});
  b.ops.emplace_back(Rule{QLineF(0, b.height, b.width, b.height), style_.grid});
  for (qreal x : x_)
    b.ops.emplace_back(Rule{QLineF(x, 0, x, b.height), style_.grid});
  return b;
}

// Matters only for a table without rows, because the first row has already placed the header.
void Table::finish() {
  if (started_) return;
  flow_.place(header_);
  started_ = true;
}

void Table::addRow(const QStringList& texts) { addRow(texts, style_.body); }

// Places the row whole if it can, otherwise in pieces of as many lines as fit, each further piece
// on a new page under a repeated header.
void Table::addRow(const QStringList& texts, const TextStyle& style, const QColor& fill) {
  const auto row = cells(texts, style);
  qsizetype lines = 1;
  for (const Cell& c : row)
    lines = std::max(lines, c.lines.size());
  const qreal lineHeight = measure_.lineHeight(style);
  const qreal pad = 2 * style_.padding;
  const qreal height = lines * lineHeight + pad;

  const auto restartPage = [this] {
    flow_.newPage();
    flow_.place(header_);
  };
  if (!started_) {
    // The header never stands alone at a page's foot.
    const qreal needed = header_.height + std::min(height, lineHeight + pad);
    if (flow_.remaining() + kSlack < needed && !flow_.atPageTop()) flow_.newPage();
    flow_.place(header_);
    started_ = true;
  } else if (height > flow_.remaining() + kSlack) {
    // A row that fits on a fresh page moves there whole; a taller one starts
    // here if at least one of its lines does.
    const bool fitsFreshPage = height <= flow_.contentHeight() - header_.height + kSlack;
    if (fitsFreshPage || flow_.remaining() + kSlack < lineHeight + pad) restartPage();
  }

  qsizetype from = 0;
  while (true) {
    // With 100 points left, padding 10 in all and lines of 12, floor(90 / 12) gives 7 lines. The
    // slack keeps rounding from losing a line that fits exactly.
    const auto fitting = qsizetype(std::floor((flow_.remaining() - pad + kSlack) / lineHeight));
    const qsizetype left = lines - from;
    if (left <= fitting) {
      // Cells are centred only if the row is unbroken; pieces of a broken row start at the top
      // padding.
      flow_.place(rowBlock(row, style, from, left, from == 0, fill));
      return;
    }
    // Without this check, a line that does not fit even under a fresh header would open new pages
    // forever.
    if (fitting < 1) throw PdfError("A table row does not fit on a page.");
    flow_.place(rowBlock(row, style, from, fitting, false, fill));
    from += fitting;
    restartPage();
  }
}

}  // namespace venquil::pdf
