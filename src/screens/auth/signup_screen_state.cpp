#include "screens/auth/signup_screen_state.h"

#include <QPointer>

#include "backend/backend_error.h"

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
  setBusy(true);
  // The router may end this state while the call runs (it hears of the new
  // account from the event loop): nothing of it is touched until it is
  // known to be alive.
  auto registering = auth_.registerWithEmail(email, password);
  const Registration answer = co_await std::move(registering);
  if (!self) co_return;
  setBusy(false);
  if (!answer.credential) {
    context_.showNotice(registrationFailure(answer.failure));
    co_return;
  }
  const std::optional<QString>& accountEmail = answer.credential->user.email();
  openCompanies(accountEmail ? *accountEmail : email);
}

QString SignupScreenState::registrationFailure(const AuthFailure& failure) {
  // The address is suspected only when it is taken (or nobody says why); a
  // short password or an unreachable service is told as it is.
  if (failure.code == backend::codes::kEmailAlreadyInUse || failure.text.isEmpty())
    return QStringLiteral("Registration failed. This email may already be registered.");
  return QStringLiteral("Registration failed. ") + failure.text;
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
