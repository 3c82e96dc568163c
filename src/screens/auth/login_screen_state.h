#pragma once
// What the login screen knows and does: its two fields, the busy and
// hide-password flags, and the e-mail, Google, reset and guest entries.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "screens/screen_context.h"
#include "screens/screen_state.h"
#include "services/auth_service.h"
#include "services/mock_db_service.h"
#include "ui/text_controller.h"
#include "ui/theme_mode.h"

namespace venquil {

// The guest identifier as the screens write it: its first letter a capital.
QString guestDisplayEmail();

class LoginScreenState : public ScreenState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  LoginScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* email() const { return email_; }
  [[nodiscard]] ui::TextController* password() const { return password_; }
  [[nodiscard]] bool isBusy() const { return busy_; }
  [[nodiscard]] bool hidePassword() const { return hidePassword_; }
  void setHidePassword(bool hide);

  // The "Login" button and Enter in the password field.
  QCoro::Task<> _login();
  // "Sign in with Google".
  QCoro::Task<> _loginWithGoogle();
  // "Forgot Password?".
  QCoro::Task<> _resetPassword();
  // "Explore as Guest / Demo Mode".
  QCoro::Task<> _enterAsGuest();
  // "Sign Up".
  void _openSignup();
  // The theme menu.
  static void setThemeMode(ui::ThemeMode mode) { ui::themeNotifier().setMode(mode); }

 Q_SIGNALS:
  void busyChanged(bool busy);
  void hidePasswordChanged(bool hide);

 private:
  void setBusy(bool busy);

  ScreenContext& context_;
  AuthService auth_;
  MockDbService& store_;
  ui::TextController* email_;
  ui::TextController* password_;
  bool busy_ = false;
  bool hidePassword_ = true;
};

}  // namespace venquil
