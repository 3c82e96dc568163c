#pragma once
// The one-line summaries of the activity trail: how each kind of record is
// named in a line, and the words of each action. Only what identifies the
// record goes in (a name, a label, an amount); never a PIN, a hash, a
// picture or an address.

#include <QString>

#include "models/account.h"
#include "models/catalog_item.h"
#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "models/payment.h"
#include "models/staff.h"

namespace venquil::activity {

// How a line names an invoice: every line about an invoice or its payments
// goes through here.
QString invoiceLabel(const Invoice& invoice);

// "Invoice inv123 for Birch & Sons, $590.00".
QString describe(const Invoice& invoice);
// "Client Birch & Sons".
QString describe(const Client& client);
// "Product Desk lamp (SKU L-1), $25.00"; `symbol` is the company's currency sign.
QString describe(const CatalogItem& item, const QString& symbol);
// "Staff member Ann Lee (Admin)".
QString describe(const Staff& member);
// "Company Birch Ltd".
QString describe(const Company& company);
// "Account 1000 Cash".
QString describe(const Account& account);
// "Journal entry Rent for March, $1,200.00" (the debits' total).
QString describe(const JournalEntry& entry, const QString& symbol);
// "Payment of $50.00 on invoice inv123"; `invoiceLabel` as invoiceLabel gives it.
QString describe(const Payment& payment, const QString& invoiceLabel, const QString& symbol);

// The description followed by the action's words: "…, deleted", "…, PIN
// changed". An action this program does not know is shown as stored.
QString summary(const QString& description, const QString& action);

// The words shown for an action alone, for filters: "Created", "PIN changed".
QString actionLabel(const QString& action);
// The words shown for a kind (a collection name): "Invoices", "Staff".
QString kindLabel(const QString& kind);

}  // namespace venquil::activity
