/*
 * Turns a report's typed cells into text in two ways: displayText for people, csvText for other
 * programs. Both take their amounts from decimalText, so the digits agree and only the symbol
 * differs. toCsv sends the header and then each row through appendField into one string, and
 * encodes it as UTF-8 at the end.
 */
#include "reports/report.h"

#include <QLocale>

namespace venquil::reports {

QString decimalText(Cents cents) {
  // Unsigned arithmetic: the magnitude of the most negative value has no
  // signed form.
  const bool negative = cents < 0;
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  QString text = QString::number(magnitude / 100) + u'.';
  const auto fraction = magnitude % 100;
  // The remainder is a bare number, so 1205 cents leaves 5 and needs the zero to read "12.05" and
  // not "12.5".
  if (fraction < 10) text += u'0';
  text += QString::number(fraction);
  return negative ? u'-' + text : text;
}

QString moneyText(const Money& money) { return money.symbol + decimalText(money.cents); }

QString displayText(const Cell& cell) {
  if (const auto* text = std::get_if<QString>(&cell)) return *text;
  if (const auto* money = std::get_if<Money>(&cell)) return moneyText(*money);
  if (const auto* day = std::get_if<QDate>(&cell)) return QLocale::c().toString(*day, QStringLiteral("d MMM yyyy"));
  if (const auto* count = std::get_if<Count>(&cell)) return QString::number(count->value);
  // Reached only by an empty cell, which shows as an empty text.
  return {};
}

QString csvText(const Cell& cell) {
  if (const auto* text = std::get_if<QString>(&cell)) return *text;
  if (const auto* money = std::get_if<Money>(&cell)) return decimalText(money->cents);
  if (const auto* day = std::get_if<QDate>(&cell)) return day->toString(Qt::ISODate);
  if (const auto* count = std::get_if<Count>(&cell)) return QString::number(count->value);
  return {};
}

namespace {

// Appends one field to the line being built. Inside a quoted field each quote is doubled, so 5"
// pipe is written as "5"" pipe".
void appendField(QString& out, const QString& field) {
  const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') || field.contains(u'\r');
  if (!quote) {
    out += field;
    return;
  }
  out += u'"';
  for (const QChar c : field) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
}

}  // namespace

QByteArray toCsv(const Report& report) {
  QString out;
  // A guess of 48 characters a row, plus the header, to spare reallocations; longer rows still fit
  // because the string grows.
  out.reserve((report.rows.size() + 1) * 48);
  const auto columns = report.columns.size();
  for (qsizetype i = 0; i < columns; ++i) {
    if (i > 0) out += u',';
    appendField(out, report.columns[i].header);
  }
  out += QLatin1String("\r\n");
  for (const Row& row : report.rows) {
    // Every record has the header's number of fields, as the format asks.
    for (qsizetype i = 0; i < columns; ++i) {
      if (i > 0) out += u',';
      // A row with fewer cells than columns, such as a heading, still gets its commas with nothing
      // between them. Cells beyond the last column are left out.
      if (i < row.cells.size()) appendField(out, csvText(row.cells[i]));
    }
    out += QLatin1String("\r\n");
  }
  return out.toUtf8();
}

}  // namespace venquil::reports
