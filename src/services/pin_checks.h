// Every PIN check and PIN hash of the store. A hash-form check is a full
// PBKDF2 run (a tenth of a second or more), so the awaited forms run on
// worker threads and the window keeps turning while they work.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

#include "models/staff.h"

#include <QCoro/QCoroTask>

namespace venquil::pins {

// Synchronous; for a single check where the caller accepts the wait.
[[nodiscard]] bool matches(const Staff& staff, const QString& pin);
[[nodiscard]] QString hash(const QString& pin);

QCoro::Task<QString> hashOffThread(QString pin);
QCoro::Task<bool> matchesOffThread(QString storedPin, QString pin);

// Whether `pin` matches any of the stored values. They are shared out among
// the worker threads and the first match stops the others.
QCoro::Task<bool> anyMatches(QStringList storedPins, QString pin);

// The first of `storedPins` that `pin` matches, checked as anyMatches does,
// and the value to store in its place when it wants a rehash.
struct PinMatch {
  qsizetype index = -1;
  std::optional<QString> rehashed;
};
QCoro::Task<std::optional<PinMatch>> firstMatch(QStringList storedPins, QString pin);

// One check of a member's PIN, on a worker thread, with what follows from it.
struct PinCheck {
  bool matched = false;
  // The stored value is a hash above the count cap: it is not checked, and
  // the member is told kPinMustBeResetText.
  bool mustBeReset = false;
  // Matched, but stored in clear or at another count than this build's: the
  // value to store in its place.
  std::optional<QString> rehashed;
};
QCoro::Task<PinCheck> check(QString storedPin, QString pin);

// A legacy PIN in clear becomes its hash form; a hash form stays as it is.
QCoro::Task<Staff> withHashedPin(Staff staff);
// The same for every member, several at once on the workers.
QCoro::Task<QList<Staff>> withHashedPins(QList<Staff> staff);
// The same, told after each round how many of the PINs in clear are hashed
// and stopping between rounds once `stop` is requested (none then). A round
// is one hash per worker, so a stop waits a single hash at most.
using HashProgress = std::function<void(qsizetype hashed, qsizetype inClear)>;
QCoro::Task<std::optional<QList<Staff>>> withHashedPins(QList<Staff> staff, std::stop_token stop,
                                                        HashProgress progress);

// The stored PINs of the staff of `companyIds` that pass `qualifies`, in the
// order of the ids and then of the list.
template <typename Predicate>
QStringList pinsOf(const QList<Staff>& staff, const QStringList& companyIds, Predicate qualifies) {
  QStringList out;
  for (const QString& companyId : companyIds) {
    for (const Staff& member : staff) {
      if (member.companyId() == companyId && qualifies(member)) out.append(member.pin());
    }
  }
  return out;
}

// The same members themselves.
template <typename Predicate>
QList<Staff> membersOf(const QList<Staff>& staff, const QStringList& companyIds, Predicate qualifies) {
  QList<Staff> out;
  for (const QString& companyId : companyIds) {
    for (const Staff& member : staff) {
      if (member.companyId() == companyId && qualifies(member)) out.append(member);
    }
  }
  return out;
}

}  // namespace venquil::pins
