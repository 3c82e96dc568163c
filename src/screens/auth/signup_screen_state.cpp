#include "screens/auth/signup_screen_state.h"

#include <QPointer>

namespace venquil {

SignupScreenState::SignupScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent)
    : CredentialsState(context, std::move(auth), store, parent), confirm_(new ui::TextController(this)) {}

void SignupScreenState::openCompanies(const QString& email) {
  store_.setCurrentUserEmail(email);
  // The router under this screen has seen the new account and decides what
  // comes next; opening the companies here too would load them twice.
  context_.pop();
}

QCoro::Task<> SignupScreenState::_signup() {
  QPointer<SignupScreenState> self(this);
  const QString email = email_->text().trimmed().toLower();
  const QString password = password_->text();
  // An account made with a mistyped password could not be signed in to
  // again; the two fields must agree before anything is registered.
  if (password != confirm_->text()) {
    context_.showNotice(QStringLiteral("The two passwords are not the same. Please type them again."));
    co_return;
  }
  auto waiting = awaitCredential([this, email, password] { return auth_.registerWithEmail(email, password); },
                                 QStringLiteral("Registration failed. This email may already be registered."));
  const std::optional<UserCredential> result = co_await std::move(waiting);
  if (!self || !result) co_return;
  const std::optional<QString>& accountEmail = result->user.email();
  openCompanies(accountEmail ? *accountEmail : email);
}

QCoro::Task<> SignupScreenState::_signupWithGoogle() {
  QPointer<SignupScreenState> self(this);
  auto waiting = awaitCredential([this] { return auth_.signInWithGoogle(); },
                                 QStringLiteral("Google Sign-Up failed or was cancelled."));
  const std::optional<UserCredential> result = co_await std::move(waiting);
  if (!self || !result) co_return;
  openCompanies(backend::accountEmail(result->user));
}

void SignupScreenState::_backToLogin() { context_.pop(); }

}  // namespace venquil
