/*
 * Checks how payments and the due date turn an invoice into a status and an amount due, and which
 * new payments are refused. paidCentsOf sums the payments in cents, and invoiceBalance sets that
 * sum against the total of the invoice's lines for a given day. The day is passed in, so the
 * results do not hang on the clock. paymentRefusal starts from a finished balance, which its cases
 * fill in by hand.
 */
#include "models/invoice_balance.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace venquil {
namespace {

// An invoice of one line whose editor total is `total`, due on `due`.
Invoice invoiceOf(double total, std::optional<QString> due) {
  // One line of quantity 1 without tax makes the sum of the lines equal to total.
  return Invoice({.id = QStringLiteral("inv1"),
                  .companyId = QStringLiteral("c1"),
                  .customerName = QStringLiteral("Acme"),
                  .amount = total,
                  .date = QStringLiteral("2026-01-01T00:00:00.000"),
                  .dueDate = std::move(due),
                  .items = {InvoiceItem({.name = QStringLiteral("Work"), .qty = 1, .rate = total})}});
}

// Ids follow the position, p0, p1 and so on, as the size is read before the payment is appended.
// The other fields keep their defaults, since only the amounts matter to the sum.
QList<Payment> paymentsOf(std::initializer_list<double> amounts) {
  QList<Payment> payments;
  for (double amount : amounts)
    payments.append(Payment({.id = QStringLiteral("p%1").arg(payments.size()), .amount = amount}));
  return payments;
}

TEST(InvoiceBalance, StatusAndAmountDueFollowPaymentsAndTheDueDay) {
  const QDate today(2026, 3, 10);
  struct Case {
    const char* what;
    double total;
    std::optional<QString> due;
    // Refers to an array and does not hold one. Filled in braces directly inside cases, that array
    // lives as long as cases does; a Case copied elsewhere would not take it along.
    std::initializer_list<double> payments;
    InvoiceStatus status;
    std::int64_t dueCents;
  };
  // The cases fix which status wins. Paid beats overdue, however old the due date, and overdue
  // beats partly paid: 99.99 of 100 leaves 1 cent, still overdue. Only the day counts, so 23:59:59
  // today is not late. Payments of 30 and 20.5 leave 10000 - 5050 = 4950 cents, and paying 150 on
  // 100 leaves 0, not -5000.
  const Case cases[] = {
      {"nothing paid, no due date", 100, std::nullopt, {}, InvoiceStatus::unpaid, 10000},
      {"nothing paid, due today", 100, QStringLiteral("2026-03-10T00:00:00.000"), {}, InvoiceStatus::unpaid, 10000},
      {"due late today", 100, QStringLiteral("2026-03-10T23:59:59.000"), {}, InvoiceStatus::unpaid, 10000},
      {"nothing paid, due yesterday",
       100,
       QStringLiteral("2026-03-09T23:59:59.000"),
       {},
       InvoiceStatus::overdue,
       10000},
      {"due tomorrow", 100, QStringLiteral("2026-03-11"), {}, InvoiceStatus::unpaid, 10000},
      // 23:30 UTC on the 9th is 18:30 on the 9th in New York: yesterday there.
      {"due yesterday written in UTC", 100, QStringLiteral("2026-03-09T23:30:00Z"), {}, InvoiceStatus::overdue, 10000},
      {"a due date that does not read", 100, QStringLiteral("soon"), {}, InvoiceStatus::unpaid, 10000},
      {"partly paid", 100, QStringLiteral("2026-03-10"), {30, 20.5}, InvoiceStatus::partlyPaid, 4950},
      {"partly paid past due", 100, QStringLiteral("2026-02-01"), {99.99}, InvoiceStatus::overdue, 1},
      {"paid in two parts", 100, std::nullopt, {60, 40}, InvoiceStatus::paid, 0},
      {"paid, long past due", 100, QStringLiteral("2025-01-01"), {100}, InvoiceStatus::paid, 0},
      // 0.1 + 0.2 is not 0.3 in doubles; in cents it is.
      {"tenths that do not add up as doubles", 0.3, std::nullopt, {0.1, 0.2}, InvoiceStatus::paid, 0},
      {"more paid than the total", 100, std::nullopt, {150}, InvoiceStatus::paid, 0},
      {"an empty invoice owes nothing", 0, QStringLiteral("2020-01-01"), {}, InvoiceStatus::paid, 0},
  };
  for (const Case& c : cases) {
    const InvoiceBalance balance =
        invoiceBalance(invoiceOf(c.total, c.due), paidCentsOf(paymentsOf(c.payments)), today);
    EXPECT_EQ(balance.status, c.status) << c.what;
    EXPECT_EQ(balance.dueCents(), c.dueCents) << c.what;
  }
}

TEST(InvoiceBalance, TheTotalIsTheEditorsSumRoundedOnce) {
  // Three lines of 33.335 with 10% tax: 110.0055 in all, 110.01 once
  // rounded, whatever the stored amount says.
  Invoice::Fields f = invoiceOf(0, std::nullopt).fields();
  // Drops the helper's single line, so that only the three added below count.
  f.items = {};
  for (int i = 0; i < 3; ++i)
    f.items.append(InvoiceItem({.name = QStringLiteral("L"), .qty = 1, .rate = 33.335, .taxRate = 10}));
  f.amount = 1;  // the stored amount is not what is owed
  // Rounding each price before tax would give 3 x 33.34 x 1.1 = 110.022, and so 11002.
  EXPECT_EQ(invoiceTotalCentsOf(Invoice(f)), 11001);
}

TEST(InvoiceBalance, PaymentsThatCannotBeRecordedAreRefusedWithTheReason) {
  // Leaves 10000 - 2500 = 7500 cents due, the limit the cases below test from both sides.
  const InvoiceBalance open{.totalCents = 10000, .paidCents = 2500, .status = InvoiceStatus::partlyPaid};
  const InvoiceBalance paid{.totalCents = 10000, .paidCents = 10000, .status = InvoiceStatus::paid};
  struct Case {
    InvoiceBalance balance;
    double amount;
    // Nothing here means the payment is accepted.
    std::optional<QString> refusal;
  };
  const QString notPositive = QStringLiteral("Enter a payment amount greater than zero.");
  // The amount is judged after rounding to cents: 74.999 becomes 7500 and just fits, 75.01 is 7501
  // and is one cent too much, 0.004 becomes 0 and counts as nothing. NaN and infinity get the same
  // answer as zero. A paid invoice has its own message, not one about 0.00 still due.
  const Case cases[] = {
      {open, 75, std::nullopt},
      {open, 0.01, std::nullopt},
      {open, 74.999, std::nullopt},  // 75.00 in cents
      {open, 75.01,
       QStringLiteral("The payment of \u20ac75.01 is more than the \u20ac75.00 still due on this invoice.")},
      {open, 0, notPositive},
      {open, 0.004, notPositive},  // no whole cent
      {open, -5, notPositive},
      {open, std::numeric_limits<double>::quiet_NaN(), notPositive},
      {open, std::numeric_limits<double>::infinity(), notPositive},
      {paid, 1, QStringLiteral("This invoice is already paid in full.")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paymentRefusal(c.balance, c.amount, QStringLiteral("\u20ac")), c.refusal) << c.amount;
}

}  // namespace
}  // namespace venquil
