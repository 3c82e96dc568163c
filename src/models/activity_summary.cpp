/*
 * Builds the readable text of activity lines. A describe overload names the record, and summary
 * then appends the words of the action; actionLabel and kindLabel turn stored names into words for
 * display. Amounts reach the text as whole cents through one helper. A stored action or kind that
 * has no table row is returned unchanged.
 */
#include "models/activity_summary.h"

#include <array>

#include "core/number_text.h"
#include "models/activity_line.h"
#include "models/invoice_number.h"

namespace venquil::activity {
namespace {

// Dividing as a double keeps the cents: 2550 becomes 25.5, where integer division would give 25.
QString cents(std::int64_t value, const QString& symbol) {
  return moneyText(static_cast<double>(value) / 100.0, symbol);
}

// The role as the team page shows it ("Manager" stays "Manager"), with a
// capital first letter.
QString roleLabel(const Staff& member) {
  // Trimming comes first so that a role of blanks counts as empty, and the empty check must
  // precede role[0], since an empty string has no first character.
  QString role = member.role().trimmed();
  if (role.isEmpty()) return QStringLiteral("Staff");
  role[0] = role[0].toUpper();
  return role;
}

// One action with two wordings: inLine follows a comma in a summary, alone stands by itself. The
// action is held by reference, so it must name a string that outlives the table, as the
// activity_actions constants do.
struct Words {
  const QString& action;
  const char16_t* inLine;
  const char16_t* alone;
};

const std::array<Words, 7>& allWords() {
  static const std::array<Words, 7> words{{
      {activity_actions::kCreated, u"created", u"Created"},
      {activity_actions::kChanged, u"changed", u"Changed"},
      {activity_actions::kDeleted, u"deleted", u"Deleted"},
      {activity_actions::kRestored, u"restored", u"Restored"},
      {activity_actions::kPinChanged, u"PIN changed", u"PIN changed"},
      {activity_actions::kPinReset, u"PIN reset", u"PIN reset"},
      {activity_actions::kBackupMade, u"made", u"Backup made"},
  }};
  return words;
}

}  // namespace

QString invoiceLabel(const Invoice& invoice) { return invoiceDisplayNumber(invoice); }

// The total is worked out from the items, not taken from the stored amount: one line of 2 x 250 at
// 18 percent gives 500 + 90, shown as $590.00.
QString describe(const Invoice& invoice) {
  // One arg call with several texts fills the places in a single pass, so a "%3" inside a
  // customer's name stays as typed. Chained calls would substitute into it.
  return QStringLiteral("Invoice %1 for %2, %3")
      .arg(invoiceLabel(invoice), invoice.customerName(),
           cents(toCents(invoiceSums(invoice.items()).total()), invoice.companyCurrencySymbolSnapshot()));
}

QString describe(const Client& client) { return QStringLiteral("Client ") + client.businessName(); }

QString describe(const CatalogItem& item, const QString& symbol) {
  const QString price = cents(toCents(item.unitPrice()), symbol);
  if (item.sku().isEmpty()) return QStringLiteral("Product %1, %2").arg(item.name(), price);
  return QStringLiteral("Product %1 (SKU %2), %3").arg(item.name(), item.sku(), price);
}

QString describe(const Staff& member) {
  return QStringLiteral("Staff member %1 (%2)").arg(member.name(), roleLabel(member));
}

QString describe(const Company& company) { return QStringLiteral("Company ") + company.name(); }

QString describe(const Account& account) {
  // simplified closes the gap an empty code leaves: "" and "Cash" give "Account Cash".
  return QStringLiteral("Account %1 %2").arg(account.code(), account.name()).simplified();
}

QString describe(const JournalEntry& entry, const QString& symbol) {
  std::int64_t debits = 0;
  for (const JournalLine& line : entry.lines())
    debits += line.debitCents();
  // A description of only blanks falls back to the id. simplified also turns line breaks into
  // single spaces, which keeps the summary on one line.
  const QString what = entry.description().trimmed().isEmpty() ? entry.id() : entry.description().simplified();
  return QStringLiteral("Journal entry %1, %2").arg(what, cents(debits, symbol));
}

// The parameter hides the function of the same name in here, so the caller must pass the finished
// label.
QString describe(const Payment& payment, const QString& invoiceLabel, const QString& symbol) {
  return QStringLiteral("Payment of %1 on invoice %2").arg(cents(toCents(payment.amount()), symbol), invoiceLabel);
}

QString summary(const QString& description, const QString& action) {
  for (const Words& words : allWords()) {
    if (words.action == action) return description + QStringLiteral(", ") + QString::fromUtf16(words.inLine);
  }
  return description + QStringLiteral(", ") + action;
}

QString actionLabel(const QString& action) {
  for (const Words& words : allWords()) {
    if (words.action == action) return QString::fromUtf16(words.alone);
  }
  return action;
}

QString kindLabel(const QString& kind) {
  static const std::array<std::pair<const char16_t*, const char16_t*>, 9> labels{{
      {u"companies", u"Company"},
      {u"staff", u"Staff"},
      {u"invoices", u"Invoices"},
      {u"clients", u"Clients"},
      {u"catalogItems", u"Products"},
      {u"accounts", u"Accounts"},
      {u"journalEntries", u"Journal entries"},
      {u"payments", u"Payments"},
      {u"backups", u"Backups"},
  }};
  for (const auto& [key, label] : labels) {
    // The comparison is case-sensitive: "catalogItems" gives "Products", but "catalogitems" would
    // be returned as it is.
    if (kind == QStringView(key)) return QString::fromUtf16(label);
  }
  return kind;
}

}  // namespace venquil::activity
