#pragma once
// What is still owed on an invoice and the status shown for it. Money is
// compared in whole cents: the invoice's total as its editor shows it,
// rounded once, less each payment rounded once, so a figure never drifts
// by a fraction of a cent however many payments there are.
#include <QDate>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "models/invoice.h"
#include "models/payment.h"

namespace venquil {

enum class InvoiceStatus { unpaid, partlyPaid, paid, overdue };

// "Unpaid", "Partly paid", "Paid", "Overdue".
QString invoiceStatusText(InvoiceStatus status);
QList<InvoiceStatus> allInvoiceStatuses();

// The total the invoice editor computes and shows, in cents.
std::int64_t invoiceTotalCentsOf(const Invoice& invoice);

struct InvoiceBalance {
  std::int64_t totalCents = 0;
  std::int64_t paidCents = 0;
  InvoiceStatus status = InvoiceStatus::unpaid;
  // Never below zero: payments beyond the total (from a backup, or made by
  // another program) leave nothing due rather than a debt the other way.
  [[nodiscard]] std::int64_t dueCents() const { return totalCents > paidCents ? totalCents - paidCents : 0; }
  bool operator==(const InvoiceBalance&) const = default;
};

// `paidCents` is the sum of the invoice's payments (paidCentsOf). An
// invoice with nothing left due is paid; one not paid whose due date is
// before `today` (the local day) is overdue; the due day itself is not.
// A due date that does not read counts as none.
InvoiceBalance invoiceBalance(const Invoice& invoice, std::int64_t paidCents, QDate today);

// The local calendar day of the program's clock: what "today" is for the
// overdue test.
QDate localToday();

// Each payment rounded to cents, then added.
std::int64_t paidCentsOf(const QList<Payment>& payments);

// Why a payment of `amount` cannot be recorded against an invoice in this
// state, worded for the user; none when it can. `symbol` is the invoice's
// currency symbol.
std::optional<QString> paymentRefusal(const InvoiceBalance& balance, double amount, const QString& symbol);

}  // namespace venquil
