#include "services/pin_checks.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <memory>

#include "core/pin_hash.h"

#include <QCoro/QCoroFuture>

namespace venquil::pins {
namespace {

Staff hashedNow(const Staff& member) {
  if (isPinHash(member.pin())) return member;
  Staff::Changes changes;
  changes.pin = hashPin(member.pin());
  return member.copyWith(changes);
}

}  // namespace

bool matches(const Staff& staff, const QString& pin) { return pinMatches(staff.pin(), pin); }

QString hash(const QString& pin) { return hashPin(pin); }

QCoro::Task<QString> hashOffThread(QString pin) {
  const auto work = [pin] { return hashPin(pin); };
  QFuture<QString> future = QtConcurrent::run(work);
  const QString hashed = co_await future;
  co_return hashed;
}

QCoro::Task<bool> matchesOffThread(QString storedPin, QString pin) {
  // A value in clear is a plain comparison: no thread for that.
  if (!isPinHash(storedPin)) co_return pinMatches(storedPin, pin);
  const auto work = [storedPin, pin] { return pinMatches(storedPin, pin); };
  QFuture<bool> future = QtConcurrent::run(work);
  const bool matched = co_await future;
  co_return matched;
}

QCoro::Task<bool> anyMatches(QStringList storedPins, QString pin) {
  if (storedPins.isEmpty()) co_return false;
  const auto found = std::make_shared<std::atomic<bool>>(false);
  const int workers = static_cast<int>(std::clamp<qsizetype>(QThread::idealThreadCount(), 1, storedPins.size()));
  QList<QFuture<void>> futures;
  for (int w = 0; w < workers; ++w) {
    const auto work = [storedPins, pin, found, w, workers] {
      for (qsizetype i = w; i < storedPins.size() && !found->load(); i += workers) {
        if (pinMatches(storedPins[i], pin)) found->store(true);
      }
    };
    futures.append(QtConcurrent::run(work));
  }
  for (QFuture<void>& future : futures) {
    co_await future;
  }
  co_return found->load();
}

QCoro::Task<PinCheck> check(QString storedPin, QString pin) {
  if (pinHashAboveCap(storedPin)) {
    PinCheck reset;
    reset.mustBeReset = true;
    co_return reset;
  }
  const auto work = [storedPin, pin] {
    PinCheck result;
    result.matched = pinMatches(storedPin, pin);
    if (result.matched && pinNeedsRehash(storedPin)) result.rehashed = hashPin(pin);
    return result;
  };
  QFuture<PinCheck> future = QtConcurrent::run(work);
  const PinCheck result = co_await future;
  co_return result;
}

QCoro::Task<Staff> withHashedPin(Staff staff) {
  if (isPinHash(staff.pin())) co_return staff;
  const QString clear = staff.pin();
  auto hashing = hashOffThread(clear);
  const QString hashed = co_await std::move(hashing);
  Staff::Changes changes;
  changes.pin = hashed;
  co_return staff.copyWith(changes);
}

QCoro::Task<QList<Staff>> withHashedPins(QList<Staff> staff) {
  const bool anyInClear = std::any_of(staff.cbegin(), staff.cend(), [](const Staff& s) { return !isPinHash(s.pin()); });
  if (!anyInClear) co_return staff;
  QFuture<Staff> future = QtConcurrent::mapped(staff, hashedNow);
  co_await future;
  co_return future.results();
}

}  // namespace venquil::pins
