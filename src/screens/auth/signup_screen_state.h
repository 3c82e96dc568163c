#pragma once
// What the sign-up screen knows and does: its three fields, the busy and
// hide-password flags, and the e-mail and Google registrations.
#include "screens/auth/credentials_state.h"

namespace venquil {

class SignupScreenState : public CredentialsState {
  Q_OBJECT
 public:
  // `context` and `store` must outlive this state.
  SignupScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent = nullptr);

  [[nodiscard]] ui::TextController* confirmPassword() const { return confirm_; }
  // hidePassword() governs both password fields.

  // "Create Account" and Enter in the confirm field.
  QCoro::Task<> _signup();
  // The notice of a registration the service refused.
  [[nodiscard]] static QString registrationFailure(const AuthFailure& failure);
  // "Continue with Google".
  QCoro::Task<> _signupWithGoogle();
  // "Login": back to the login screen under this one.
  void _backToLogin();

 private:
  // Back to the router, which follows the sign-in.
  void openCompanies(const QString& email);

  ui::TextController* confirm_;
};

}  // namespace venquil
