/*
 * Converts a client to and from JSON under the same keys, with gstTaxId as the only optional
 * field.
 */
#include "models/client.h"

#include <rapidjson/document.h>

namespace venquil {

Client Client::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // The fallback for paymentTerms repeats the default in Client::Fields, so change both together.
  return Client({
      .id = r.text("id"),
      .companyId = r.text("companyId"),
      .businessName = r.text("businessName"),
      .primaryContactName = r.text("primaryContactName"),
      .email = r.text("email"),
      .phone = r.text("phone"),
      .address = r.text("address"),
      .paymentTerms = r.text("paymentTerms", QStringLiteral("Due on Receipt")),
      .gstTaxId = r.optionalText("gstTaxId"),
  });
}

// The members are allocated from alloc, as RapidJSON does it, so the returned value may be used
// only while that allocator lives.
json::Value Client::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("businessName", f_.businessName)
      .text("primaryContactName", f_.primaryContactName)
      .text("email", f_.email)
      .text("phone", f_.phone)
      .text("address", f_.address)
      .text("paymentTerms", f_.paymentTerms)
      .optionalText("gstTaxId", f_.gstTaxId);
  return v;
}

}  // namespace venquil
