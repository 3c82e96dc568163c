#pragma once
// How coroutines are written in this code base: the rules every layer keeps,
// each with one example, and the one way to start work nobody waits for.
// Files that need a rule point here rather than restating it.
//
// g++ 12 miscompiles a few shapes of co_await: the value is released once
// too often, which shows up as a crash or a corrupted heap far from the
// cause. The shapes are easy to avoid:
//
// 1. Name the task, then await the name. No temporary (a converted
//    argument, a QString built in the call, a default-constructed struct)
//    lives inside a co_await expression:
//        const QString email = field.trimmed();
//        auto load = store->loadCloudData(email);
//        co_await std::move(load);
//    not: co_await store->loadCloudData(field.trimmed());
//
// 2. No lambda with captures inside a co_await expression; name it first:
//        const auto work = [pin] { return hashPin(pin); };
//        QFuture<QString> future = QtConcurrent::run(work);
//        const QString hashed = co_await future;
//
// 3. No braced initialiser or aggregate filled straight from a co_await;
//    the result goes into a local first:
//        Company made = co_await std::move(creation);
//        result.company = made;
//    not: Result result{co_await std::move(creation)};
//
// 4. No data member named in co_return; return a local copy:
//        const User answer = user_;
//        co_return answer;
//
// Lifetimes:
//
// 5. A coroutine of an object keeps `QPointer self(this)` and, after every
//    co_await, does nothing more when `self` is null. What it needs after a
//    wait (the store, the context, texts) it copies into locals before it.
//    A call that may end the object inside itself (a step that takes its
//    page away) counts as a wait too. A sign-in or sign-out is no such
//    call: the router hears of it from the event loop, so a screen can be
//    gone only once the call has been awaited.
//
// 6. Work started without waiting goes through `coro::detach` (or a screen
//    state's `launch`): QCoro keeps what a task nobody awaits throws and
//    never shows it, so a bare `(void)task()` loses its failure.
//
// 7. Tests await with venquil::test::await, never QCoro::waitFor, which
//    drops exceptions too.
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <type_traits>

#include "core/error_text.h"
#include "core/log.h"

namespace venquil::coro {

using FailureHandler = std::function<void(const std::exception&)>;

namespace detail {

template <typename T>
QCoro::Task<> guarded(QCoro::Task<T> task, FailureHandler onFailure) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      auto answer = co_await std::move(task);
      (void)answer;
    }
  } catch (const std::exception& error) {
    if (onFailure) {
      onFailure(error);
    } else {
      logLine(QStringLiteral("Unhandled failure of background work: ") + errorText(error));
    }
  } catch (...) {
    logLine(QStringLiteral("Unhandled failure of background work"));
  }
}

}  // namespace detail

// Lets `task` run to its end without the caller waiting; its answer, if any,
// is dropped. What it throws goes to `onFailure`, or to the log when there
// is none, instead of vanishing. `onFailure` runs after a wait: it
// must check that whatever it touches is still there.
template <typename T>
void detach(QCoro::Task<T> task, FailureHandler onFailure = {}) {
  auto guard = detail::guarded(std::move(task), std::move(onFailure));
  (void)guard;
}

}  // namespace venquil::coro
