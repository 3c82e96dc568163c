/*
 * Converts invoices and their lines to and from JSON and adds up the lines' amounts and tax. An
 * invoice passes each element of its items array to InvoiceItem and keeps company and customer
 * details as its own snapshot fields, so reading one needs no other record. The stored amount is
 * read and written as it stands; invoiceSums works from the lines alone and does not touch it.
 */
#include "models/invoice.h"

#include <rapidjson/document.h>

namespace venquil {

InvoiceItem InvoiceItem::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // qty and rate are required because invoiceSums multiplies them: a silent zero would turn the
  // line into a free one.
  return InvoiceItem({
      .name = r.text("name"),
      .sku = r.text("sku"),
      .description = r.text("description"),
      .qty = r.requiredReal("qty"),
      .rate = r.requiredReal("rate"),
      .taxRate = r.real("taxRate"),
  });
}

json::Value InvoiceItem::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("name", f_.name)
      .text("sku", f_.sku)
      .text("description", f_.description)
      .real("qty", f_.qty)
      .real("rate", f_.rate)
      .real("taxRate", f_.taxRate);
  return v;
}

// Nothing is rounded here, so fractions of a cent lost on single lines cannot add up. Lines of 3 x
// 19.99 at 10 percent and 1 x 5 at 0 percent give a subTotal of 64.97, tax of 5.997 and a total of
// 70.967, which rounds to 70.97. An empty list gives zeros.
InvoiceSums invoiceSums(const QList<InvoiceItem>& items) {
  InvoiceSums sums;
  for (const InvoiceItem& line : items) {
    const double amount = line.qty() * line.rate();
    sums.subTotal += amount;
    // Each line is taxed at its own rate; the invoice-wide taxRate plays no part. Keep the order
    // of operations, since dividing first can change the last digits of a double and so the figure
    // the user saw.
    sums.tax += (amount * line.taxRate()) / 100;
  }
  return sums;
}

Invoice Invoice::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // A named local, because the items are appended to it afterwards. The fallback texts repeat the
  // defaults in Invoice::Fields and must stay in step with them.
  Fields f{
      .id = r.requiredText("id"),
      .companyId = r.requiredText("companyId"),
      .customerName = r.requiredText("customerName"),
      .amount = r.requiredReal("amount"),
      .date = r.requiredText("date"),
      .description = r.requiredText("description"),
      .dueDate = r.optionalText("dueDate"),
      .terms = r.optionalText("terms"),
      .billToAddress = r.optionalText("billToAddress"),
      .shipToAddress = r.optionalText("shipToAddress"),
      .taxRate = r.real("taxRate"),
      .items = {},
      .companyNameSnapshot = r.text("companyNameSnapshot", QStringLiteral("Unknown Company")),
      .companyAddressSnapshot = r.optionalText("companyAddressSnapshot"),
      .companyPhoneSnapshot = r.optionalText("companyPhoneSnapshot"),
      .companyLogoPathSnapshot = r.optionalText("companyLogoPathSnapshot"),
      .companyCurrencySnapshot = r.text("companyCurrencySnapshot", QStringLiteral("USD")),
      .companyCurrencySymbolSnapshot = r.text("companyCurrencySymbolSnapshot", QStringLiteral("$")),
      .companyCustomTermsSnapshot = r.optionalText("companyCustomTermsSnapshot"),
      .companyTaxIdSnapshot = r.optionalText("companyTaxIdSnapshot"),
      .customerEmailSnapshot = r.optionalText("customerEmailSnapshot"),
      .customerPhoneSnapshot = r.optionalText("customerPhoneSnapshot"),
      .number = r.optionalText("number"),
  };
  // The lambda fills f by reference, so this step has to come before f is moved into the Invoice.
  json::forEachObject(r, "items", "item", [&f](const json::ObjectReader& item) {
    // ObjectReader has checked the element is an object; read it as one.
    f.items.append(InvoiceItem::fromJson(item.object()));
  });
  return Invoice(std::move(f));
}

json::Value Invoice::toJson(json::Allocator& alloc) const {
  json::Value items(rapidjson::kArrayType);
  // Reserving once spares PushBack from regrowing the array. An invoice without lines still gets
  // an "items" key, holding an empty array.
  items.Reserve(static_cast<rapidjson::SizeType>(f_.items.size()), alloc);
  for (const InvoiceItem& item : f_.items)
    items.PushBack(item.toJson(alloc), alloc);

  json::Value v;
  json::ObjectWriter writer(v, alloc);
  // The order of this chain is the order of the keys in the output, not that of Fields: the
  // snapshots come before dueDate here. Place a new key with the peers' expected order in mind.
  writer.text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("customerName", f_.customerName)
      .real("amount", f_.amount)
      .text("date", f_.date)
      .text("description", f_.description)
      .text("companyNameSnapshot", f_.companyNameSnapshot)
      .text("companyCurrencySnapshot", f_.companyCurrencySnapshot)
      .text("companyCurrencySymbolSnapshot", f_.companyCurrencySymbolSnapshot)
      .optionalText("companyAddressSnapshot", f_.companyAddressSnapshot)
      .optionalText("companyPhoneSnapshot", f_.companyPhoneSnapshot)
      .optionalText("companyLogoPathSnapshot", f_.companyLogoPathSnapshot)
      .optionalText("companyCustomTermsSnapshot", f_.companyCustomTermsSnapshot)
      .optionalText("companyTaxIdSnapshot", f_.companyTaxIdSnapshot)
      .optionalText("customerEmailSnapshot", f_.customerEmailSnapshot)
      .optionalText("customerPhoneSnapshot", f_.customerPhoneSnapshot)
      .optionalText("dueDate", f_.dueDate)
      .optionalText("terms", f_.terms)
      .optionalText("billToAddress", f_.billToAddress)
      .optionalText("shipToAddress", f_.shipToAddress)
      .real("taxRate", f_.taxRate)
      .value("items", items);
  // Only a numbered invoice has the key: one from before numbering is
  // written as it always was.
  if (f_.number) writer.text("number", *f_.number);
  return v;
}

}  // namespace venquil
