/*
 * Numbers each sign-in change as it is announced and delivers it later through the event loop, so
 * that a subscriber gets the current state and then the changes announced after it subscribed.
 */
#include "backend/sign_in_service.h"

#include <QPointer>
#include <memory>

namespace venquil::backend {

QString accountEmail(const User& user) { return user.email().value_or(kNoEmailAccount.toString()).toLower(); }

void SignInService::announceSignInState(std::optional<User> user) {
  const quint64 change = ++announced_;
  QMetaObject::invokeMethod(
      this,
      [this, change, user = std::move(user)] {
        // Set before the emit, because the filter in subscribe() reads it during delivery.
        delivering_ = change;
        Q_EMIT signInStateChanged(user, QPrivateSignal{});
      },
      Qt::QueuedConnection);
}

QMetaObject::Connection SignInService::subscribe(QObject* context, StateHandler handler) {
  auto shared = std::make_shared<StateHandler>(std::move(handler));
  // Changes announced before now are already in the first value.
  const quint64 since = announced_;
  auto connection = connect(this, &SignInService::signInStateChanged, context,
                            [this, since, shared](const std::optional<User>& user) {
                              // With since at 2, a late delivery of change 2 is skipped and change
                              // 3 passes.
                              if (delivering_ > since) (*shared)(user);
                            });
  QMetaObject::invokeMethod(
      context, [shared, first = currentUser()] { (*shared)(first); }, Qt::QueuedConnection);
  return connection;
}

}  // namespace venquil::backend
