#pragma once
// What the login and sign-up screens share: an e-mail and a password field,
// the busy flag while a sign-in runs, and whether passwords are hidden.
#include <QCoro/QCoroTask>
#include <functional>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"
#include "ui/core/text_controller.h"

namespace venquil {

class CredentialsState : public ScreenState {
  Q_OBJECT
 public:
  [[nodiscard]] ui::TextController* email() const { return email_; }
  [[nodiscard]] ui::TextController* password() const { return password_; }
  [[nodiscard]] bool hidePassword() const { return hidePassword_; }
  void setHidePassword(bool hide);

 Q_SIGNALS:
  void hidePasswordChanged(bool hide);

 protected:
  // `context` and `store` must outlive this state.
  CredentialsState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent);

  using SignInStart = std::function<QCoro::Task<std::optional<UserCredential>>()>;
  // Starts a sign-in and awaits it with the state busy meanwhile, and shows
  // `failure` when it gives no account. None also when the state went before
  // the answer. The router hears of the new account from the event loop and
  // may end this state before the answer gets here: nothing of the state is
  // touched after `start` until the answer is in and the state known to be
  // alive.
  QCoro::Task<std::optional<UserCredential>> awaitCredential(SignInStart start, QString failure);

  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  ui::TextController* email_;
  ui::TextController* password_;

 private:
  bool hidePassword_ = true;
};

}  // namespace venquil
