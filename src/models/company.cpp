#include "models/company.h"

#include <rapidjson/document.h>

namespace venquil {

Company Company::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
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
  });
}

json::Value Company::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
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
  return v;
}

}  // namespace venquil
