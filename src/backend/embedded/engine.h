// The one SQLite connection of an embedded backend and the worker thread that
// uses it, so that slow work (password hashing, large queries) never holds up
// the user interface.
#pragma once

#include "backend/embedded/sqlite.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

namespace venquil::backend::embedded {

inline constexpr int kSchemaVersion = 2;

class Engine {
 public:
  // Opens the file, creating it and its tables when absent (unless
  // read-only). Throws BackendError.
  Engine(const QString& path, Connection::Mode mode);
  // Waits for work already handed to the worker.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs fn(Connection&) on the worker; its result, or its exception, comes
  // back to the awaiting coroutine on the caller's thread. Pass a named
  // lambda (core/coro_rules.h, rule 2).
  template <typename Fn>
  auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, Connection&>>;

  // For work that must happen before anything else may use the connection
  // (opening, the inspection command).
  template <typename Fn>
  auto runNow(Fn fn) {
    std::lock_guard lock(mutex_);
    return fn(connection_);
  }

  [[nodiscard]] const QString& path() const { return path_; }
  // Whether the file keeps large preference values in pieces (version 2 on;
  // an older file opened read-only does not).
  [[nodiscard]] bool hasPreferenceChunks() const { return version_ >= 2; }

 private:
  void prepareSchema();
  int schemaVersion();

  QString path_;
  int version_ = 0;
  std::mutex mutex_;
  Connection connection_;
  QThreadPool pool_;
};

template <typename Fn>
auto Engine::run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, Connection&>> {
  using T = std::invoke_result_t<Fn, Connection&>;
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  // The result travels beside the future rather than through it
  // (core/coro_rules.h, rule 3).
  struct Outcome {
    std::optional<Value> value;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  QFuture<void> future = QtConcurrent::run(&pool_, [this, outcome, fn = std::move(fn)]() {
    std::lock_guard lock(mutex_);
    try {
      if constexpr (std::is_void_v<T>) {
        fn(connection_);
        outcome->value.emplace();
      } else {
        outcome->value.emplace(fn(connection_));
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
  });
  co_await future;
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) {
    Value value = std::move(*outcome->value);
    co_return value;
  }
}

}  // namespace venquil::backend::embedded
