// A small flowing layout over QPainter: text measured and broken into
// lines, vertical stacks of text and pictures, blocks that flow onto new
// pages, and tables whose header row repeats on every page they reach.
#pragma once

#include "pdf/fonts.h"
#include "pdf/page.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QStringList>
#include <vector>

namespace venquil::pdf {

// Measures in page points, whatever the screen's resolution.
class TextMeasure {
 public:
  explicit TextMeasure(const FontSet& fonts);

  [[nodiscard]] const FontSet& fonts() const { return fonts_; }
  const QFontMetricsF& metrics(const TextStyle& style);
  // Of the text as it prints (printableText).
  qreal width(const TextStyle& style, const QString& text) {
    return metrics(style).horizontalAdvance(printableText(text));
  }
  qreal lineHeight(const TextStyle& style) { return metrics(style).height(); }
  qreal ascent(const TextStyle& style) { return metrics(style).ascent(); }
  // The lines of `text` no wider than `width`, as it prints (printableText):
  // its own line breaks are kept, words longer than the width are cut, and
  // an empty text is one empty line.
  QStringList wrap(const TextStyle& style, const QString& text, qreal width);

 private:
  FontSet fonts_;
  QImage device_;
  QHash<QPair<int, int>, QFontMetricsF> metrics_;
};

// Operations placed relative to the block's top left corner.
struct Block {
  qreal width = 0;
  qreal height = 0;
  std::vector<Op> ops;
  // Puts `other`'s operations at `at` in this block.
  void add(const Block& other, QPointF at);
};

// Fills a block from the top down within a fixed width.
class Stack {
 public:
  Stack(TextMeasure& measure, qreal width, Qt::Alignment align = Qt::AlignLeft) : measure_(measure), align_(align) {
    block_.width = width;
  }
  void text(const QString& text, const TextStyle& style);
  void space(qreal height) { block_.height += height; }
  // The picture fitted into a box of `box` points, whole and centred.
  void picture(const QImage& image, QSizeF box);
  void block(const Block& block);
  [[nodiscard]] qreal height() const { return block_.height; }
  Block take() { return std::move(block_); }

 private:
  qreal x(qreal itemWidth) const;
  TextMeasure& measure_;
  Qt::Alignment align_;
  Block block_;
};

// Places blocks down the content area of one page after another.
class Flow {
 public:
  explicit Flow(PageSetup setup = {});

  void newPage();
  // No space at the top of a page: a gap there would only push content down.
  void gap(qreal height);
  [[nodiscard]] qreal remaining() const { return bottom() - y_; }
  [[nodiscard]] bool atPageTop() const { return y_ <= setup_.contentRect().top(); }
  [[nodiscard]] qreal contentWidth() const { return setup_.contentRect().width(); }
  [[nodiscard]] qreal contentHeight() const { return setup_.contentRect().height(); }
  // Starts a new page first unless the block fits or the page is empty. A
  // block taller than a whole page would lose its foot, so it is refused:
  // throws PdfError naming `part` ("The invoice header does not fit on a
  // page.").
  void place(const Block& block, const char* part = "A part of the document");
  Document finish();

 private:
  [[nodiscard]] qreal bottom() const { return setup_.contentRect().bottom(); }
  PageSetup setup_;
  std::vector<Page> pages_;
  qreal y_ = 0;
};

struct TableColumn {
  QString header;
  qreal weight = 1;
  Qt::Alignment align = Qt::AlignLeft;
};

struct TableStyle {
  TextStyle header{10, Face::Bold, Qt::white};
  TextStyle body{10, Face::Regular, Qt::black};
  QColor headerFill{0x0D, 0x47, 0xA1};
  QColor grid{0xBD, 0xBD, 0xBD};
  qreal padding = 5;
};

// Streams rows into a flow. The header row goes with the first row and is
// repeated at the top of every page the table continues on; a row taller
// than a page is broken between its text lines so it can still be printed.
class Table {
 public:
  Table(Flow& flow, TextMeasure& measure, const std::vector<TableColumn>& columns, TableStyle style = {});
  // One text per column; "\n" starts a new line within a cell.
  void addRow(const QStringList& cells);
  // The same in a style of its own (a heading or a total), on a fill when
  // the colour is valid.
  void addRow(const QStringList& cells, const TextStyle& style, const QColor& fill = QColor());
  // A table without rows still shows its header.
  void finish();

 private:
  struct Cell {
    QStringList lines;
    Qt::Alignment align;
  };
  // Lines [from, from + count) of every cell as one row of the grid.
  Block rowBlock(const std::vector<Cell>& cells, const TextStyle& style, qsizetype from, qsizetype count, bool centred,
                 const QColor& fill) const;
  std::vector<Cell> cells(const QStringList& texts, const TextStyle& style) const;

  Flow& flow_;
  TextMeasure& measure_;
  TableStyle style_;
  std::vector<qreal> x_;  // left edge of each column, then the right edge
  std::vector<Qt::Alignment> align_;
  Block header_;
  bool started_ = false;
};

}  // namespace venquil::pdf
