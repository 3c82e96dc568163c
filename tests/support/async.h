// Running coroutines to completion in tests, where a blocking wait is fine.
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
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
}  // namespace detail

// Waits for the task and gives its result, or rethrows its exception, which
// a bare QCoro::waitFor does not pass on.
template <typename T>
T await(QCoro::Task<T> task) {
  ensureApplication();
  auto outcome = QCoro::waitFor(detail::capture(std::move(task)));
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

}  // namespace venquil::test
