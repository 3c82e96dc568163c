#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace venquil {

// A company: the workspace every other record belongs to.
class Company {
 public:
  struct Fields {
    QString id;                       // "c" + ms
    QString name;                     // trimmed when created
    QString ownerEmail;               // lower case; the guest identifier for the guest
    std::optional<QString> logoPath;  // picture form
    std::optional<QString> address;
    std::optional<QString> phone;
    QString currency = QStringLiteral("USD");  // ISO 4217
    QString currencySymbol = QStringLiteral("$");
    std::optional<QString> customTerms;
    std::optional<QString> taxId;
    std::optional<QString> ownerUid;  // sign-in account id; none for the guest and older companies
    // What new invoice numbers start with; none reads as kDefaultInvoicePrefix.
    std::optional<QString> invoicePrefix;
    bool operator==(const Fields&) const = default;
  };

  Company() = default;
  explicit Company(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& name() const { return f_.name; }
  [[nodiscard]] const QString& ownerEmail() const { return f_.ownerEmail; }
  [[nodiscard]] const std::optional<QString>& logoPath() const { return f_.logoPath; }
  [[nodiscard]] const std::optional<QString>& address() const { return f_.address; }
  [[nodiscard]] const std::optional<QString>& phone() const { return f_.phone; }
  [[nodiscard]] const QString& currency() const { return f_.currency; }
  [[nodiscard]] const QString& currencySymbol() const { return f_.currencySymbol; }
  [[nodiscard]] const std::optional<QString>& customTerms() const { return f_.customTerms; }
  [[nodiscard]] const std::optional<QString>& taxId() const { return f_.taxId; }
  [[nodiscard]] const std::optional<QString>& ownerUid() const { return f_.ownerUid; }
  [[nodiscard]] const std::optional<QString>& invoicePrefix() const { return f_.invoicePrefix; }
  // The prefix new invoice numbers take: the stored one, else the default.
  [[nodiscard]] QString invoiceNumberPrefix() const;
  // A copy of every field, to build a changed record from.
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError.
  static Company fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const Company&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
