/*
 * Holds a customer's details as a record without setters: values enter through Fields and leave
 * through const accessors. To change one, copy fields(), edit the copy and build a new Client from
 * it.
 */
#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace venquil {

// A customer of a company. Invoices name it by businessName.
class Client {
 public:
  struct Fields {
    QString id;  // "client" + ms
    QString companyId;
    QString businessName;
    QString primaryContactName;
    QString email;
    QString phone;
    QString address;
    QString paymentTerms = QStringLiteral("Due on Receipt");
    // None and empty text are different values, and the comparison tells them apart.
    std::optional<QString> gstTaxId;
    bool operator==(const Fields&) const = default;
  };

  Client() = default;
  explicit Client(Fields fields) : f_(std::move(fields)) {}

  // The accessors return references into this object, so copy a value that must outlast the
  // client, above all when the client is a temporary.
  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& businessName() const { return f_.businessName; }
  [[nodiscard]] const QString& primaryContactName() const { return f_.primaryContactName; }
  [[nodiscard]] const QString& email() const { return f_.email; }
  [[nodiscard]] const QString& phone() const { return f_.phone; }
  [[nodiscard]] const QString& address() const { return f_.address; }
  [[nodiscard]] const QString& paymentTerms() const { return f_.paymentTerms; }
  [[nodiscard]] const std::optional<QString>& gstTaxId() const { return f_.gstTaxId; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError.
  static Client fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  // Compares every field, id included: two clients with equal details but different ids are
  // unequal.
  bool operator==(const Client&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
