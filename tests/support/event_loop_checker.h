// Watches the event loop from the checker's making until the watched work is
// done: a queued call that queues itself again counts every turn. Work that
// waits (on a worker thread, a file, the network) lets the loop turn while it
// runs; work done in one stretch on the loop's thread is over before the loop
// turns at all. The count says which, whatever the machine's speed.
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <exception>
#include <type_traits>

namespace venquil::test {

class EventLoopChecker : public QObject {
  Q_OBJECT
 public:
  EventLoopChecker();

  // `task`, after which the turns are no longer counted.
  template <typename T>
  QCoro::Task<T> watch(QCoro::Task<T> task) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        stop();
      } else {
        T value = co_await std::move(task);
        stop();
        co_return value;
      }
    } catch (...) {
      stop();
      throw;
    }
  }

  // How often the loop turned while the work ran.
  [[nodiscard]] int turns() const { return turns_; }
  // The longest time between two turns, in milliseconds: for messages, not
  // for checks, since tests do not hold the machine to a time.
  [[nodiscard]] qint64 longestGapMs() const { return longestGapMs_; }

 private:
  void turn();
  void stop();

  QElapsedTimer sinceLast_;
  bool stopped_ = false;
  int turns_ = 0;
  qint64 longestGapMs_ = 0;
};

}  // namespace venquil::test
