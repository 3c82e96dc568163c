/*
 * Works out what is still owed on an invoice, picks the status shown for it and words the refusal
 * of a payment that does not fit. The invoice total and each payment become whole cents first,
 * then invoiceBalance takes the paid sum and a day and returns the balance that paymentRefusal
 * judges a new amount against. No state is kept, and the clock is read only in localToday, so
 * callers decide which day the overdue test uses.
 */
#include "models/invoice_balance.h"

#include <cmath>

#include "core/date_time.h"
#include "core/number_text.h"

namespace venquil {
namespace {

// A missing, unreadable or impossible due date gives none, which the overdue test takes as no due
// date.
std::optional<QDate> dueDay(const Invoice& invoice) {
  if (!invoice.dueDate()) return std::nullopt;
  const std::optional<DateTime> parsed = DateTime::parse(*invoice.dueDate());
  if (!parsed) return std::nullopt;
  // A due date written in UTC falls on the user's own calendar day.
  const DateTime local = parsed->isUtc() ? parsed->toLocal() : *parsed;
  const QDate day(local.year(), local.month(), local.day());
  if (!day.isValid()) return std::nullopt;
  return day;
}

QString centsText(std::int64_t cents, const QString& symbol) {
  // The division into a double is for display only; comparisons stay in integer cents.
  return moneyText(static_cast<double>(cents) / 100.0, symbol);
}

}  // namespace

QString invoiceStatusText(InvoiceStatus status) {
  switch (status) {
    case InvoiceStatus::unpaid:
      return QStringLiteral("Unpaid");
    case InvoiceStatus::partlyPaid:
      return QStringLiteral("Partly paid");
    case InvoiceStatus::paid:
      return QStringLiteral("Paid");
    case InvoiceStatus::overdue:
      return QStringLiteral("Overdue");
  }
  return {};
}

QList<InvoiceStatus> allInvoiceStatuses() {
  return {InvoiceStatus::unpaid, InvoiceStatus::partlyPaid, InvoiceStatus::paid, InvoiceStatus::overdue};
}

std::int64_t invoiceTotalCentsOf(const Invoice& invoice) { return toCents(invoiceSums(invoice.items()).total()); }

QDate localToday() {
  const DateTime now = DateTime::now();
  return {now.year(), now.month(), now.day()};
}

std::int64_t paidCentsOf(const QList<Payment>& payments) {
  std::int64_t cents = 0;
  for (const Payment& payment : payments)
    cents += toCents(payment.amount());
  return cents;
}

InvoiceBalance invoiceBalance(const Invoice& invoice, std::int64_t paidCents, QDate today) {
  InvoiceBalance balance{.totalCents = invoiceTotalCentsOf(invoice), .paidCents = paidCents};
  // Tested before the due date, so a settled invoice is not overdue however late it is. A total of
  // zero is paid without any payment.
  if (balance.dueCents() == 0) {
    balance.status = InvoiceStatus::paid;
    return balance;
  }
  const std::optional<QDate> due = dueDay(invoice);
  // An invalid `today` switches the overdue test off. Overdue wins over partly paid: 4000 of 10000
  // cents paid, due on the 10th, is partly paid on the 10th and overdue on the 11th.
  if (due && today.isValid() && *due < today) {
    balance.status = InvoiceStatus::overdue;
  } else {
    balance.status = paidCents > 0 ? InvoiceStatus::partlyPaid : InvoiceStatus::unpaid;
  }
  return balance;
}

std::optional<QString> paymentRefusal(const InvoiceBalance& balance, double amount, const QString& symbol) {
  // The finite test comes first so that NaN and infinity are not converted to cents. An amount
  // that rounds to 0 cents is refused as well.
  if (!std::isfinite(amount) || toCents(amount) <= 0) {
    return QStringLiteral("Enter a payment amount greater than zero.");
  }
  if (balance.dueCents() == 0) return QStringLiteral("This invoice is already paid in full.");
  // Compared in cents, so with 2500 due a payment of 25.00 passes and 25.01 is refused.
  if (toCents(amount) > balance.dueCents()) {
    return QStringLiteral("The payment of %1 is more than the %2 still due on this invoice.")
        .arg(centsText(toCents(amount), symbol), centsText(balance.dueCents(), symbol));
  }
  return std::nullopt;
}

}  // namespace venquil
