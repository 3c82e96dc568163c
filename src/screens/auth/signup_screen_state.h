#pragma once
// What the sign-up screen knows and does: its three fields, the busy and
// hide-password flags, and the e-mail and Google registrations.
#include <QCoro/QCoroTask>
#include <QObject>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"
#include "ui/text_controller.h"

namespace venquil {

class SignupScreenState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  SignupScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* email() const { return email_; }
  [[nodiscard]] ui::TextController* password() const { return password_; }
  [[nodiscard]] ui::TextController* confirmPassword() const { return confirm_; }
  [[nodiscard]] bool isBusy() const { return busy_; }
  // Governs both password fields.
  [[nodiscard]] bool hidePassword() const { return hidePassword_; }
  void setHidePassword(bool hide);

  // "Create Account" and Enter in the confirm field.
  QCoro::Task<> _signup();
  // "Continue with Google".
  QCoro::Task<> _signupWithGoogle();
  // "Login": back to the login screen under this one.
  void _backToLogin();

 Q_SIGNALS:
  void busyChanged(bool busy);
  void hidePasswordChanged(bool hide);

 private:
  void setBusy(bool busy);
  void openCompanies(const QString& email);

  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  ui::TextController* email_;
  ui::TextController* password_;
  ui::TextController* confirm_;
  bool busy_ = false;
  bool hidePassword_ = true;
};

}  // namespace venquil
