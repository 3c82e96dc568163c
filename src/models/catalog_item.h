#pragma once

#include "core/json.h"

#include <QString>

namespace venquil {

// A product or service the company sells. Invoice lines name it by name or sku.
class CatalogItem {
 public:
  struct Fields {
    QString id;  // "item" + ms
    QString companyId;
    QString name;
    QString description;
    QString sku;                // "" when the item has none
    double unitPrice = 0;       // major currency unit
    double defaultTaxRate = 0;  // percent
    bool isInventoryTracked = false;
    bool operator==(const Fields&) const = default;
  };

  CatalogItem() = default;
  explicit CatalogItem(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& name() const { return f_.name; }
  [[nodiscard]] const QString& description() const { return f_.description; }
  [[nodiscard]] const QString& sku() const { return f_.sku; }
  [[nodiscard]] double unitPrice() const { return f_.unitPrice; }
  [[nodiscard]] double defaultTaxRate() const { return f_.defaultTaxRate; }
  [[nodiscard]] bool isInventoryTracked() const { return f_.isInventoryTracked; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError.
  static CatalogItem fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const CatalogItem&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
