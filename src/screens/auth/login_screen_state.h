#pragma once
// What the login screen knows and does: its two fields, the busy and
// hide-password flags, and the e-mail, Google, reset and guest entries.
#include "screens/auth/credentials_state.h"
#include "ui/core/theme_mode.h"

namespace venquil {

// The guest identifier as the screens write it: its first letter a capital.
QString guestDisplayEmail();

class LoginScreenState : public CredentialsState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  LoginScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr);

  // The "Login" button and Enter in the password field.
  QCoro::Task<> _login();
  // "Sign in with Google".
  QCoro::Task<> _loginWithGoogle();
  // "Forgot Password?".
  QCoro::Task<> _resetPassword();
  // The notice of a reset the service refused.
  [[nodiscard]] static QString resetFailure(const AuthFailure& failure);
  // "Explore as Guest / Demo Mode".
  QCoro::Task<> _enterAsGuest();
  // "Sign Up".
  void _openSignup();
  // The theme menu.
  static void setThemeMode(ui::ThemeMode mode) { ui::themeNotifier().setMode(mode); }
};

}  // namespace venquil
