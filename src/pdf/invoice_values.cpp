/*
 * Settles an invoice document's texts and sums before layout. resolveInvoiceValues chooses between
 * the company's current data, the invoice's snapshots and default terms, documentTotals adds up
 * the lines without rounding, and copyLabels turns the choice of copy into labels. The functions
 * share no state, so their order is free.
 */
#include "pdf/invoice_values.h"

namespace venquil::pdf {
namespace {

// Goes by presence, not content: an `own` value that is present but empty still wins over the
// snapshot.
QString firstPresent(const std::optional<QString>& own, const std::optional<QString>& snapshot) {
  if (own) return *own;
  return snapshot.value_or(QString());
}

}  // namespace

InvoiceValues resolveInvoiceValues(const Invoice& invoice, const std::optional<Company>& company,
                                   const QList<Client>& clients) {
  InvoiceValues v;
  if (company) {
    v.companyName = company->name();
    v.companyAddress = firstPresent(company->address(), invoice.companyAddressSnapshot());
    v.companyPhone = firstPresent(company->phone(), invoice.companyPhoneSnapshot());
    v.companyTaxId = firstPresent(company->taxId(), invoice.companyTaxIdSnapshot());
    v.logo = company->logoPath() ? company->logoPath() : invoice.companyLogoPathSnapshot();
    v.currencySymbol = company->currencySymbol();
  } else {
    v.companyName = invoice.companyNameSnapshot();
    v.companyAddress = invoice.companyAddressSnapshot().value_or(QString());
    v.companyPhone = invoice.companyPhoneSnapshot().value_or(QString());
    v.companyTaxId = invoice.companyTaxIdSnapshot().value_or(QString());
    v.logo = invoice.companyLogoPathSnapshot();
    v.currencySymbol = invoice.companyCurrencySymbolSnapshot();
  }

  // Cleared terms are often saved as an empty text rather than none; an empty
  // footer would drop the terms altogether.
  const auto nonEmpty = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
  // Unlike in firstPresent, an empty text counts as missing here, so the choice falls through from
  // the company to the snapshot and then to the default.
  if (company && nonEmpty(company->customTerms()))
    v.termsAndConditions = *company->customTerms();
  else if (nonEmpty(invoice.companyCustomTermsSnapshot()))
    v.termsAndConditions = *invoice.companyCustomTermsSnapshot();
  else
    v.termsAndConditions = kDefaultTerms.toString();

  // Without a current company there is no client list to look in.
  if (company) {
    for (const Client& client : clients) {
      // The name must match exactly, and the first match wins. Without one the contact lines stay
      // empty.
      if (client.companyId() != company->id() || client.businessName() != invoice.customerName()) continue;
      v.customerPhone = client.phone();
      v.customerEmail = client.email();
      v.customerTaxId = client.gstTaxId().value_or(QString());
      break;
    }
  }
  // paidCents is not set above, so it is still 0 on return.
  return v;
}

// A quantity of 2 at a rate of 50 with a tax rate of 10 gives 100, tax 10 and total 110. An empty
// list gives zeros.
InvoiceTotals documentTotals(const QList<InvoiceItem>& items) {
  InvoiceTotals t;
  for (const InvoiceItem& item : items) {
    const double lineAmount = item.qty() * item.rate();
    t.subTotal += lineAmount;
    t.tax += lineAmount * (item.taxRate() / 100.0);
  }
  t.total = t.subTotal + t.tax;
  return t;
}

QStringList copyLabels(const QString& copy) {
  // The comparison is case-sensitive, so "both" would be a single copy with that label.
  if (copy == u"Both") return {QStringLiteral("Original Copy"), QStringLiteral("Customer Copy")};
  return {copy};
}

}  // namespace venquil::pdf
