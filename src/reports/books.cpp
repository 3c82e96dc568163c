/*
 * Computes one company's accounting and invoice reports from records held in memory. booksOf
 * narrows the stored lists to the company; the report functions take the result with a day or a
 * period and return rows, a check and notes, leaving the books unchanged. The balances, trial
 * balance, profit and loss and balance sheet add up journal lines through LineSums, while the
 * ledger and the journal walk the entries themselves to show single lines. The invoice reports
 * first read the dates, which are stored as text, and then group by currency and client. Records a
 * report cannot match or read are named in its rows or notes.
 */
#include "reports/books.h"

#include "core/number_text.h"

#include <QLocale>
#include <algorithm>
#include <map>
#include <vector>

namespace venquil::reports {

namespace {
// Keeps the stored order. An empty list takes the first return, because all_of holds when there is
// nothing to test, and a QList returned whole shares its data with the caller's until one of them
// changes.
template <typename T>
QList<T> ofCompany(const QList<T>& all, const QString& companyId) {
  // Most lists hold one company only: share them whole then.
  if (std::all_of(all.begin(), all.end(), [&](const T& r) { return r.companyId() == companyId; })) return all;
  QList<T> mine;
  for (const T& record : all) {
    if (record.companyId() == companyId) mine.append(record);
  }
  return mine;
}
}  // namespace

// The braces fill Books by position, so the values must stay in the order of its fields, with the
// currency symbol between the invoices and the payments.
Books booksOf(const QString& companyId, const QList<Account>& accounts, const QList<JournalEntry>& entries,
              const QList<Invoice>& invoices, const QString& currencySymbol, const QList<Payment>& payments) {
  return {ofCompany(accounts, companyId), ofCompany(entries, companyId), ofCompany(invoices, companyId), currencySymbol,
          ofCompany(payments, companyId)};
}

bool isDebitNormal(AccountType type) { return type == AccountType::asset || type == AccountType::expense; }

// Gives a balance that is positive on the account's usual side. Debits of 500 and credits of 200
// make 300 for an asset and -300 for revenue.
Cents signedBalance(AccountType type, Cents debits, Cents credits) {
  return isDebitNormal(type) ? debits - credits : credits - debits;
}

// A UTC time is moved to local time before its day is taken, so 23:30 UTC on 31 January counts as
// 1 February two hours east of UTC. Any other value keeps its own calendar day. Entries, invoices
// and payments all get their day here, so they fall into periods by the same rule.
QDate localDay(const DateTime& value) {
  const DateTime local = value.isUtc() ? value.toLocal() : value;
  return {local.year(), local.month(), local.day()};
}

// The conversion to cents is made on the invoice's total, not item by item; the reports then add
// up these cents.
Cents invoiceTotalCents(const Invoice& invoice) { return toCents(invoiceSums(invoice.items()).total()); }

namespace {

// This order decides how chartOrder lists accounts. An account whose type is missing here would
// drop out of the reports that use it.
const QList<AccountType> kTypeOrder{AccountType::asset, AccountType::liability, AccountType::equity,
                                    AccountType::revenue, AccountType::expense};

// The C locale keeps the month names in English whatever the system's language, as in "5 Mar
// 2024", to match the fixed English text around them.
QString dayText(QDate day) { return QLocale::c().toString(day, QStringLiteral("d MMM yyyy")); }

// Debits and credits stay apart until a report needs a net, because the sign of the net depends on
// the account's type and some reports show both sides.
struct Sums {
  Cents debit = 0;
  Cents credit = 0;
  void add(const JournalLine& line) {
    debit += line.debitCents();
    credit += line.creditCents();
  }
  void add(const Sums& other) {
    debit += other.debit;
    credit += other.credit;
  }
};

// Lines whose account is not in the chart, kept together by the id they name.
struct Unknown {
  QString id;
  // The account name carried by the lines themselves, the one name left once the account has gone
  // from the chart.
  QString storedName;
  Sums sums;
};

// Gives, for example, "Unknown account (a7) - Petty cash"; the dash and name are left out when no
// line stored a name.
QString unknownLabel(const Unknown& unknown) {
  QString text =
      QStringLiteral("Unknown account (") + (unknown.id.isEmpty() ? QStringLiteral("no id") : unknown.id) + u')';
  if (!unknown.storedName.isEmpty()) text += QStringLiteral(" - ") + unknown.storedName;
  return text;
}

// An entry without a description is named by its id. The difference is debits less credits, so it
// is negative when the credits are larger.
QString unbalancedNote(const JournalEntry& entry, QDate day, const QString& symbol) {
  Sums sums;
  for (const JournalLine& line : entry.lines())
    sums.add(line);
  const QString description = entry.description().isEmpty() ? entry.id() : entry.description();
  // One arg call with all the texts fills the places in a single pass. With chained calls, a "%2"
  // inside a description would be taken for a place to fill.
  return QStringLiteral("Entry \"%1\" of %2 does not balance: debits %3, credits %4, difference %5.")
      .arg(description, dayText(day), moneyText({sums.debit, symbol}), moneyText({sums.credit, symbol}),
           moneyText({sums.debit - sums.credit, symbol}));
}

// The sums of the lines of the entries a bucket function puts in buckets
// 0..count-1 (-1 leaves an entry out), per account of the chart and per
// unknown account id, with the entries that do not balance.
class LineSums {
 public:
  // The bucket function gets an entry's local day and must return less than count, since its
  // result indexes known_ and unknown_ directly. Each line of an entry that is kept is added
  // exactly once, either to a chart account or to an unknown id, so the two together hold the full
  // debits and credits.
  template <typename Bucket>
  LineSums(const Books& books, int count, Bucket bucket) : books_(books), known_(count), unknown_(count) {
    index_.reserve(books.accounts.size());
    // If two accounts share an id, the later one replaces the earlier in the index, so their lines
    // are counted once, under the later account.
    for (qsizetype i = 0; i < books.accounts.size(); ++i)
      index_.insert(books.accounts[i].id(), i);
    for (auto& sums : known_)
      sums.resize(static_cast<std::size_t>(books.accounts.size()));
    for (const JournalEntry& entry : books.entries) {
      const QDate day = localDay(entry.date());
      const int b = bucket(day);
      // Entries left out stop here, before the balance test, so an entry outside the report's
      // dates never appears in its notes.
      if (b < 0) continue;
      if (!entry.isBalanced()) unbalanced_.append({&entry, day});
      for (const JournalLine& line : entry.lines()) {
        const auto found = index_.constFind(line.accountId());
        if (found != index_.constEnd()) {
          known_[b][static_cast<std::size_t>(*found)].add(line);
          continue;
        }
        auto& unknowns = unknown_[b];
        // Lines with an empty id match one another too and form a single unknown account, labelled
        // "no id".
        auto u = std::find_if(unknowns.begin(), unknowns.end(),
                              [&line](const Unknown& x) { return x.id == line.accountId(); });
        if (u == unknowns.end()) {
          unknowns.push_back({line.accountId(), line.accountName(), {}});
          // push_back may move the vector's storage, which makes the old iterator invalid, so it
          // is taken again from the end.
          u = unknowns.end() - 1;
        }
        // The first line met may lack a name; a later line on the same id in this bucket can still
        // supply it.
        if (u->storedName.isEmpty()) u->storedName = line.accountName();
        u->sums.add(line);
      }
    }
  }

  // An account's sums over the buckets [first, last].
  [[nodiscard]] Sums of(qsizetype account, int first = 0, int last = -1) const {
    // A negative last stands for the final bucket, so of(i) covers them all, while of(i, 1, 1)
    // gives bucket 1 alone.
    if (last < 0) last = static_cast<int>(known_.size()) - 1;
    Sums s;
    for (int b = first; b <= last; ++b)
      s.add(known_[b][static_cast<std::size_t>(account)]);
    return s;
  }
  // The unknown accounts over all buckets, in the order first met.
  [[nodiscard]] std::vector<Unknown> unknowns() const {
    // An id may occur in several buckets, so its sums are merged into one entry here. Bucket 0 is
    // read first, which puts its ids ahead of those met only in later buckets.
    std::vector<Unknown> all;
    for (const auto& bucket : unknown_) {
      for (const Unknown& u : bucket) {
        auto found = std::find_if(all.begin(), all.end(), [&u](const Unknown& x) { return x.id == u.id; });
        if (found == all.end()) {
          all.push_back(u);
        } else {
          found->sums.add(u.sums);
        }
      }
    }
    return all;
  }
  [[nodiscard]] QStringList unbalancedNotes() const {
    QStringList notes;
    for (const auto& [entry, day] : unbalanced_)
      notes << unbalancedNote(*entry, day, books_.currencySymbol);
    return notes;
  }
  [[nodiscard]] Cents unbalancedDifference() const {
    Cents difference = 0;
    for (const auto& [entry, day] : unbalanced_) {
      for (const JournalLine& line : entry->lines())
        difference += line.debitCents() - line.creditCents();
    }
    return difference;
  }

 private:
  // Held by reference, and unbalanced_ points into its entries, so the books must outlive this
  // object and stay unchanged meanwhile.
  const Books& books_;
  // From an account's id to its position in books.accounts, the same position that of() takes.
  QHash<QString, qsizetype> index_;
  // Indexed by bucket, then by account position. Accounts without lines keep zero sums, so of()
  // works for them too.
  std::vector<std::vector<Sums>> known_;
  std::vector<std::vector<Unknown>> unknown_;
  QList<std::pair<const JournalEntry*, QDate>> unbalanced_;
};

// The accounts of the books in the chart's order: by type, then as stored.
QList<qsizetype> chartOrder(const Books& books, std::optional<AccountType> only = std::nullopt) {
  // Holds positions rather than accounts, because LineSums::of looks sums up by position.
  QList<qsizetype> order;
  for (AccountType type : kTypeOrder) {
    if (only && type != *only) continue;
    for (qsizetype i = 0; i < books.accounts.size(); ++i) {
      if (books.accounts[i].type() == type) order.append(i);
    }
  }
  return order;
}

QString typeHeading(AccountType type) {
  switch (type) {
    case AccountType::asset:
      return QStringLiteral("Assets");
    case AccountType::liability:
      return QStringLiteral("Liabilities");
    case AccountType::equity:
      return QStringLiteral("Equity");
    case AccountType::revenue:
      return QStringLiteral("Revenue");
    // Expense leaves the switch for the return below it, so the function ends in a return on every
    // path.
    case AccountType::expense:
      break;
  }
  return QStringLiteral("Expenses");
}

// Makes a row with the label in place and the other cells empty; callers then fill in amounts by
// index. labelColumn must be below columns.
Row textRow(RowStyle style, const QString& label, qsizetype columns, qsizetype labelColumn = 1) {
  Row row{style, QList<Cell>(columns)};
  row.cells[labelColumn] = label;
  return row;
}

// The type of a missing account is not known, so its lines cannot be put under revenue or
// expenses. The note gives their sums instead of leaving them out unseen.
QString unknownNote(const std::vector<Unknown>& unknowns, const QString& symbol, const QString& where) {
  QStringList parts;
  for (const Unknown& u : unknowns) {
    parts << unknownLabel(u) + QStringLiteral(": debits ") + moneyText({u.sums.debit, symbol}) +
                 QStringLiteral(", credits ") + moneyText({u.sums.credit, symbol});
  }
  return QStringLiteral("Lines on accounts that no longer exist are not in %1: %2.")
      .arg(where, parts.join(QStringLiteral("; ")));
}

}  // namespace

// Balances from the beginning of the books through asOf, each in the sign usual for its type.
// Lines on unknown accounts have no type to go by and are in neither result.
AccountBalances accountBalances(const Books& books, QDate asOf) {
  const LineSums sums(books, 1, [asOf](QDate day) { return day <= asOf ? 0 : -1; });
  AccountBalances balances;
  balances.byAccount.reserve(books.accounts.size());
  for (qsizetype i = 0; i < books.accounts.size(); ++i) {
    const Account& account = books.accounts[i];
    const Sums s = sums.of(i);
    const Cents balance = signedBalance(account.type(), s.debit, s.credit);
    balances.byAccount.insert(account.id(), balance);
    // Accounts of one type share a sign rule, so they can be added directly: assets of 300 and -50
    // make 250.
    balances.byType[account.type()] += balance;
  }
  return balances;
}

Report trialBalance(const Books& books, QDate asOf) {
  const QString& symbol = books.currencySymbol;
  Report report{.title = QStringLiteral("Trial Balance"), .subtitle = asOfText(asOf)};
  report.columns = {{QStringLiteral("Code"), ColumnKind::text, 1},
                    {QStringLiteral("Account"), ColumnKind::text, 3},
                    {QStringLiteral("Debit"), ColumnKind::amount, 1.5},
                    {QStringLiteral("Credit"), ColumnKind::amount, 1.5}};
  const LineSums sums(books, 1, [asOf](QDate day) { return day <= asOf ? 0 : -1; });
  Cents debits = 0;
  Cents credits = 0;
  const auto addRow = [&](RowStyle style, const QString& code, const QString& name, const Sums& s) {
    // The net goes on the side it stands on.
    const Cents net = s.debit - s.credit;
    // An account with debits of 900 and credits of 300 shows 600 under Debit. When the two sides
    // cancel out, the row stays but both amount cells are empty.
    Row row{style, {code, name, Cell(), Cell()}};
    if (net > 0) {
      row.cells[2] = Money{net, symbol};
      debits += net;
    } else if (net < 0) {
      row.cells[3] = Money{-net, symbol};
      // net is negative here, so subtracting it raises the credit total: a net of -450 adds 450.
      credits -= net;
    }
    report.rows.append(row);
  };
  for (qsizetype i : chartOrder(books)) {
    const Account& account = books.accounts[i];
    addRow(RowStyle::line, account.code(), account.name(), sums.of(i));
  }
  // Unknown accounts count in the totals as well. Without them, a balanced entry with one line on
  // a removed account would make the two columns differ.
  for (const Unknown& u : sums.unknowns())
    addRow(RowStyle::flagged, QString(), unknownLabel(u), u.sums);
  report.rows.append(
      {RowStyle::total, {QString(), QStringLiteral("Total"), Money{debits, symbol}, Money{credits, symbol}}});
  // This compares totals only. Entries that are out by 10 and by -10 cancel each other and the
  // check holds, yet both are still named in the notes.
  report.checkHolds = debits == credits;
  report.check = report.checkHolds
                     ? QStringLiteral("Debits equal credits.")
                     : QStringLiteral("Debits and credits differ by %1.").arg(moneyText({debits - credits, symbol}));
  report.notes = sums.unbalancedNotes();
  return report;
}

Report profitAndLoss(const Books& books, const Period& period) {
  const QString& symbol = books.currencySymbol;
  Report report{.title = QStringLiteral("Profit and Loss"), .subtitle = periodText(period)};
  report.columns = {{QStringLiteral("Code"), ColumnKind::text, 1},
                    {QStringLiteral("Account"), ColumnKind::text, 4},
                    {QStringLiteral("Amount"), ColumnKind::amount, 1.5}};
  const LineSums sums(books, 1, [&period](QDate day) { return period.contains(day) ? 0 : -1; });
  Cents totals[2] = {0, 0};
  // Revenue must stay first: the net below is totals[0] less totals[1].
  const AccountType types[2] = {AccountType::revenue, AccountType::expense};
  for (int t = 0; t < 2; ++t) {
    report.rows.append(textRow(RowStyle::heading, typeHeading(types[t]), 3));
    for (qsizetype i : chartOrder(books, types[t])) {
      const Account& account = books.accounts[i];
      const Sums s = sums.of(i);
      // Both types come out positive in normal use, since revenue counts credits up and expenses
      // count debits up. A refund that outweighs sales would show as negative revenue.
      const Cents amount = signedBalance(account.type(), s.debit, s.credit);
      totals[t] += amount;
      report.rows.append({RowStyle::line, {account.code(), account.name(), Money{amount, symbol}}});
    }
    Row subtotal = textRow(RowStyle::subtotal, QStringLiteral("Total ") + typeHeading(types[t]).toLower(), 3);
    subtotal.cells[2] = Money{totals[t], symbol};
    report.rows.append(subtotal);
  }
  // Revenue of 1000 and expenses of 1200 give -200, shown as "Net loss" with its minus sign kept.
  // Zero is called a profit.
  const Cents net = totals[0] - totals[1];
  Row bottom = textRow(RowStyle::total, net >= 0 ? QStringLiteral("Net profit") : QStringLiteral("Net loss"), 3);
  bottom.cells[2] = Money{net, symbol};
  report.rows.append(bottom);
  // This line states the two totals and tests nothing; checkHolds keeps the value it starts with.
  report.check = QStringLiteral("Revenue %1 less expenses %2.")
                     .arg(moneyText({totals[0], symbol}), moneyText({totals[1], symbol}));
  const std::vector<Unknown> unknowns = sums.unknowns();
  if (!unknowns.empty()) report.notes << unknownNote(unknowns, symbol, QStringLiteral("these totals"));
  report.notes << sums.unbalancedNotes();
  return report;
}

Report balanceSheet(const Books& books, QDate asOf) {
  const QString& symbol = books.currencySymbol;
  Report report{.title = QStringLiteral("Balance Sheet"), .subtitle = asOfText(asOf)};
  report.columns = {{QStringLiteral("Code"), ColumnKind::text, 1},
                    {QStringLiteral("Account"), ColumnKind::text, 4},
                    {QStringLiteral("Amount"), ColumnKind::amount, 1.5}};
  // The year is the calendar year of asOf. For 30 June 2024, an entry of 31 December 2023 goes to
  // bucket 0, one of 1 January 2024 to bucket 1, and one of 1 July is left out.
  const QDate yearStart(asOf.year(), 1, 1);
  // Bucket 0: earlier years; bucket 1: this year through the day.
  const LineSums sums(books, 2, [&](QDate day) {
    if (day > asOf) return -1;
    return day < yearStart ? 0 : 1;
  });
  // Credits less debits is used for both types, so expenses come out negative and the sum is
  // already the profit: 1000 of revenue and 600 of expenses give 400.
  const auto profit = [&](int bucket) {
    Cents p = 0;
    for (qsizetype i = 0; i < books.accounts.size(); ++i) {
      const Account& account = books.accounts[i];
      if (account.type() != AccountType::revenue && account.type() != AccountType::expense) continue;
      const Sums s = sums.of(i, bucket, bucket);
      p += s.credit - s.debit;
    }
    return p;
  };
  // Adds a heading and the account rows, then returns their total without writing it, so that
  // equity can take in the earnings before its total row. The sums cover both buckets, because
  // these accounts carry their balances over from earlier years.
  const auto section = [&](AccountType type) {
    report.rows.append(textRow(RowStyle::heading, typeHeading(type), 3));
    Cents total = 0;
    for (qsizetype i : chartOrder(books, type)) {
      const Account& account = books.accounts[i];
      const Sums s = sums.of(i);
      const Cents amount = signedBalance(type, s.debit, s.credit);
      total += amount;
      report.rows.append({RowStyle::line, {account.code(), account.name(), Money{amount, symbol}}});
    }
    return total;
  };
  const auto subtotal = [&](const QString& label, Cents amount, RowStyle style = RowStyle::subtotal) {
    Row row = textRow(style, label, 3);
    row.cells[2] = Money{amount, symbol};
    report.rows.append(row);
  };
  // The calls below append rows as they run, so their order is the order on the page.
  const Cents assets = section(AccountType::asset);
  subtotal(QStringLiteral("Total assets"), assets);
  const Cents liabilities = section(AccountType::liability);
  subtotal(QStringLiteral("Total liabilities"), liabilities);
  Cents equity = section(AccountType::equity);
  // Earnings are worked out from the revenue and expense lines rather than read from an account,
  // and belong to equity; without them the two sides would not meet.
  const Cents retained = profit(0);
  const Cents current = profit(1);
  report.rows.append({RowStyle::line, {QString(), QStringLiteral("Retained earnings"), Money{retained, symbol}}});
  report.rows.append({RowStyle::line, {QString(), QStringLiteral("Current earnings"), Money{current, symbol}}});
  equity += retained + current;
  subtotal(QStringLiteral("Total equity"), equity);
  subtotal(QStringLiteral("Total liabilities and equity"), liabilities + equity, RowStyle::total);

  const std::vector<Unknown> unknowns = sums.unknowns();
  // These rows come after the totals and are part of none of them, as a missing account has no
  // section to go in. Their amount is debits less credits.
  if (!unknowns.empty()) {
    report.rows.append(textRow(RowStyle::heading, QStringLiteral("Unknown accounts"), 3));
    for (const Unknown& u : unknowns) {
      report.rows.append(
          {RowStyle::flagged, {QString(), unknownLabel(u), Money{u.sums.debit - u.sums.credit, symbol}}});
    }
  }
  // With balanced entries, what remains is the unknown accounts' net with its sign turned. If 100
  // is debited to a removed account and credited to the bank, assets are -100 and the difference
  // is -100.
  const Cents difference = assets - (liabilities + equity);
  report.checkHolds = difference == 0;
  report.check =
      report.checkHolds
          ? QStringLiteral("Assets equal liabilities plus equity: %1.").arg(moneyText({assets, symbol}))
          : QStringLiteral("Assets differ from liabilities plus equity by %1.").arg(moneyText({difference, symbol}));
  report.notes = sums.unbalancedNotes();
  return report;
}

Report accountLedger(const Books& books, const QString& accountId, const Period& period) {
  const QString& symbol = books.currencySymbol;
  const auto found = std::find_if(books.accounts.begin(), books.accounts.end(),
                                  [&accountId](const Account& a) { return a.id() == accountId; });
  const bool known = found != books.accounts.end();
  // An account that is gone is read as its lines were written: debits up.
  const AccountType type = known ? found->type() : AccountType::asset;
  Report report{.subtitle = periodText(period)};
  report.columns = {{QStringLiteral("Date"), ColumnKind::date, 1.3},
                    {QStringLiteral("Entry"), ColumnKind::text, 3},
                    {QStringLiteral("Debit"), ColumnKind::amount, 1.3},
                    {QStringLiteral("Credit"), ColumnKind::amount, 1.3},
                    {QStringLiteral("Balance"), ColumnKind::amount, 1.4}};

  // One line of the account within the period. The pointers lead into the books, which outlive
  // this call's use of them.
  struct Hit {
    QDate day;
    const JournalEntry* entry;
    const JournalLine* line;
  };
  std::vector<Hit> hits;
  Sums opening;
  QString storedName;
  QStringList unbalanced;
  for (const JournalEntry& entry : books.entries) {
    const QDate day = localDay(entry.date());
    // Later entries are skipped altogether, but earlier ones must be read, since they make up the
    // opening balance.
    if (day > period.to) continue;
    bool touched = false;
    for (const JournalLine& line : entry.lines()) {
      if (line.accountId() != accountId) continue;
      touched = true;
      // Taken from the first line in stored order that has a name, even one from before the
      // period; it labels an account missing from the chart.
      if (storedName.isEmpty()) storedName = line.accountName();
      if (day < period.from) {
        opening.add(line);
      } else {
        hits.push_back({day, &entry, &line});
      }
    }
    // Tested once per entry, so an entry with several lines on this account is named once. Entries
    // before the period are not named, though their lines count in the opening balance.
    if (touched && day >= period.from && !entry.isBalanced()) {
      unbalanced << unbalancedNote(entry, day, symbol);
    }
  }
  // The running balance follows this order. A stable sort keeps lines of the same day as they are
  // stored, so the balances beside them do not vary between runs.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.day < b.day; });

  // simplified() closes the double space that an account without a code would leave. The title is
  // set this late because storedName is known only after the entries are read.
  report.title = known ? QStringLiteral("Account Ledger: %1 %2").arg(found->code(), found->name()).simplified()
                       : QStringLiteral("Account Ledger: ") + unknownLabel({accountId, storedName, {}});
  Cents balance = signedBalance(type, opening.debit, opening.credit);
  Row first = textRow(RowStyle::subtotal, QStringLiteral("Opening balance"), 5);
  first.cells[0] = period.from;
  first.cells[4] = Money{balance, symbol};
  report.rows.reserve(static_cast<qsizetype>(hits.size()) + 2);
  report.rows.append(first);
  // Sums of the period alone, without the opening. An asset that opens at 200 and moves by 500
  // debit and 100 credit closes at 600, and the last row shows 500, 100 and 600.
  Sums moved;
  for (const Hit& hit : hits) {
    moved.add(*hit.line);
    balance += signedBalance(type, hit.line->debitCents(), hit.line->creditCents());
    const QString& description = hit.entry->description();
    // A side that is zero gets an empty cell rather than a zero amount, and a line is flagged when
    // its whole entry does not balance.
    report.rows.append(
        {hit.entry->isBalanced() ? RowStyle::line : RowStyle::flagged,
         {hit.day, description, hit.line->debitCents() != 0 ? Cell(Money{hit.line->debitCents(), symbol}) : Cell(),
          hit.line->creditCents() != 0 ? Cell(Money{hit.line->creditCents(), symbol}) : Cell(),
          Money{balance, symbol}}});
  }
  Row last{RowStyle::total,
           {period.to, QStringLiteral("Closing balance"), Money{moved.debit, symbol}, Money{moved.credit, symbol},
            Money{balance, symbol}}};
  report.rows.append(last);
  report.check = QStringLiteral("%1 lines.").arg(hits.size());
  // For a missing account, checkHolds is cleared to mark the report, although the check text is
  // just a count of lines; the page layout then prints that text in red.
  if (!known) {
    report.checkHolds = false;
    report.notes << QStringLiteral("This account is not in the chart of accounts any more.");
  }
  report.notes << unbalanced;
  return report;
}

Report journal(const Books& books, const Period& period) {
  const QString& symbol = books.currencySymbol;
  Report report{.title = QStringLiteral("Journal"), .subtitle = periodText(period)};
  report.columns = {
      {QStringLiteral("Date"), ColumnKind::date, 1.3},    {QStringLiteral("Entry"), ColumnKind::text, 2.5},
      {QStringLiteral("Code"), ColumnKind::text, 0.8},    {QStringLiteral("Account"), ColumnKind::text, 2.5},
      {QStringLiteral("Debit"), ColumnKind::amount, 1.3}, {QStringLiteral("Credit"), ColumnKind::amount, 1.3}};
  QHash<QString, const Account*> accounts;
  for (const Account& account : books.accounts)
    accounts.insert(account.id(), &account);
  std::vector<std::pair<QDate, const JournalEntry*>> inPeriod;
  for (const JournalEntry& entry : books.entries) {
    const QDate day = localDay(entry.date());
    if (period.contains(day)) inPeriod.emplace_back(day, &entry);
  }
  // Entries of one day keep their stored order, and the lines of an entry stay together, because
  // whole entries are sorted.
  std::stable_sort(inPeriod.begin(), inPeriod.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Sums total;
  QStringList unbalanced;
  for (const auto& [day, entry] : inPeriod) {
    const bool balanced = entry->isBalanced();
    if (!balanced) unbalanced << unbalancedNote(*entry, day, symbol);
    for (const JournalLine& line : entry->lines()) {
      total.add(line);
      // value() gives a null pointer for an id that is not in the chart, and the cells below fall
      // back to the unknown label.
      const Account* account = accounts.value(line.accountId());
      // An unbalanced entry has all its lines flagged; in a balanced one, only those on missing
      // accounts are.
      const RowStyle style = balanced && account ? RowStyle::line : RowStyle::flagged;
      report.rows.append({style,
                          {day, entry->description(), account ? account->code() : QString(),
                           account ? account->name() : unknownLabel({line.accountId(), line.accountName(), {}}),
                           line.debitCents() != 0 ? Cell(Money{line.debitCents(), symbol}) : Cell(),
                           line.creditCents() != 0 ? Cell(Money{line.creditCents(), symbol}) : Cell()}});
    }
  }
  Row bottom = textRow(RowStyle::total, QStringLiteral("Total"), 6, 1);
  bottom.cells[4] = Money{total.debit, symbol};
  bottom.cells[5] = Money{total.credit, symbol};
  report.rows.append(bottom);
  // Lines on unknown accounts are in both sums, so a removed account alone does not break this
  // check.
  report.checkHolds = total.debit == total.credit;
  report.check = report.checkHolds ? QStringLiteral("%1 entries; debits equal credits.").arg(inPeriod.size())
                                   : QStringLiteral("%1 entries; debits and credits differ by %2.")
                                         .arg(inPeriod.size())
                                         .arg(moneyText({total.debit - total.credit, symbol}));
  report.notes = unbalanced;
  return report;
}

// ---- invoices ----

namespace {

// due equals day unless the due date was asked for, is present and can be read.
struct ReadInvoice {
  const Invoice* invoice;
  QDate day;
  QDate due;
};

QString invoiceName(const Invoice& invoice) {
  return invoice.id() + QStringLiteral(" (") + invoice.customerName() + u')';
}

// Gives no value when the text does not parse, leaving each caller to decide what an unreadable
// date means.
std::optional<QDate> readDay(const QString& text) {
  const std::optional<DateTime> parsed = DateTime::parse(text);
  if (!parsed) return std::nullopt;
  return localDay(*parsed);
}

// The invoices whose dates read; those that do not are named in `notes`.
std::vector<ReadInvoice> readInvoices(const Books& books, QStringList& notes, bool needDue) {
  // An invoice without a readable date cannot be placed in time and is left out. A bad due date is
  // milder: the invoice stays and ages from its own date. Notes are appended to what the caller
  // already has.
  std::vector<ReadInvoice> read;
  read.reserve(static_cast<std::size_t>(books.invoices.size()));
  QStringList unreadable;
  QStringList unreadableDue;
  for (const Invoice& invoice : books.invoices) {
    const std::optional<QDate> day = readDay(invoice.date());
    if (!day) {
      // The faulty text is quoted so it can be found, but cut to 40 characters so that one bad
      // record cannot fill the note.
      unreadable << invoiceName(invoice) + QStringLiteral(" \"") + invoice.date().left(40) + u'"';
      continue;
    }
    QDate due = *day;
    if (needDue && invoice.dueDate()) {
      if (const std::optional<QDate> d = readDay(*invoice.dueDate())) {
        due = *d;
      } else {
        unreadableDue << invoiceName(invoice) + QStringLiteral(" \"") + invoice.dueDate()->left(40) + u'"';
      }
    }
    read.push_back({&invoice, *day, due});
  }
  if (!unreadable.isEmpty()) {
    // The number goes in first and the list last, so a percent sign in a customer's name is not
    // taken for a place to fill.
    notes << QStringLiteral("%1 invoice(s) with a date that cannot be read are not counted: %2.")
                 .arg(unreadable.size())
                 .arg(unreadable.join(QStringLiteral(", ")));
  }
  if (!unreadableDue.isEmpty()) {
    notes << QStringLiteral("%1 invoice(s) with a due date that cannot be read are aged from their invoice date: %2.")
                 .arg(unreadableDue.size())
                 .arg(unreadableDue.join(QStringLiteral(", ")));
  }
  return read;
}

// Per currency (in name order), per client (in name order), the sums a
// report keeps.
template <typename Sums>
using ByCurrency = std::map<QString, std::pair<QString, std::map<QString, Sums>>>;

}  // namespace

Report salesByClient(const Books& books, const Period& period) {
  Report report{.title = QStringLiteral("Sales by Client"), .subtitle = periodText(period)};
  report.columns = {{QStringLiteral("Currency"), ColumnKind::text, 1},
                    {QStringLiteral("Client"), ColumnKind::text, 4},
                    {QStringLiteral("Invoices"), ColumnKind::count, 1},
                    {QStringLiteral("Total"), ColumnKind::amount, 1.5}};
  struct Sales {
    qint64 count = 0;
    Cents total = 0;
  };
  ByCurrency<Sales> groups;
  // Due dates play no part in sales, so they are not read and a bad one causes no note here.
  for (const ReadInvoice& read : readInvoices(books, report.notes, false)) {
    if (!period.contains(read.day)) continue;
    const Invoice& invoice = *read.invoice;
    auto& group = groups[invoice.companyCurrencySnapshot()];
    // The group takes the first symbol that is not empty among its invoices, in stored order, and
    // uses it for all its amounts.
    if (group.first.isEmpty()) group.first = invoice.companyCurrencySymbolSnapshot();
    // Clients are told apart by name alone, so invoices with the same customer name in one
    // currency share a row. A new row starts at zero.
    Sales& sales = group.second[invoice.customerName()];
    ++sales.count;
    sales.total += invoiceTotalCents(invoice);
  }
  for (const auto& [currency, group] : groups) {
    const auto& [symbol, clients] = group;
    Sales all;
    for (const auto& [client, sales] : clients) {
      all.count += sales.count;
      all.total += sales.total;
      report.rows.append({RowStyle::line, {currency, client, Count{sales.count}, Money{sales.total, symbol}}});
    }
    report.rows.append({RowStyle::subtotal,
                        {currency, QStringLiteral("Total ") + currency, Count{all.count}, Money{all.total, symbol}}});
  }
  // With one currency or none the check is empty, and the layout then leaves the line out.
  report.check =
      groups.size() > 1 ? QStringLiteral("Totals are per currency; currencies are never added together.") : QString();
  return report;
}

Report receivablesAgeing(const Books& books, QDate asOf) {
  Report report{.title = QStringLiteral("Receivables Ageing"), .subtitle = asOfText(asOf)};
  report.columns = {
      {QStringLiteral("Currency"), ColumnKind::text, 1},    {QStringLiteral("Client"), ColumnKind::text, 3},
      {QStringLiteral("Current"), ColumnKind::amount, 1.3}, {QStringLiteral("1-30"), ColumnKind::amount, 1.3},
      {QStringLiteral("31-60"), ColumnKind::amount, 1.3},   {QStringLiteral("61-90"), ColumnKind::amount, 1.3},
      {QStringLiteral("Over 90"), ColumnKind::amount, 1.3}, {QStringLiteral("Total"), ColumnKind::amount, 1.4}};
  using Buckets = std::array<Cents, 6>;  // five ages and the total
  // Payments made by the day, in the invoice's currency as they are kept.
  // One whose date does not read is counted as made: it was recorded, and
  // leaving it out would show money owed that was paid.
  QHash<QString, Cents> paid;
  int undated = 0;
  for (const Payment& payment : books.payments) {
    const std::optional<QDate> day = readDay(payment.date());
    if (!day) ++undated;
    // Several payments on one invoice add up. Those made after asOf are ignored, so the report
    // shows what was owed on that day.
    if (!day || *day <= asOf) paid[payment.invoiceId()] += toCents(payment.amount());
  }
  ByCurrency<Buckets> groups;
  for (const ReadInvoice& read : readInvoices(books, report.notes, true)) {
    // An invoice dated after the day was not yet owed then.
    if (read.day > asOf) continue;
    const Invoice& invoice = *read.invoice;
    // Paid in full (or more) by then: nothing is owed on it.
    const Cents owed = invoiceTotalCents(invoice) - paid.value(invoice.id());
    // This comes before the group is looked up, because the lookup creates it: a client who owes
    // nothing gets no row. An overpaid invoice does not reduce what the client owes on others.
    if (owed <= 0) continue;
    auto& group = groups[invoice.companyCurrencySnapshot()];
    if (group.first.isEmpty()) group.first = invoice.companyCurrencySymbolSnapshot();
    Buckets& buckets = group.second[invoice.customerName()];
    // Positive once the due date has passed. Due on 1 March, an invoice is 30 days late on 31
    // March and counts under 1-30; on 1 April it moves to 31-60. On the due date itself it is
    // still current.
    const qint64 late = read.due.daysTo(asOf);
    const int age = late <= 0 ? 0 : late <= 30 ? 1 : late <= 60 ? 2 : late <= 90 ? 3 : 4;
    buckets[static_cast<std::size_t>(age)] += owed;
    // The sixth place keeps the row's total, always the sum of the five ages before it.
    buckets[5] += owed;
  }
  if (undated > 0) {
    report.notes << QStringLiteral("%1 payment(s) with a date that cannot be read are counted as made.").arg(undated);
  }
  const auto row = [](RowStyle style, const QString& currency, const QString& client, const Buckets& b,
                      const QString& symbol) {
    Row r{style, {currency, client}};
    // The order of the array is the order of the columns, so the six amounts follow currency and
    // client directly.
    for (Cents amount : b)
      r.cells.append(Money{amount, symbol});
    return r;
  };
  for (const auto& [currency, group] : groups) {
    const auto& [symbol, clients] = group;
    // The braces set the sums to zero; a plain std::array of numbers would start with undefined
    // values.
    Buckets all{};
    for (const auto& [client, buckets] : clients) {
      // The loop runs over the total as well, so the subtotal's last cell needs no separate sum.
      for (std::size_t i = 0; i < all.size(); ++i)
        all[i] += buckets[i];
      report.rows.append(row(RowStyle::line, currency, client, buckets, symbol));
    }
    report.rows.append(row(RowStyle::subtotal, currency, QStringLiteral("Total ") + currency, all, symbol));
  }
  report.check = QStringLiteral("Each invoice counts at its total less the payments made by %1.").arg(dayText(asOf));
  return report;
}

}  // namespace venquil::reports
