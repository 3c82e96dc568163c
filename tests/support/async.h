// Running coroutines to completion in tests, where a blocking wait is fine.
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace venquil::test {

// The event loop the awaited work needs comes from the binary's main()
// (support/app_environment.h); this only checks that it is there.
inline void ensureApplication() {
  Q_ASSERT_X(QCoreApplication::instance() != nullptr, "ensureApplication",
             "tests run from the support library's main()");
}

namespace detail {
template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

// The awaited value goes into a local first (core/coro_rules.h, rule 3).
template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome.value = true;
    } else {
      auto value = co_await std::move(task);
      outcome.value.emplace(std::move(value));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<Outcome<T>>* done, QEventLoop* loop) {
  auto captured = capture(std::move(task));
  Outcome<T> outcome = co_await std::move(captured);
  done->emplace(std::move(outcome));
  loop->quit();
}

// How long a test waits for one task before it gives up on the whole
// binary: VENQUIL_AWAIT_SECONDS, else two minutes (a sanitizer build is slow).
inline int awaitLimitMs() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("VENQUIL_AWAIT_SECONDS", &ok);
  return (ok && seconds > 0 ? seconds : 120) * 1000;
}
}  // namespace detail

// Hands out the workspace's change notices (and any other queued call)
// waiting now, as the next turn of the event loop would.
inline void deliverQueued() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// Waits for the task and gives its result, or rethrows its exception, which
// a bare QCoro::waitFor does not pass on. Notices the task caused are
// delivered before it returns. A task that never ends stops the test binary
// with a message after a bounded time instead of spinning for ever.
template <typename T>
T await(QCoro::Task<T> task) {
  ensureApplication();
  std::optional<detail::Outcome<T>> done;
  QEventLoop loop;
  auto driving = detail::drive(std::move(task), &done, &loop);
  if (!done) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop,
                     [] { qFatal("test::await: a task did not finish within %d s", detail::awaitLimitMs() / 1000); });
    limit.start(detail::awaitLimitMs());
    loop.exec();
  }
  deliverQueued();
  if (done->error) std::rethrow_exception(done->error);
  if constexpr (!std::is_void_v<T>) return std::move(*done->value);
}

}  // namespace venquil::test
