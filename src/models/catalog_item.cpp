/*
 * Converts a catalog item to and from JSON under the same keys in both directions. A field added
 * to CatalogItem::Fields needs an entry in both methods, or its value is lost on the way out or
 * in.
 */
#include "models/catalog_item.h"

#include <rapidjson/document.h>

namespace venquil {

CatalogItem CatalogItem::fromJson(const json::Value& object) {
  const json::ObjectReader r(object);
  // Designated initializers must follow the order in which Fields declares its members; a member
  // left out here compiles and silently takes its default.
  return CatalogItem({
      .id = r.text("id"),
      .companyId = r.text("companyId"),
      .name = r.text("name"),
      .description = r.text("description"),
      .sku = r.text("sku"),
      .unitPrice = r.real("unitPrice"),
      .defaultTaxRate = r.real("defaultTaxRate"),
      .isInventoryTracked = r.flag("isInventoryTracked"),
  });
}

json::Value CatalogItem::toJson(json::Allocator& alloc) const {
  json::Value v;
  json::ObjectWriter(v, alloc)
      .text("id", f_.id)
      .text("companyId", f_.companyId)
      .text("name", f_.name)
      .text("description", f_.description)
      .text("sku", f_.sku)
      .real("unitPrice", f_.unitPrice)
      .real("defaultTaxRate", f_.defaultTaxRate)
      .flag("isInventoryTracked", f_.isInventoryTracked);
  return v;
}

}  // namespace venquil
