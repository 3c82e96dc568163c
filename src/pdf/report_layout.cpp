/*
 * Turns a finished report into pages. The heading, table, check and notes are placed down one flow
 * in that order, and all of them are measured through one TextMeasure built on the caller's fonts.
 * The report carries meaning, such as row styles and whether its check holds, and the fonts and
 * colours for it are chosen here. Page numbers and running heads are added after the flow is
 * finished, since the page count is not known before.
 */
#include "pdf/report_layout.h"

#include "pdf/layout.h"

namespace venquil::pdf {
namespace {

const QColor kGrey(0x61, 0x61, 0x61);
const QColor kRed(0xC6, 0x28, 0x28);
const TextStyle kCompany{16, Face::Bold, Qt::black};
const TextStyle kTitle{14, Face::Bold, QColor(0x15, 0x65, 0xC0)};
const TextStyle kSubtitle{10, Face::Regular, kGrey};
const TextStyle kBody{9, Face::Regular, Qt::black};
const TextStyle kBold{9, Face::Bold, Qt::black};
const TextStyle kFlagged{9, Face::Regular, kRed};
const TextStyle kCheck{10, Face::Bold, Qt::black};
const TextStyle kCheckFailed{10, Face::Bold, kRed};
const TextStyle kNote{9, Face::Italic, kGrey};
const TextStyle kFoot{8, Face::Regular, kGrey};

// Amounts and counts go to the right so their digits line up down the column; text and dates stay
// on the left.
Qt::Alignment alignOf(reports::ColumnKind kind) {
  return kind == reports::ColumnKind::amount || kind == reports::ColumnKind::count ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace

Document layoutReport(const reports::Report& report, const ReportHeading& heading, const FontSet& fonts) {
  TextMeasure measure(fonts);
  Flow flow;
  const qreal width = flow.contentWidth();
  flow.newPage();

  Stack head(measure, width);
  // A null logo leaves out the picture together with its gap, so the company name then starts the
  // stack.
  if (!heading.logo.isNull()) {
    head.picture(heading.logo, {56, 56});
    head.space(6);
  }
  if (!heading.companyName.isEmpty()) head.text(heading.companyName, kCompany);
  head.space(4);
  head.text(report.title, kTitle);
  head.text(report.subtitle, kSubtitle);
  flow.place(head.take(), "The report's heading");
  flow.gap(14);

  std::vector<TableColumn> columns;
  for (const reports::Column& column : report.columns)
    columns.push_back({column.header, column.weight, alignOf(column.kind)});
  TableStyle style;
  style.header = {9, Face::Bold, Qt::white};
  style.body = kBody;
  style.padding = 4;
  Table table(flow, measure, columns, style);
  const QColor band(0xE3, 0xEB, 0xF6);
  const QColor flaggedFill(0xFD, 0xEC, 0xEA);
  QStringList texts;
  for (const reports::Row& row : report.rows) {
    texts.clear();
    for (const reports::Cell& cell : row.cells)
      texts.append(reports::displayText(cell));
    // A heading and a subtotal look the same; a total and a flagged row also get a fill behind
    // them.
    switch (row.style) {
      case reports::RowStyle::line:
        table.addRow(texts);
        break;
      case reports::RowStyle::heading:
      case reports::RowStyle::subtotal:
        table.addRow(texts, kBold);
        break;
      case reports::RowStyle::total:
        table.addRow(texts, kBold, band);
        break;
      case reports::RowStyle::flagged:
        table.addRow(texts, kFlagged, flaggedFill);
        break;
    }
  }
  table.finish();

  // A report may leave its check empty, as sales in a single currency do; the gap is then left out
  // as well.
  if (!report.check.isEmpty()) {
    flow.gap(10);
    Stack check(measure, width);
    check.text(report.check, report.checkHolds ? kCheck : kCheckFailed);
    flow.place(check.take(), "The report's check");
  }
  if (!report.notes.isEmpty()) flow.gap(8);
  for (const QString& note : report.notes) {
    // A note may be long (every unreadable record is named): line by line,
    // so it flows on to the next page instead of failing to fit.
    for (const QString& line : measure.wrap(kNote, note, width)) {
      Stack one(measure, width);
      one.text(line, kNote);
      flow.place(one.take(), "A line of the notes");
    }
    flow.gap(3);
  }

  Document document = flow.finish();
  // The foot of every page, and from the second page on a line at the top
  // saying whose report this is.
  const QString pages = QString::number(document.pages.size());
  const QString running = heading.companyName.isEmpty() ? report.title + QStringLiteral(" - ") + report.subtitle
                                                        : heading.companyName + QStringLiteral(" - ") + report.title +
                                                              QStringLiteral(" - ") + report.subtitle;
  const QSizeF size = document.setup.size;
  const qreal margin = document.setup.margin;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const QString foot = QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages);
    // Measured in the style it is drawn in, or it would be off centre: a foot 60 points wide
    // starts at (595.28 - 60) / 2 = 267.64. Its baseline, 841.89 - 16 = 825.89, lies in the bottom
    // margin.
    const qreal footWidth = measure.width(kFoot, foot);
    document.pages[i].ops.emplace_back(
        TextRun{{(size.width() - footWidth) / 2, size.height() - margin / 2}, foot, kFoot});
    // The baseline is at 32 / 2 + 4 = 20 points, above the content, which starts at 32. The first
    // page already has the full heading.
    if (i > 0) document.pages[i].ops.emplace_back(TextRun{{margin, margin / 2 + 4}, running, kFoot});
  }
  return document;
}

}  // namespace venquil::pdf
