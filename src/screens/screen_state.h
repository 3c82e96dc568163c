#pragma once
// The base of every screen's state. A state lives as long as its screen is
// shown: whoever takes the screen away deletes the state at once (its view
// may go a moment later), so a call that finishes afterwards finds its
// QPointer null and does nothing more. The router hears of a sign-in or
// sign-out from the event loop and ends the screens it shows there, which
// may be before the call that signed in or out has given its answer: after
// awaiting one, a state touches nothing of itself until it has checked that
// it is still alive. The rules every coroutine here keeps are in
// core/coro_rules.h.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <concepts>
#include <optional>
#include <type_traits>

#include "backend/backend_error.h"
#include "core/coro_rules.h"
#include "screens/screen_context.h"

namespace venquil {

class ScreenState : public QObject {
  Q_OBJECT
 public:
  // `context` must outlive this state.
  explicit ScreenState(ScreenContext& context, QObject* parent = nullptr) : QObject(parent), context_(&context) {}

  // Whether the screen waits for something it started; views disable what
  // would start a second one.
  [[nodiscard]] bool isBusy() const { return busy_; }
  [[nodiscard]] ScreenContext& context() const { return *context_; }

  // Starts a coroutine of this state that nobody waits for, such as what a
  // button press runs: launch(&LoginScreenState::_login). What it throws is
  // logged rather than lost. Everything it needs of the state is read
  // before the coroutine starts, since the coroutine may end the state
  // before its first wait (a step that takes its page away); the coroutine
  // itself checks after each of its waits that the state is still there.
  template <typename S, typename T, typename... Params, typename... Args>
  void launch(QCoro::Task<T> (S::*method)(Params...), Args&&... args) {
    S* self = static_cast<S*>(this);
    start([&] { return (self->*method)(std::forward<Args>(args)...); });
  }
  // The same for any callable that starts a task.
  template <typename Work>
  void launch(Work work) {
    start(work);
  }

 Q_SIGNALS:
  void busyChanged(bool busy);

 protected:
  // Emits busyChanged only when the flag really changes.
  void setBusy(bool busy);

  // Awaits `task`. Its failure becomes the red notice "<prefix><error
  // text>" when the state is still shown, and the answer is none; a value
  // otherwise. The caller checks that it is alive before going on.
  template <typename T>
  QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task, QString prefix);
  // The same for work without a value: whether it succeeded.
  QCoro::Task<bool> attempt(QCoro::Task<> task, QString prefix);
  // The same for work that may end this state before its first wait (a
  // step that takes its page away at once): `work` is called only once the
  // state has been noted, never on a state already gone.
  template <typename Work>
  requires std::invocable<Work&>
  auto attempt(Work work, QString prefix);

  // Asks the question in a dialog and answers whether it was confirmed; a
  // dismissed dialog, or a state gone meanwhile, answers false.
  QCoro::Task<bool> confirm(routes::Confirm question);

 private:
  template <typename Work>
  void start(Work&& work) {
    coro::FailureHandler log = failureLog();
    auto task = work();
    coro::detach(std::move(task), std::move(log));
  }
  // Logs a failure under this state's class name, read now.
  [[nodiscard]] coro::FailureHandler failureLog() const;

  ScreenContext* context_;
  bool busy_ = false;
};

template <typename T>
QCoro::Task<std::optional<T>> ScreenState::attempt(QCoro::Task<T> task, QString prefix) {
  QPointer<ScreenState> self(this);
  ScreenContext* context = context_;
  std::optional<T> result;
  QString failure;
  try {
    T value = co_await std::move(task);
    result = std::move(value);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!result && self) context->showError(prefix + failure);
  co_return result;
}

template <typename Work>
requires std::invocable<Work&>
auto ScreenState::attempt(Work work, QString prefix) {
  using T = typename std::invoke_result_t<Work&>::value_type;
  using Answer = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
  const auto run = [](QPointer<ScreenState> self, ScreenContext* context, Work work,
                      QString prefix) -> QCoro::Task<Answer> {
    Answer answer{};
    QString failure;
    bool failed = false;
    try {
      auto task = work();
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        answer = true;
      } else {
        T value = co_await std::move(task);
        answer = std::move(value);
      }
    } catch (const std::exception& error) {
      failure = errorText(error);
      failed = true;
    }
    if (failed && self) context->showError(prefix + failure);
    co_return answer;
  };
  const QPointer<ScreenState> self(this);
  return run(self, context_, std::move(work), std::move(prefix));
}

// Ends the states of `view` now; the view itself may be deleted later.
inline void endScreenStates(QObject* view) {
  const auto states = view->findChildren<ScreenState*>(Qt::FindDirectChildrenOnly);
  for (ScreenState* state : states)
    delete state;
}

}  // namespace venquil
