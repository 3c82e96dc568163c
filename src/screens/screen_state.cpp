/*
 * Awaits work and dialogs for a screen that may be gone when they finish: a QPointer taken before
 * the wait tells afterwards whether the state still exists, and locals carry what is needed past
 * it.
 */
#include "screens/screen_state.h"

#include <QVariant>

#include "core/log.h"

namespace venquil {

void ScreenState::setBusy(bool busy) {
  if (busy == busy_) return;
  // Stored before the signal, so that a slot asking isBusy() sees the new value.
  busy_ = busy;
  Q_EMIT busyChanged(busy);
}

coro::FailureHandler ScreenState::failureLog() const {
  const QString who = QString::fromUtf8(metaObject()->className());
  return [who](const std::exception& error) { logLine(who + QStringLiteral(" failed: ") + errorText(error)); };
}

QCoro::Task<bool> ScreenState::attempt(QCoro::Task<> task, QString prefix) {
  QPointer<ScreenState> self(this);
  ScreenContext* context = context_;
  QString failure;
  bool failed = false;
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    failure = errorText(error);
    failed = true;
  }
  // A state gone meanwhile shows no notice, but the answer is still false.
  if (failed && self) context->showError(prefix + failure);
  co_return !failed;
}

QCoro::Task<bool> ScreenState::confirm(routes::Confirm question) {
  QPointer<ScreenState> self(this);
  const Route dialog = question;
  auto asking = context_->showDialog(dialog);
  const QVariant answer = co_await std::move(asking);
  if (!self) co_return false;
  co_return answer.isValid() && answer.toBool();
}

}  // namespace venquil
