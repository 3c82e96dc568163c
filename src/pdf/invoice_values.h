// What an invoice document shows, worked out once from the invoice, the
// current company and its clients before anything is laid out.
#pragma once

#include "models/client.h"
#include "models/company.h"
#include "models/invoice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace venquil::pdf {

inline constexpr QStringView kDefaultTerms =
    u"Full payment is due upon receipt of this invoice.\n"
    u"Late payments may incur additional charges or\n"
    u"interest as per the applicable laws.";

struct InvoiceValues {
  QString companyName;
  QString companyAddress;
  QString companyPhone;
  QString companyTaxId;
  std::optional<QString> logo;  // picture form
  QString currencySymbol;
  QString termsAndConditions;
  QString customerPhone;
  QString customerEmail;
  QString customerTaxId;
  // What was paid against the invoice, in cents: "Balance Due" is the
  // total less this.
  std::int64_t paidCents = 0;
  bool operator==(const InvoiceValues&) const = default;
};

// The company's own values win over the invoice's snapshots, so a corrected
// address shows on old invoices too; the customer's contact lines come only
// from the client list, never from the snapshots.
InvoiceValues resolveInvoiceValues(const Invoice& invoice, const std::optional<Company>& company,
                                   const QList<Client>& clients);

struct InvoiceTotals {
  double subTotal = 0;
  double tax = 0;
  double total = 0;
};

// Each line's tax is (qty x rate) x (taxRate / 100), in that order. The
// editor divides the product instead; the two can differ by a halfway cent,
// and the printed document keeps its own order, so this is not shared.
InvoiceTotals documentTotals(const QList<InvoiceItem>& items);

// "Both" is the original then the customer copy; any other text is one copy
// labelled with that text.
QStringList copyLabels(const QString& copy);

}  // namespace venquil::pdf
