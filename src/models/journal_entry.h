#pragma once

#include "core/date_time.h"
#include "core/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace venquil {

// One debit or credit line; it exists only inside JournalEntry::lines.
class JournalLine {
 public:
  struct Fields {
    QString accountId;    // "" only on a line not yet assigned in the editor
    QString accountName;  // the account's name when it was chosen
    std::int64_t debitCents = 0;
    std::int64_t creditCents = 0;
    bool operator==(const Fields&) const = default;
  };

  JournalLine() = default;
  explicit JournalLine(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& accountId() const { return f_.accountId; }
  [[nodiscard]] const QString& accountName() const { return f_.accountName; }
  [[nodiscard]] std::int64_t debitCents() const { return f_.debitCents; }
  [[nodiscard]] std::int64_t creditCents() const { return f_.creditCents; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // Throws json::ReadError; a real in a cents field is refused.
  static JournalLine fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const JournalLine&) const = default;

 private:
  Fields f_;
};

// One double-entry journal entry.
class JournalEntry {
 public:
  struct Fields {
    QString id;  // ms
    QString companyId;
    DateTime date;
    QString description;
    QList<JournalLine> lines;
    std::optional<QString> reference;  // carried through, set by no screen
    bool operator==(const Fields&) const = default;
  };

  JournalEntry() = default;
  explicit JournalEntry(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const DateTime& date() const { return f_.date; }
  [[nodiscard]] const QString& description() const { return f_.description; }
  [[nodiscard]] const QList<JournalLine>& lines() const { return f_.lines; }
  [[nodiscard]] const std::optional<QString>& reference() const { return f_.reference; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // The debits add up to the credits, as exact integers. No lines, or only
  // zero amounts, is balanced.
  [[nodiscard]] bool isBalanced() const;

  // Throws json::ReadError; "date" is required and must parse.
  static JournalEntry fromJson(const json::Value& object);
  // Keys: id, companyId, date, description, reference, lines.
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const JournalEntry&) const = default;

 private:
  Fields f_;
};

}  // namespace venquil
