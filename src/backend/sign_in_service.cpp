#include "backend/sign_in_service.h"

#include <QPointer>
#include <memory>

namespace venquil::backend {

QMetaObject::Connection SignInService::subscribe(QObject* context, StateHandler handler) {
  // Shared between the live connection and the first, queued delivery: once a
  // change has been delivered, the queued value would be a step backwards.
  auto delivered = std::make_shared<bool>(false);
  auto shared = std::make_shared<StateHandler>(std::move(handler));
  auto connection =
      connect(this, &SignInService::signInStateChanged, context, [delivered, shared](const std::optional<User>& user) {
        *delivered = true;
        (*shared)(user);
      });
  QMetaObject::invokeMethod(
      context,
      [self = QPointer<SignInService>(this), delivered, shared] {
        if (*delivered || self.isNull()) return;
        *delivered = true;
        (*shared)(self->currentUser());
      },
      Qt::QueuedConnection);
  return connection;
}

}  // namespace venquil::backend
