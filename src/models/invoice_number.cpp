#include "models/invoice_number.h"

namespace venquil {

QString invoiceDisplayNumber(const Invoice& invoice) {
  if (invoice.number() && !invoice.number()->isEmpty()) return *invoice.number();
  return invoice.id();
}

QString formatInvoiceNumber(const QString& prefix, std::int64_t value) {
  return prefix + QStringLiteral("%1").arg(value, kInvoiceNumberDigits, 10, QLatin1Char('0'));
}

std::optional<std::int64_t> invoiceNumberValue(const QString& number) {
  qsizetype start = number.size();
  while (start > 0 && number[start - 1].isDigit() && number[start - 1].unicode() < 128)
    --start;
  // More digits than any company issues: a number that could not be
  // counted past without overflowing is no number.
  if (start == number.size() || number.size() - start > kMostInvoiceNumberDigits) return std::nullopt;
  bool ok = false;
  const std::int64_t value = QStringView(number).mid(start).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace venquil
