#pragma once
// One line of a company's activity trail: who changed what, and when. Lines
// are written with the change they tell of and never changed afterwards;
// they hold what a person needs to read them, never a PIN, a hash, a
// picture or any other secret of the record they name.

#include "core/json.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace venquil {

// The stored texts of the actions. Kept as texts so a line written by a
// later version with an action this one does not know still reads and
// still shows its summary.
namespace activity_actions {
inline const QString kCreated = QStringLiteral("created");
inline const QString kChanged = QStringLiteral("changed");
inline const QString kDeleted = QStringLiteral("deleted");
inline const QString kRestored = QStringLiteral("restored");
inline const QString kPinChanged = QStringLiteral("pinChanged");
inline const QString kPinReset = QStringLiteral("pinReset");
inline const QString kBackupMade = QStringLiteral("backupMade");
}  // namespace activity_actions

class ActivityLine {
 public:
  struct Fields {
    QString id;  // "act" + ms + "-" + a random part: many lines share a millisecond
    QString companyId;
    QString when;  // ISO-8601 UTC text, as this program's clock saw it
    // Set by the database on its own clock when the line is stored, so lines
    // of several machines order by one clock; none until then.
    std::optional<QString> serverTime;
    QString staffId;    // empty when nobody was logged in with a PIN
    QString staffName;  // as the member was named at that time
    QString action;     // one of activity_actions
    QString kind;       // the collection of the record, "companies" for the company itself
    QString recordId;
    QString summary;  // one line a person can read
    bool operator==(const Fields&) const = default;
  };

  ActivityLine() = default;
  explicit ActivityLine(Fields fields) : f_(std::move(fields)) {}

  [[nodiscard]] const QString& id() const { return f_.id; }
  [[nodiscard]] const QString& companyId() const { return f_.companyId; }
  [[nodiscard]] const QString& when() const { return f_.when; }
  [[nodiscard]] const std::optional<QString>& serverTime() const { return f_.serverTime; }
  [[nodiscard]] const QString& staffId() const { return f_.staffId; }
  [[nodiscard]] const QString& staffName() const { return f_.staffName; }
  [[nodiscard]] const QString& action() const { return f_.action; }
  [[nodiscard]] const QString& kind() const { return f_.kind; }
  [[nodiscard]] const QString& recordId() const { return f_.recordId; }
  [[nodiscard]] const QString& summary() const { return f_.summary; }
  [[nodiscard]] const Fields& fields() const { return f_; }

  // The time lines are ordered by: the database's when it has set one,
  // else the program's.
  [[nodiscard]] const QString& orderTime() const { return f_.serverTime ? *f_.serverTime : f_.when; }

  // Throws json::ReadError; "id", "companyId", "when", "action", "kind" and
  // "summary" are required.
  static ActivityLine fromJson(const json::Value& object);
  [[nodiscard]] json::Value toJson(json::Allocator& alloc) const;

  bool operator==(const ActivityLine&) const = default;

 private:
  Fields f_;
};

// The collection of the lines. Not one of the record kinds: a company's
// lines are never loaded with it, only read a page at a time.
inline constexpr QStringView kActivityCollection = u"activity";

// The field the database sets to its own time when it stores a line.
inline constexpr const char* kActivityServerTimeField = "serverTime";

// A new line id for the time `ms`.
QString newActivityId(std::int64_t ms);

}  // namespace venquil
