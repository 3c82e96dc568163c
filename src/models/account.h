#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace venquil {

enum class AccountType { asset, liability, equity, revenue, expense };

// The bare name written in JSON: "asset", "liability", ...
QString accountTypeName(AccountType type);
// "AccountType.asset" and the like.
QString toString(AccountType type);

// An account of the company's chart of accounts.
class Account {
 public:
  struct Fields {
    QString id;    // ms
    QString code;  // as typed, e.g. "1020"
    QString name;
    AccountType type = AccountType::asset;
    std::optional<QString> parentAccountId;  // carried through, set by no screen
    QString companyId;
    bool operator==(const Fields&) const = default;
  };

  Account() = default;
  explicit Account(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& code() const { return f_.code; }
  [[nodiscard]] const QString& name() const { return f_.name; }
  [[nodiscard]] AccountType type() const { return f_.type; }
  [[nodiscard]] const std::optional<QString>& parentAccountId() const { return f_.parentAccountId; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError. A "type" that is not exactly a value's name
  // (missing, null, not text, other case, unknown) reads as asset.
  static Account fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const Account&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
