#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

namespace venquil {

// Derived from Staff::role, never stored.
enum class StaffRole { owner, admin, staff };

// "StaffRole.owner" and the like.
QString toString(StaffRole role);

// One person's profile within one company.
class Staff {
 public:
  struct Fields {
    QString id;
    QString companyId;
    QString name;
    QString role = QStringLiteral("staff");     // compared without regard to case
    QString pin;                                // hash form, or a legacy PIN in clear
    std::optional<QString> profilePicturePath;  // picture form
    std::optional<QString> phone;
    std::optional<QString> dob;       // e.g. 1987-04-09
    std::optional<QString> timezone;  // free text, e.g. UTC+05:30
    std::optional<QString> ownerUid;  // on the creator's profile made with a new company only
    bool operator==(const Fields&) const = default;
  };

  // What copyWith may change; a field left out (or none) keeps its value.
  struct Changes {
    std::optional<QString> name;
    std::optional<QString> pin;
    std::optional<QString> profilePicturePath;
    std::optional<QString> phone;
    std::optional<QString> dob;
    std::optional<QString> timezone;
  };

  Staff() = default;
  explicit Staff(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& name() const { return f_.name; }
  [[nodiscard]] const QString& role() const { return f_.role; }
  [[nodiscard]] const QString& pin() const { return f_.pin; }
  [[nodiscard]] const std::optional<QString>& profilePicturePath() const { return f_.profilePicturePath; }
  [[nodiscard]] const std::optional<QString>& phone() const { return f_.phone; }
  [[nodiscard]] const std::optional<QString>& dob() const { return f_.dob; }
  [[nodiscard]] const std::optional<QString>& timezone() const { return f_.timezone; }
  [[nodiscard]] const std::optional<QString>& ownerUid() const { return f_.ownerUid; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // "owner" or "admin" in any letter case; every other text is staff.
  [[nodiscard]] StaffRole staffRole() const;
  [[nodiscard]] bool isOwnerOrAdmin() const;
  // id, companyId, role and ownerUid are always kept.
  [[nodiscard]] Staff copyWith(const Changes& changes) const;

  // Throws json::ReadError.
  static Staff fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const Staff&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
