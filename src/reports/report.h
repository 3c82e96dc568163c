// A report as one table of typed cells, made once by the engine and then
// shown on screen, written as CSV and laid out as PDF from the same value,
// so the three always carry the same figures.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <variant>

namespace venquil::reports {

using Cents = std::int64_t;

struct Money {
  Cents cents = 0;
  QString symbol;
  bool operator==(const Money&) const = default;
};
struct Count {
  qint64 value = 0;
  bool operator==(const Count&) const = default;
};
// Empty, a text, an amount, a day or a number of things.
using Cell = std::variant<std::monostate, QString, Money, QDate, Count>;

enum class ColumnKind { text, date, amount, count };
struct Column {
  QString header;
  ColumnKind kind = ColumnKind::text;
  qreal weight = 1;  // its share of the width on screen and on paper
  bool operator==(const Column&) const = default;
};

enum class RowStyle {
  line,
  heading,   // a section's name: "Revenue", "USD"
  subtotal,  // a section's total
  total,     // the report's bottom line
  flagged,   // bad data: an unknown account, an entry that does not balance
};
struct Row {
  RowStyle style = RowStyle::line;
  QList<Cell> cells;
  bool operator==(const Row&) const = default;
};

struct Report {
  QString title;     // "Trial Balance"
  QString subtitle;  // "As of 31 Mar 2026", "1 Jan 2026 - 31 Mar 2026"
  QList<Column> columns;
  QList<Row> rows;
  // What the report asserts of itself ("Debits equal credits."), and
  // whether it holds.
  QString check;
  bool checkHolds = true;
  // Bad data in the books the report read, one sentence each.
  QStringList notes;
  bool operator==(const Report&) const = default;
};

// "1234.50", "-0.05": a point, two decimals, no grouping.
QString decimalText(Cents cents);
// The symbol, then the decimal: "$1234.50", "$-0.05", as amounts show
// everywhere else in the program.
QString moneyText(const Money& money);
// What a cell shows on screen and on paper; dates as "5 Mar 2026".
QString displayText(const Cell& cell);
// What a cell holds in CSV: plain decimals, ISO dates.
QString csvText(const Cell& cell);

// RFC 4180: one header row, CRLF line ends, a field quoted when it holds a
// comma, a quote or a line break; UTF-8 without a byte-order mark.
QByteArray toCsv(const Report& report);

}  // namespace venquil::reports
