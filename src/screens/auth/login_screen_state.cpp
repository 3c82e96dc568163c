#include "screens/auth/login_screen_state.h"

#include <QDir>
#include <QPointer>

#include "backend/backend_error.h"

namespace venquil {

QString guestDisplayEmail() {
  const QString guest = kGuestEmail.toString();
  return guest.left(1).toUpper() + guest.mid(1);
}

LoginScreenState::LoginScreenState(ScreenContext& context, AuthService auth, MockDbService& store, QObject* parent)
    : CredentialsState(context, std::move(auth), store, parent) {}

QCoro::Task<> LoginScreenState::_login() {
  QPointer<LoginScreenState> self(this);
  const QString email = email_->text().trimmed().toLower();
  const QString password = password_->text();
  if (email.isEmpty() || password.isEmpty()) {
    context_.showNotice(QStringLiteral("Please fill in all fields"));
    co_return;
  }
  auto waiting = awaitCredential([this, email, password] { return auth_.signInWithEmail(email, password); },
                                 QStringLiteral("Login failed. Check your email and password."));
  const std::optional<UserCredential> result = co_await std::move(waiting);
  // After a sign-in the router usually replaces this screen before the
  // answer gets here.
  if (!self || !result) co_return;
  const std::optional<QString>& accountEmail = result->user.email();
  store_.setCurrentUserEmail(accountEmail ? *accountEmail : email);
}

QCoro::Task<> LoginScreenState::_loginWithGoogle() {
  QPointer<LoginScreenState> self(this);
  auto waiting = awaitCredential([this] { return auth_.signInWithGoogle(); },
                                 QStringLiteral("Google Sign-In failed or was cancelled."));
  const std::optional<UserCredential> result = co_await std::move(waiting);
  if (!self || !result) co_return;
  store_.setCurrentUserEmail(backend::accountEmail(result->user));
}

QCoro::Task<> LoginScreenState::_resetPassword() {
  QPointer<LoginScreenState> self(this);
  // Blanks count as an address here: the service is the one to refuse it.
  if (email_->text().isEmpty()) {
    context_.showNotice(QStringLiteral("Please enter your email address first"));
    co_return;
  }
  setBusy(true);
  const QString email = email_->text().trimmed();
  auto task = auth_.resetPassword(email);
  const std::optional<AuthFailure> failure = co_await std::move(task);
  if (!self) co_return;
  setBusy(false);
  context_.showNotice(failure ? resetFailure(*failure) : QStringLiteral("Password reset link sent! Check your email."));
}

QString LoginScreenState::resetFailure(const AuthFailure& failure) {
  // The address is to blame only when the service says so (or says
  // nothing); otherwise fixing it would not help, and the user is told why.
  const bool address = failure.code == backend::codes::kInvalidEmail || failure.code == backend::codes::kUserNotFound ||
                       failure.text.isEmpty();
  if (address) return QStringLiteral("Failed to send reset link. Please check the email address.");
  return QStringLiteral("Failed to send reset link. ") + failure.text;
}

QCoro::Task<> LoginScreenState::_enterAsGuest() {
  QPointer<LoginScreenState> self(this);
  MockDbService* store = &store_;
  const QString display = guestDisplayEmail();
  store->setCurrentUserEmail(display);
  QString failure;
  try {
    auto load = store->loadCloudData(kGuestEmail.toString());
    co_await std::move(load);
    auto save = store->saveSession();
    co_await std::move(save);
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self) co_return;
  // Without a saved session the demo would not come back after a restart;
  // say so rather than open it as if all were well.
  if (!failure.isEmpty()) {
    context_.showError(QStringLiteral("Could not open the demo workspace: ") + failure);
    co_return;
  }
  if (const std::optional<QString>& copy = store->damagedGuestBackupCopy()) {
    context_.showError(QStringLiteral("The local workspace could not be read fully. Its saved text was kept in ") +
                       QDir::toNativeSeparators(*copy));
  }
  const Route next = routes::CompanySelection{.userEmail = display};
  coro::detach(context_.pushReplacement(next));
}

void LoginScreenState::_openSignup() {
  const Route signup = routes::Signup{};
  coro::detach(context_.push(signup));
}

}  // namespace venquil
