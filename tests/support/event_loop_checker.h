// Watches the event loop: a one-millisecond timer counts the turns from the
// checker's making until the watched work is done. Work that runs off the
// loop's thread lets it turn while it runs; work that blocks the thread is
// done before the loop turns at all.
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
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

  QTimer timer_;
  QElapsedTimer sinceLast_;
  int turns_ = 0;
  qint64 longestGapMs_ = 0;
};

}  // namespace venquil::test
