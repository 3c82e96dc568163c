/*
 * Converts a company to and from JSON and works out the prefix for its invoice numbers. The
 * default prefix is never filled in on reading or writing, only when invoiceNumberPrefix is
 * called, so the record still shows whether the company chose one.
 */
#include "models/company.h"

#include "models/invoice_number.h"

#include <rapidjson/document.h>

namespace venquil {

Company Company::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // The currency fallbacks repeat the defaults in Company::Fields, and the invoice's currency
  // snapshots use the same pair; a change to one belongs in all of them.
  return Company({
      .id = r.text("id"),
      .name = r.text("name"),
      .ownerEmail = r.text("ownerEmail"),
      .logoPath = r.optionalText("logoPath"),
      .address = r.optionalText("address"),
      .phone = r.optionalText("phone"),
      .currency = r.text("currency", QStringLiteral("USD")),
      .currencySymbol = r.text("currencySymbol", QStringLiteral("$")),
      .customTerms = r.optionalText("customTerms"),
      .taxId = r.optionalText("taxId"),
      .ownerUid = r.optionalText("ownerUid"),
      .invoicePrefix = r.optionalText("invoicePrefix"),
  });
}

json::Value Company::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter writer(v, alloc);
  writer.text("id", f_.id)
      .text("name", f_.name)
      .text("ownerEmail", f_.ownerEmail)
      .optionalText("logoPath", f_.logoPath)
      .optionalText("address", f_.address)
      .optionalText("phone", f_.phone)
      .text("currency", f_.currency)
      .text("currencySymbol", f_.currencySymbol)
      .optionalText("customTerms", f_.customTerms)
      .optionalText("taxId", f_.taxId)
      .optionalText("ownerUid", f_.ownerUid);
  // Only a company whose prefix was set has the key: one that never chose
  // is written as it always was, and follows the default.
  if (f_.invoicePrefix) writer.text("invoicePrefix", *f_.invoicePrefix);
  return v;
}

// Only a missing prefix gives the default. One set to empty text counts as chosen and is returned
// empty.
QString Company::invoiceNumberPrefix() const { return f_.invoicePrefix.value_or(kDefaultInvoicePrefix.toString()); }

}  // namespace venquil
