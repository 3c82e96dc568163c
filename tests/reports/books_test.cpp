// The reports of a small company whose figures were worked out by hand, the
// bad data a backup can bring, and the balance sheet of the large company.
#include "reports/books.h"

#include "workspace_generator.h"

#include <gtest/gtest.h>

namespace venquil::reports {
namespace {

// Shared by the account, entry, invoice and payment builders, so the records made here belong to
// one company.
const QString kCompany = QStringLiteral("c1");

Account account(const char* id, const char* code, const char* name, AccountType type) {
  return Account({.id = QString::fromLatin1(id),
                  .code = QString::fromLatin1(code),
                  .name = QString::fromLatin1(name),
                  .type = type,
                  .companyId = kCompany});
}

// A line with a debit and no credit, in cents. The stored account name "as chosen" differs from
// the chart's on purpose: reports that expect "Cash" prove the name is looked up by id while the
// account exists.
JournalLine dr(const char* accountId, Cents cents) {
  return JournalLine(
      {.accountId = QString::fromLatin1(accountId), .accountName = QStringLiteral("as chosen"), .debitCents = cents});
}
// The mirror of dr: the amount goes on the credit side and the debit keeps its default.
JournalLine cr(const char* accountId, Cents cents) {
  return JournalLine(
      {.accountId = QString::fromLatin1(accountId), .accountName = QStringLiteral("as chosen"), .creditCents = cents});
}

// Nothing here checks that debits equal credits, and damagedBooks relies on that to build a
// lopsided entry.
JournalEntry entry(const char* id, DateTime date, const char* description, QList<JournalLine> lines) {
  return JournalEntry({.id = QString::fromLatin1(id),
                       .companyId = kCompany,
                       .date = date,
                       .description = QString::fromLatin1(description),
                       .lines = std::move(lines)});
}

// Six accounts, a seventh asset account that ends on the credit side, and
// entries on the first and last days of 2026's first quarter (one written in
// UTC: 03:59 on 1 April there is 23:59 on 31 March in New York, where the
// tests run).
Books handBooks() {
  Books books;
  books.accounts = {account("cash", "1000", "Cash", AccountType::asset),
                    account("bank", "1100", "Bank", AccountType::asset),
                    account("recv", "1200", "Receivables", AccountType::asset),
                    account("loan", "2000", "Loans", AccountType::liability),
                    account("cap", "3000", "Capital", AccountType::equity),
                    account("sales", "4000", "Sales", AccountType::revenue),
                    account("rent", "5000", "Rent", AccountType::expense)};
  // Each entry balances, so the totals can be worked out by hand. Cash up to 31 March 2026 is
  // 1,000,000 - 20,000 + 300,000 + 120,000 + 10,000 - 25,000 = 1,385,000 cents. The December rent
  // at 23:30 tests the end of a year, and the April sale must stay out of first-quarter figures.
  books.entries = {
      entry("e1", DateTime::local(2025, 6, 10), "Owner's capital", {dr("cash", 1'000'000), cr("cap", 1'000'000)}),
      entry("e2", DateTime::local(2025, 11, 20), "Sale on account", {dr("recv", 50'000), cr("sales", 50'000)}),
      entry("e3", DateTime::local(2025, 12, 31, 23, 30), "December rent", {dr("rent", 20'000), cr("cash", 20'000)}),
      entry("e4", DateTime::local(2026, 1, 1), "Bank loan", {dr("cash", 300'000), cr("loan", 300'000)}),
      entry("e5", DateTime::local(2026, 2, 15), "Cash sale", {dr("cash", 120'000), cr("sales", 120'000)}),
      entry("e6", DateTime::local(2026, 3, 1), "Transfer", {dr("cash", 10'000), cr("bank", 10'000)}),
      entry("e7", DateTime::utc(2026, 4, 1, 3, 59), "March rent", {dr("rent", 25'000), cr("cash", 25'000)}),
      entry("e8", DateTime::local(2026, 4, 1), "April sale", {dr("recv", 80'000), cr("sales", 80'000)}),
  };
  return books;
}

// Defined before kQ1, which copies it during initialisation. Both ends of a period count as part
// of it.
const QDate kQuarterEnd(2026, 3, 31);
const Period kQ1{QDate(2026, 1, 1), kQuarterEnd};

// Amounts stay in whole cents, so usd(1'050) stands for $10.50 and comparisons are exact.
Money usd(Cents cents) { return {cents, QStringLiteral("$")}; }

TEST(Periods, CalendarPeriodsAroundToday) {
  // A day in the middle of May, the second month of its quarter, so a quarter wrongly started at
  // the current month would show.
  const QDate today(2026, 5, 17);
  const struct {
    PeriodKind kind;
    Period expected;
  } cases[] = {
      {PeriodKind::thisMonth, {QDate(2026, 5, 1), QDate(2026, 5, 31)}},
      {PeriodKind::lastMonth, {QDate(2026, 4, 1), QDate(2026, 4, 30)}},
      {PeriodKind::thisQuarter, {QDate(2026, 4, 1), QDate(2026, 6, 30)}},
      {PeriodKind::thisYear, {QDate(2026, 1, 1), QDate(2026, 12, 31)}},
      {PeriodKind::lastYear, {QDate(2025, 1, 1), QDate(2025, 12, 31)}},
  };
  // The kind's text is added to the failure message, since the dates alone would not tell which
  // row failed.
  for (const auto& c : cases)
    EXPECT_EQ(periodOf(c.kind, today), c.expected) << periodKindText(c.kind).toStdString();
  // January's last month is the December before; a leap February ends on the 29th.
  EXPECT_EQ(periodOf(PeriodKind::lastMonth, QDate(2026, 1, 9)), (Period{QDate(2025, 12, 1), QDate(2025, 12, 31)}));
  // 2028 is a leap year, so the end of the month has to come from the calendar and not from a
  // fixed length.
  EXPECT_EQ(periodOf(PeriodKind::thisMonth, QDate(2028, 2, 3)).to, QDate(2028, 2, 29));
  // The custom range is given back to front and must come out in order, with its earlier day
  // first.
  EXPECT_EQ(periodOf(PeriodKind::custom, today, {QDate(2026, 3, 9), QDate(2026, 3, 1)}),
            (Period{QDate(2026, 3, 1), QDate(2026, 3, 9)}));
}

TEST(Reports, BalancesFollowTheSignOfEachAccountsType) {
  // Debits raise assets and expenses, credits raise the other three types. Rent is 20,000 + 25,000
  // = 45,000, and sales are 50,000 + 120,000 = 170,000 without the 80,000 of April.
  const AccountBalances balances = accountBalances(handBooks(), kQuarterEnd);
  const struct {
    const char* id;
    Cents balance;
  } cases[] = {
      {"cash", 1'385'000}, {"bank", -10'000},  // an asset on the credit side is negative
      {"recv", 50'000},    {"loan", 300'000}, {"cap", 1'000'000},
      {"sales", 170'000},  {"rent", 45'000},  // the April sale is after the day
  };
  // No expected figure is zero, so an account left out of the result cannot pass by way of a
  // default value.
  for (const auto& c : cases)
    EXPECT_EQ(balances.byAccount.value(QString::fromLatin1(c.id)), c.balance) << c.id;
  // 1,385,000 - 10,000 + 50,000: the overdrawn bank account reduces the assets and is not moved to
  // the liabilities.
  EXPECT_EQ(balances.byType.value(AccountType::asset), 1'425'000);
  EXPECT_EQ(balances.byType.value(AccountType::liability), 300'000);
  EXPECT_EQ(balances.byType.value(AccountType::expense), 45'000);
}

TEST(Reports, TrialBalanceOfTheHandWorkedCompany) {
  const Report report = trialBalance(handBooks(), kQuarterEnd);
  EXPECT_EQ(report.subtitle, QStringLiteral("As of 31 Mar 2026"));
  // Each balance stands in the column of the side it ends on, whatever the account's type. The
  // bank's -10,000 therefore appears as a credit of 10,000. The debits are 1,385,000 + 50,000 +
  // 45,000 and the credits 10,000 + 300,000 + 1,000,000 + 170,000, both 1,480,000.
  const QList<Row> expected{
      {RowStyle::line, {QStringLiteral("1000"), QStringLiteral("Cash"), usd(1'385'000), Cell()}},
      {RowStyle::line, {QStringLiteral("1100"), QStringLiteral("Bank"), Cell(), usd(10'000)}},
      {RowStyle::line, {QStringLiteral("1200"), QStringLiteral("Receivables"), usd(50'000), Cell()}},
      {RowStyle::line, {QStringLiteral("2000"), QStringLiteral("Loans"), Cell(), usd(300'000)}},
      {RowStyle::line, {QStringLiteral("3000"), QStringLiteral("Capital"), Cell(), usd(1'000'000)}},
      {RowStyle::line, {QStringLiteral("4000"), QStringLiteral("Sales"), Cell(), usd(170'000)}},
      {RowStyle::line, {QStringLiteral("5000"), QStringLiteral("Rent"), usd(45'000), Cell()}},
      {RowStyle::total, {QString(), QStringLiteral("Total"), usd(1'480'000), usd(1'480'000)}},
  };
  EXPECT_EQ(report.rows, expected);
  EXPECT_TRUE(report.checkHolds);
  EXPECT_EQ(report.check, QStringLiteral("Debits equal credits."));
  EXPECT_TRUE(report.notes.isEmpty());
}

TEST(Reports, ProfitAndLossCountsTheFirstAndLastDayOfThePeriod) {
  // The March rent falls on the last day of the first quarter and the April sale on the first day
  // of April, so an exclusive bound at either end would lose one of them. The single-day period of
  // 31 March holds the rent alone, which turns the result into a loss.
  const struct {
    Period period;
    Cents revenue;
    Cents expenses;
    const char* bottom;
  } cases[] = {
      {kQ1, 120'000, 25'000, "Net profit"},
      {periodOf(PeriodKind::lastYear, QDate(2026, 2, 1)), 50'000, 20'000, "Net profit"},
      {{QDate(2026, 3, 31), QDate(2026, 3, 31)}, 0, 25'000, "Net loss"},
      {{QDate(2026, 4, 1), QDate(2026, 4, 30)}, 80'000, 0, "Net profit"},
  };
  for (const auto& c : cases) {
    const Report report = profitAndLoss(handBooks(), c.period);
    // Names the period in failures, because the cases share one set of expectations.
    SCOPED_TRACE(report.subtitle.toStdString());
    // An account with nothing in the period still has its row, as with sales of 0 on 31 March. The
    // last row keeps its sign as well as its label: 0 - 25,000 is a "Net loss" of -25,000.
    const QList<Row> expected{
        {RowStyle::heading, {Cell(), QStringLiteral("Revenue"), Cell()}},
        {RowStyle::line, {QStringLiteral("4000"), QStringLiteral("Sales"), usd(c.revenue)}},
        {RowStyle::subtotal, {Cell(), QStringLiteral("Total revenue"), usd(c.revenue)}},
        {RowStyle::heading, {Cell(), QStringLiteral("Expenses"), Cell()}},
        {RowStyle::line, {QStringLiteral("5000"), QStringLiteral("Rent"), usd(c.expenses)}},
        {RowStyle::subtotal, {Cell(), QStringLiteral("Total expenses"), usd(c.expenses)}},
        {RowStyle::total, {Cell(), QString::fromLatin1(c.bottom), usd(c.revenue - c.expenses)}},
    };
    EXPECT_EQ(report.rows, expected);
  }
}

TEST(Reports, BalanceSheetSplitsEarningsIntoEarlierYearsAndThisYear) {
  const Report report = balanceSheet(handBooks(), kQuarterEnd);
  // Revenue and expenses reach the sheet as two earnings lines split at the start of the sheet's
  // year. Retained is 50,000 - 20,000 = 30,000 from 2025, current is 120,000 - 25,000 = 95,000
  // from 2026. Equity is then 1,000,000 + 30,000 + 95,000 = 1,125,000, and with the loan of
  // 300,000 it meets the assets of 1,425,000.
  const QList<Row> expected{
      {RowStyle::heading, {Cell(), QStringLiteral("Assets"), Cell()}},
      {RowStyle::line, {QStringLiteral("1000"), QStringLiteral("Cash"), usd(1'385'000)}},
      {RowStyle::line, {QStringLiteral("1100"), QStringLiteral("Bank"), usd(-10'000)}},
      {RowStyle::line, {QStringLiteral("1200"), QStringLiteral("Receivables"), usd(50'000)}},
      {RowStyle::subtotal, {Cell(), QStringLiteral("Total assets"), usd(1'425'000)}},
      {RowStyle::heading, {Cell(), QStringLiteral("Liabilities"), Cell()}},
      {RowStyle::line, {QStringLiteral("2000"), QStringLiteral("Loans"), usd(300'000)}},
      {RowStyle::subtotal, {Cell(), QStringLiteral("Total liabilities"), usd(300'000)}},
      {RowStyle::heading, {Cell(), QStringLiteral("Equity"), Cell()}},
      {RowStyle::line, {QStringLiteral("3000"), QStringLiteral("Capital"), usd(1'000'000)}},
      {RowStyle::line, {QString(), QStringLiteral("Retained earnings"), usd(30'000)}},
      {RowStyle::line, {QString(), QStringLiteral("Current earnings"), usd(95'000)}},
      {RowStyle::subtotal, {Cell(), QStringLiteral("Total equity"), usd(1'125'000)}},
      {RowStyle::total, {Cell(), QStringLiteral("Total liabilities and equity"), usd(1'425'000)}},
  };
  EXPECT_EQ(report.rows, expected);
  EXPECT_TRUE(report.checkHolds);
  // The text has no thousands separator, so 1,425,000 cents read as $14250.00.
  EXPECT_EQ(report.check, QStringLiteral("Assets equal liabilities plus equity: $14250.00."));
}

TEST(Reports, LedgerOpensWithTheBalanceBeforeThePeriodAndRunsOn) {
  const Report report = accountLedger(handBooks(), QStringLiteral("cash"), kQ1);
  EXPECT_EQ(report.title, QStringLiteral("Account Ledger: 1000 Cash"));
  // The opening 980,000 is the capital less the December rent, both before the period. Each line
  // then adds its debit or takes off its credit. The closing row shows the period's own totals,
  // 300,000 + 120,000 + 10,000 = 430,000 and 25,000, next to the final balance.
  const QList<Row> expected{
      {RowStyle::subtotal, {QDate(2026, 1, 1), QStringLiteral("Opening balance"), Cell(), Cell(), usd(980'000)}},
      {RowStyle::line, {QDate(2026, 1, 1), QStringLiteral("Bank loan"), usd(300'000), Cell(), usd(1'280'000)}},
      {RowStyle::line, {QDate(2026, 2, 15), QStringLiteral("Cash sale"), usd(120'000), Cell(), usd(1'400'000)}},
      {RowStyle::line, {QDate(2026, 3, 1), QStringLiteral("Transfer"), usd(10'000), Cell(), usd(1'410'000)}},
      {RowStyle::line, {QDate(2026, 3, 31), QStringLiteral("March rent"), Cell(), usd(25'000), usd(1'385'000)}},
      {RowStyle::total,
       {QDate(2026, 3, 31), QStringLiteral("Closing balance"), usd(430'000), usd(25'000), usd(1'385'000)}},
  };
  EXPECT_EQ(report.rows, expected);
  // A credit-normal account runs upwards with its credits.
  const Report loans = accountLedger(handBooks(), QStringLiteral("loan"), kQ1);
  // Row 0 is the opening balance, so row 1 is the first movement. Its credit of 300,000 must give
  // a positive balance.
  EXPECT_EQ(loans.rows.at(1).cells.at(4), Cell(usd(300'000)));
}

// A backup can hold lines on deleted accounts and entries that do not balance.
Books damagedBooks() {
  // Starts from the sound books so that the differences in the reports come from the two entries
  // added here.
  Books books = handBooks();
  // Debits exceed credits by 1,000 cents, which is the $10.00 the checks below report.
  books.entries.append(
      entry("bad1", DateTime::local(2026, 3, 5), "Till count", {dr("cash", 10'000), cr("sales", 9'000)}));
  // This entry balances by itself, and its fault is an account id that the chart does not have. It
  // must not add to the difference caused by the first bad entry.
  books.entries.append(entry(
      "bad2", DateTime::local(2026, 3, 6), "Old till",
      {JournalLine(
           {.accountId = QStringLiteral("gone"), .accountName = QStringLiteral("Petty Till"), .debitCents = 5'000}),
       cr("cash", 5'000)}));
  return books;
}

TEST(Reports, BadDataIsShownWithWhatIsWrong) {
  const Books books = damagedBooks();
  const Report trial = trialBalance(books, kQuarterEnd);
  // The deleted account's lines are a row of their own, flagged, with the name stored on them.
  const Row& unknown = trial.rows.at(trial.rows.size() - 2);
  EXPECT_EQ(unknown.style, RowStyle::flagged);
  EXPECT_EQ(unknown.cells.at(1), Cell(QStringLiteral("Unknown account (gone) - Petty Till")));
  EXPECT_EQ(unknown.cells.at(2), Cell(usd(5'000)));
  EXPECT_FALSE(trial.checkHolds);
  EXPECT_EQ(trial.check, QStringLiteral("Debits and credits differ by $10.00."));
  // One note, for the lopsided entry. The deleted account is already visible as a flagged row and
  // gets no note in this report.
  ASSERT_EQ(trial.notes.size(), 1);
  EXPECT_EQ(trial.notes.first(), QStringLiteral("Entry \"Till count\" of 5 Mar 2026 does not balance: debits "
                                                "$100.00, credits $90.00, difference $10.00."));

  const Report sheet = balanceSheet(books, kQuarterEnd);
  EXPECT_FALSE(sheet.checkHolds);
  // Searched by style and amount, so the check does not depend on where the sheet puts the row.
  EXPECT_TRUE(std::any_of(sheet.rows.begin(), sheet.rows.end(), [](const Row& r) {
    return r.style == RowStyle::flagged && r.cells.at(2) == Cell(usd(5'000));
  }));
  EXPECT_EQ(sheet.notes, trial.notes);

  const Report profit = profitAndLoss(books, kQ1);
  // Here the deleted account is told in a note, with its debits of $50.00, which is why there is
  // one note more than in the trial balance.
  ASSERT_EQ(profit.notes.size(), 2);
  EXPECT_TRUE(profit.notes.first().contains(QStringLiteral("Unknown account (gone) - Petty Till: debits $50.00")));

  const Report ledger = accountLedger(books, QStringLiteral("gone"), kQ1);
  EXPECT_EQ(ledger.title, QStringLiteral("Account Ledger: Unknown account (gone) - Petty Till"));
  // With no account record there is no type to give the sign. The debit of 5,000 is expected as a
  // positive balance.
  EXPECT_EQ(ledger.rows.last().cells.at(4), Cell(usd(5'000)));
  EXPECT_FALSE(ledger.checkHolds);
}

// ---- invoices ----

Invoice invoice(const char* id, const char* client, const char* date, const char* due, QList<InvoiceItem> items,
                const char* currency = "USD", const char* symbol = "$") {
  // Dates are passed on as text, which lets a test store one that cannot be read. The client and
  // the symbol are decoded as UTF-8 because the euro sign takes several bytes and would be garbled
  // as Latin-1.
  return Invoice({.id = QString::fromLatin1(id),
                  .companyId = kCompany,
                  .customerName = QString::fromUtf8(client),
                  .amount = 999999,  // what was stored is not what counts: the items are
                  .date = QString::fromLatin1(date),
                  .description = QString(),
                  .dueDate = QString::fromLatin1(due),
                  .items = std::move(items),
                  .companyCurrencySnapshot = QString::fromLatin1(currency),
                  .companyCurrencySymbolSnapshot = QString::fromUtf8(symbol)});
}

// The rate is in whole currency units, not cents, and the tax is a percentage: item(2, 25, 20) is
// 50 plus 10 tax, or 6,000 cents.
InvoiceItem item(double qty, double rate, double taxRate = 0) {
  return InvoiceItem({.name = QStringLiteral("x"), .qty = qty, .rate = rate, .taxRate = taxRate});
}

Books invoiceBooks() {
  Books books;
  // By invoice date, inv1 to inv4 lie in the first quarter, inv6 and inv7 before it and inv8 after
  // it. inv5 has a month 13, so its date cannot be read although its due date can. The due dates
  // are chosen for the ageing test, with inv6 and inv7 one day apart on either side of a column
  // limit.
  books.invoices = {
      // 0.333 + 0.333 + 30 + 3 tax = 33.666, rounded once: 33.67 (line by line would give 33.66).
      invoice("inv1", "Acme Ltd", "2026-01-10T00:00:00.000", "2026-02-09T00:00:00.000",
              {item(1, 0.333), item(1, 0.333), item(3, 10, 10)}),
      invoice("inv2", "Acme Ltd", "2026-02-01T00:00:00.000", "2026-02-01T00:00:00.000", {item(1, 100)}),
      invoice("inv3", "Beta, Inc.", "2026-03-20T00:00:00.000", "2026-04-19T00:00:00.000", {item(1, 50)}),
      invoice("inv4", "Gamma GmbH", "2026-03-10T00:00:00.000", "2026-03-10T00:00:00.000", {item(2, 25, 20)}, "EUR",
              "\u20ac"),
      invoice("inv5", "Beta, Inc.", "2026-13-45", "2026-02-01T00:00:00.000", {item(1, 1)}),
      invoice("inv6", "Acme Ltd", "2025-12-01T00:00:00.000", "2025-12-31T00:00:00.000", {item(1, 40)}),
      invoice("inv7", "Beta, Inc.", "2025-11-01T00:00:00.000", "2025-12-30T00:00:00.000", {item(1, 7)}),
      invoice("inv8", "Acme Ltd", "2026-04-01T00:00:00.000", "2026-04-01T00:00:00.000", {item(1, 1000)}),
  };
  return books;
}

TEST(Reports, AnInvoiceCountsAtTheEditorsTotalRoundedOnce) {
  // The stored amount of 999999 must play no part in the result.
  EXPECT_EQ(invoiceTotalCents(invoiceBooks().invoices.first()), 3'367);
}

TEST(Reports, SalesByClientPerCurrencyWithUnreadableDatesNamed) {
  const Report report = salesByClient(invoiceBooks(), kQ1);
  const Money eur{6'000, QStringLiteral("\u20ac")};
  // Currencies are kept apart with a subtotal each and are never added together. Acme has 3,367 +
  // 10,000 = 13,367 from two invoices and Beta 5,000 from one. EUR comes first although the list
  // of invoices starts with USD.
  const QList<Row> expected{
      {RowStyle::line, {QStringLiteral("EUR"), QStringLiteral("Gamma GmbH"), Count{1}, eur}},
      {RowStyle::subtotal, {QStringLiteral("EUR"), QStringLiteral("Total EUR"), Count{1}, eur}},
      {RowStyle::line, {QStringLiteral("USD"), QStringLiteral("Acme Ltd"), Count{2}, usd(13'367)}},
      {RowStyle::line, {QStringLiteral("USD"), QStringLiteral("Beta, Inc."), Count{1}, usd(5'000)}},
      {RowStyle::subtotal, {QStringLiteral("USD"), QStringLiteral("Total USD"), Count{3}, usd(18'367)}},
  };
  EXPECT_EQ(report.rows, expected);
  ASSERT_EQ(report.notes.size(), 1);
  EXPECT_EQ(report.notes.first(), QStringLiteral("1 invoice(s) with a date that cannot be read are not counted: "
                                                 "inv5 (Beta, Inc.) \"2026-13-45\"."));
}

TEST(Reports, ReceivablesAgeByDaysPastTheDueDate) {
  // Ageing looks at a day, not a period, so the invoices of 2025 count here, while inv8 of 1 April
  // does not exist yet on 31 March.
  const Report report = receivablesAgeing(invoiceBooks(), kQuarterEnd);
  // The six amounts are, in order: not yet due, 1 to 30 days late, 31 to 60, 61 to 90, over 90,
  // and the row's total.
  const auto row = [](RowStyle style, const char* currency, const char* client, std::array<Cents, 6> amounts,
                      const QString& symbol = QStringLiteral("$")) {
    Row r{style, {QString::fromLatin1(currency), QString::fromLatin1(client)}};
    for (Cents a : amounts)
      r.cells.append(Money{a, symbol});
    return r;
  };
  const QString euro = QStringLiteral("\u20ac");
  // Acme: 50 and 58 days late (31-60), 90 days late (61-90); Beta: not due
  // yet, and 91 days late; Gamma: 21 days late.
  const QList<Row> expected{
      row(RowStyle::line, "EUR", "Gamma GmbH", {0, 6'000, 0, 0, 0, 6'000}, euro),
      row(RowStyle::subtotal, "EUR", "Total EUR", {0, 6'000, 0, 0, 0, 6'000}, euro),
      row(RowStyle::line, "USD", "Acme Ltd", {0, 0, 13'367, 4'000, 0, 17'367}),
      row(RowStyle::line, "USD", "Beta, Inc.", {5'000, 0, 0, 0, 700, 5'700}),
      row(RowStyle::subtotal, "USD", "Total USD", {5'000, 0, 13'367, 4'000, 700, 23'067}),
  };
  EXPECT_EQ(report.rows, expected);
  EXPECT_EQ(report.notes.size(), 1);
}

// Payments come off what is owed when they are made by the day: in part,
// in full (the invoice leaves the report), after the day (not yet), and
// with a date that does not read (counted, and said so).
TEST(Reports, ReceivablesAreTheTotalsLessThePaymentsMadeByTheDay) {
  Books books = invoiceBooks();
  // The amount is in currency units like the item rates, so 10.17 takes 1,017 cents off the
  // invoice it names.
  const auto payment = [](const char* id, const char* invoiceId, const char* date, double amount) {
    return Payment({.id = QString::fromLatin1(id),
                    .companyId = kCompany,
                    .invoiceId = QString::fromLatin1(invoiceId),
                    .date = QString::fromLatin1(date),
                    .amount = amount});
  };
  books.payments = {
      payment("pay1", "inv1", "2026-02-01T10:00:00.000", 10.17),  // 33.67 less 10.17: 23.50 left
      payment("pay2", "inv2", "2026-03-31T23:00:00.000", 100),    // on the day itself: paid in full
      payment("pay3", "inv6", "2026-04-02T00:00:00.000", 40),     // after the day: still owed
      payment("pay4", "inv7", "someday", 7),                      // unreadable: counted as made
  };
  const Report report = receivablesAgeing(books, kQuarterEnd);
  const auto usdRow = [](RowStyle style, const char* client, std::array<Cents, 6> amounts) {
    Row r{style, {QStringLiteral("USD"), QString::fromLatin1(client)}};
    for (Cents a : amounts)
      r.cells.append(Money{a, QStringLiteral("$")});
    return r;
  };
  // Acme keeps 3,367 - 1,017 = 2,350 of inv1 and the 4,000 of inv6, whose payment comes too late.
  // inv2 is settled and drops out of its column, and Beta's 700 goes with the payment of
  // unreadable date.
  const QList<Row> usd{
      usdRow(RowStyle::line, "Acme Ltd", {0, 0, 2'350, 4'000, 0, 6'350}),
      usdRow(RowStyle::line, "Beta, Inc.", {5'000, 0, 0, 0, 0, 5'000}),
      usdRow(RowStyle::subtotal, "Total USD", {5'000, 0, 2'350, 4'000, 0, 11'350}),
  };
  ASSERT_EQ(report.rows.size(), 5);
  // The first two rows are the EUR line and subtotal. No payment touches them, so they are
  // skipped.
  EXPECT_EQ(report.rows.mid(2), usd);
  // Looks for one note among several, as the invoice with the unreadable date may have its own.
  EXPECT_TRUE(
      report.notes.contains(QStringLiteral("1 payment(s) with a date that cannot be read are counted as made.")))
      << report.notes.join(u'\n').toStdString();
  EXPECT_EQ(report.check, QStringLiteral("Each invoice counts at its total less the payments made by 31 Mar 2026."));
}

TEST(Reports, CsvOfSalesByClientExactly) {
  const QByteArray csv = toCsv(salesByClient(invoiceBooks(), kQ1));
  // Amounts carry no currency symbol, since the currency has a column of its own. The client
  // "Beta, Inc." is quoted because of its comma, and records end in CR LF.
  EXPECT_EQ(csv, QByteArray("Currency,Client,Invoices,Total\r\n"
                            "EUR,Gamma GmbH,1,60.00\r\n"
                            "EUR,Total EUR,1,60.00\r\n"
                            "USD,Acme Ltd,2,133.67\r\n"
                            "USD,\"Beta, Inc.\",1,50.00\r\n"
                            "USD,Total USD,3,183.67\r\n"));
  // Quotes are doubled, dates are ISO, amounts plain decimals with a point.
  Report ledger = accountLedger(handBooks(), QStringLiteral("rent"), kQ1);
  // Row 1 is the March rent, after the opening balance. Its text is replaced by one with quotes
  // and a line break to exercise the escaping.
  ledger.rows[1].cells[1] = QStringLiteral("Rent \"March\"\nsecond line");
  // Splitting at LF leaves the CR on the end of each record. It also cuts the rent record in two,
  // at the line break inside its quoted text, and that first half has no CR.
  const QList<QByteArray> lines = toCsv(ledger).split('\n');
  EXPECT_EQ(lines.at(0), QByteArray("Date,Entry,Debit,Credit,Balance\r"));
  // The opening 200.00 is the December rent. Blank cells give empty fields, so the commas still
  // line up with the header.
  EXPECT_EQ(lines.at(1), QByteArray("2026-01-01,Opening balance,,,200.00\r"));
  EXPECT_EQ(lines.at(2), QByteArray("2026-03-31,\"Rent \"\"March\"\""));
  EXPECT_EQ(lines.at(3), QByteArray("second line\",250.00,,450.00\r"));
  // The whole part is zero here, so the minus sign has to be written separately from it.
  EXPECT_EQ(decimalText(-5), QStringLiteral("-0.05"));
  // The lowest value has no positive counterpart in its type, so simply negating it to print the
  // digits would overflow.
  EXPECT_EQ(decimalText(std::numeric_limits<Cents>::min()), QStringLiteral("-92233720368547758.08"));
}

// The generated company's books balance entry by entry, so its sheet must too.
TEST(Reports, TheLargeCompanysBalanceSheetBalances) {
  const workspace::Workspace w =
      workspace::generate(1, workspace::Sizes{}, {.email = QStringLiteral("guest@venquil.local"), .uid = std::nullopt});
  // Positional initialisers in the member order of Books. Payments are not given, as neither
  // report checked here needs them.
  Books books{w.accounts, w.journalEntries, w.invoices, w.company.currencySymbol()};
  for (const QDate day : {QDate(2023, 6, 30), QDate(2030, 12, 31)}) {
    // Both reports are checked for the same day. They group the same entries differently, so a
    // fault in the earnings lines could upset the sheet and leave the trial balance intact.
    const Report sheet = balanceSheet(books, day);
    EXPECT_TRUE(sheet.checkHolds) << sheet.check.toStdString();
    const Report trial = trialBalance(books, day);
    EXPECT_TRUE(trial.checkHolds) << trial.check.toStdString();
    EXPECT_TRUE(sheet.notes.isEmpty());
  }
  // The assets on the sheet are the chart's asset balances.
  const QDate end(2030, 12, 31);
  const Report sheet = balanceSheet(books, end);
  // Found by its label, because its position depends on how many asset accounts the generated
  // chart has. The search reads cell 1 of each row it passes, so rows need at least two cells.
  const auto total = std::find_if(sheet.rows.begin(), sheet.rows.end(),
                                  [](const Row& r) { return r.cells.at(1) == Cell(QStringLiteral("Total assets")); });
  // Must stop the test here, as the next line dereferences the iterator.
  ASSERT_NE(total, sheet.rows.end());
  // Compares the printed total with the balances computed directly from the books. std::get throws
  // if the cell holds something other than Money.
  EXPECT_EQ(std::get<Money>(total->cells.at(2)).cents, accountBalances(books, end).byType.value(AccountType::asset));
}

}  // namespace
}  // namespace venquil::reports
