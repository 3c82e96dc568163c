/*
 * Checks and hashes PINs, moving the slow hash work to the thread pool while the awaiting
 * coroutine is suspended. Single checks and hashes run as one pool task, a search over many stored
 * PINs is split among several workers, and whole staff lists are mapped in parallel. Values
 * already in hash form pass through the hashing functions unchanged. The work lambdas capture
 * copies, so the tasks share nothing except the best index found by a search.
 */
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
  // A hash must not be hashed again: the result would no longer match the member's PIN.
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
  auto finding = firstMatch(std::move(storedPins), std::move(pin));
  const std::optional<PinMatch> match = co_await std::move(finding);
  co_return match.has_value();
}

QCoro::Task<std::optional<PinMatch>> firstMatch(QStringList storedPins, QString pin) {
  // The clamp below needs an upper bound of at least 1, so an empty list has to leave here.
  if (storedPins.isEmpty()) co_return std::nullopt;
  // The lowest matching index, so the answer does not depend on which
  // worker got there first; a worker stops once a match below its next
  // candidate is known.
  const auto found = std::make_shared<std::atomic<qsizetype>>(storedPins.size());
  const int workers = static_cast<int>(std::clamp<qsizetype>(QThread::idealThreadCount(), 1, storedPins.size()));
  QList<QFuture<void>> futures;
  for (int w = 0; w < workers; ++w) {
    const auto work = [storedPins, pin, found, w, workers] {
      // Each worker strides through its own indexes: with 3 workers, worker 0 takes 0, 3, 6 and
      // worker 2 takes 2, 5, 8. Once 5 is found, worker 0 still tries 3, which could be a lower
      // match, but stops before 6. A check already running is not interrupted.
      for (qsizetype i = w; i < storedPins.size() && i < found->load(); i += workers) {
        if (!pinMatches(storedPins[i], pin)) continue;
        qsizetype seen = found->load();
        // A failed exchange reloads `seen`, so the loop ends once `i` is stored or another worker
        // has stored a lower index.
        while (i < seen && !found->compare_exchange_weak(seen, i)) {
        }
        return;
      }
    };
    futures.append(QtConcurrent::run(work));
  }
  // All workers must end before `found` is read, since a slower one may still lower it. It keeps
  // the list's size when nothing matched.
  for (QFuture<void>& future : futures) {
    co_await future;
  }
  const qsizetype index = found->load();
  if (index >= storedPins.size()) co_return std::nullopt;
  PinMatch match;
  match.index = index;
  if (pinNeedsRehash(storedPins[index])) {
    auto hashing = hashOffThread(pin);
    const QString rehashed = co_await std::move(hashing);
    match.rehashed = rehashed;
  }
  co_return match;
}

QCoro::Task<PinCheck> check(QString storedPin, QString pin) {
  // Tested before any hashing, so a count above the cap never costs a run.
  if (pinHashAboveCap(storedPin)) {
    PinCheck reset;
    reset.mustBeReset = true;
    co_return reset;
  }
  const auto work = [storedPin, pin] {
    PinCheck result;
    result.matched = pinMatches(storedPin, pin);
    // The new hash is made from the typed PIN, which is known to be right only after the match.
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
  // The results come back in the order of the input, so each member keeps its place in the list.
  QFuture<Staff> future = QtConcurrent::mapped(staff, hashedNow);
  co_await future;
  co_return future.results();
}

QCoro::Task<std::optional<QList<Staff>>> withHashedPins(QList<Staff> staff, std::stop_token stop,
                                                        HashProgress progress) {
  // Positions in `staff` of the PINs still in clear, so each round can write its results back in
  // place.
  QList<qsizetype> inClear;
  for (qsizetype i = 0; i < staff.size(); ++i) {
    if (!isPinHash(staff[i].pin())) inClear.append(i);
  }
  const qsizetype total = inClear.size();
  const qsizetype round = std::max(1, QThread::idealThreadCount());
  // With 10 PINs in clear and 4 threads, rounds start at 0, 4 and 8, the last holding two;
  // progress reports 0, 4, 8 and finally 10 of 10.
  for (qsizetype from = 0; from < total; from += round) {
    if (stop.stop_requested()) co_return std::nullopt;
    if (progress) progress(from, total);
    QList<Staff> batch;
    for (qsizetype k = from; k < std::min(total, from + round); ++k)
      batch.append(staff[inClear[k]]);
    QFuture<Staff> future = QtConcurrent::mapped(batch, hashedNow);
    co_await future;
    const QList<Staff> hashed = future.results();
    for (qsizetype k = 0; k < hashed.size(); ++k)
      staff[inClear[from + k]] = hashed[k];
  }
  // A stop requested during the last round still gives none, though every PIN is hashed by then.
  if (stop.stop_requested()) co_return std::nullopt;
  if (progress && total > 0) progress(total, total);
  co_return staff;
}

}  // namespace venquil::pins
