// The reports of a company's books: balances per account with the sign of
// its type, the trial balance, profit and loss, the balance sheet, an
// account's ledger, the journal, sales by client and receivables ageing.
// Every figure is a sum of whole cents. Nothing here touches a window or a
// store: a caller hands in copies of the lists (cheap, they are shared)
// and may run any of these on a worker thread.
#pragma once

#include "models/account.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/payment.h"
#include "reports/periods.h"
#include "reports/report.h"

#include <QHash>
#include <QList>
#include <QString>

namespace venquil::reports {

// One company's records.
struct Books {
  QList<Account> accounts;
  QList<JournalEntry> entries;
  QList<Invoice> invoices;
  QString currencySymbol = QStringLiteral("$");  // the company's, for the ledger's reports
  QList<Payment> payments;                       // against the invoices, for what is still owed
};

// The records of one company out of lists that may hold others'. Meant for
// a worker: it filters there instead of on the window's thread.
Books booksOf(const QString& companyId, const QList<Account>& accounts, const QList<JournalEntry>& entries,
              const QList<Invoice>& invoices, const QString& currencySymbol = QStringLiteral("$"),
              const QList<Payment>& payments = {});

// Asset and expense accounts normally hold a debit balance; liability,
// equity and revenue accounts a credit one.
bool isDebitNormal(AccountType type);
// Debits less credits for a debit-normal type, credits less debits for the
// others: a balance on the unusual side is negative.
Cents signedBalance(AccountType type, Cents debits, Cents credits);

// The calendar day a record counts on, in local time.
QDate localDay(const DateTime& value);

// What the chart of accounts shows: each account's balance through `asOf`
// with the sign of its type, and each type's total.
struct AccountBalances {
  QHash<QString, Cents> byAccount;  // every account of the books, zero when quiet
  QHash<AccountType, Cents> byType;
  bool operator==(const AccountBalances&) const = default;
};
AccountBalances accountBalances(const Books& books, QDate asOf);

// An invoice's total in cents: the editor's sums, rounded once.
Cents invoiceTotalCents(const Invoice& invoice);

Report trialBalance(const Books& books, QDate asOf);
Report profitAndLoss(const Books& books, const Period& period);
// Retained earnings are the profit of every year before `asOf`'s calendar
// year, current earnings that year's profit through `asOf`.
Report balanceSheet(const Books& books, QDate asOf);
// The opening balance on the day before the period, each line of the
// period with the running balance, and the closing balance. An id no
// account has any more gives the lines stored with it.
Report accountLedger(const Books& books, const QString& accountId, const Period& period);
// Every line of every entry in the period, by date.
Report journal(const Books& books, const Period& period);
// Invoices dated in the period, per client, one group per currency.
Report salesByClient(const Books& books, const Period& period);
// What each client owes on `asOf` for the invoices issued by then, by days
// past the due date: each invoice's total less its payments made by then.
Report receivablesAgeing(const Books& books, QDate asOf);

}  // namespace venquil::reports
