#include "services/auth_service.h"

#include "backend/backend_error.h"
#include "core/json.h"
#include "core/log.h"

#include <exception>

namespace venquil {
namespace {

backend::SignInService* defaultSignIn = nullptr;
QPointer<backend::google::GoogleAccountSignIn> defaultGoogle;

void printToStdout(const QString& line) { logLine(line); }

// The readable text of whatever a backend call threw.
QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const backend::BackendError& e) {
    return e.text();
  } catch (const json::Error& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

// The code of whatever a backend call threw; empty unless it was the
// backend's own refusal.
QString codeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const backend::BackendError& e) {
    return e.code();
  } catch (...) {
    return {};
  }
}

QString unavailable() { return QStringLiteral("The sign-in service is not available."); }

QCoro::Task<std::optional<UserCredential>> notAvailable(AuthService::Printer print) {
  print(unavailable());
  co_return std::nullopt;
}

// The user a started sign-in gives, or none with the failure printed. Takes
// the printer by value: the AuthService may be gone when the answer comes.
QCoro::Task<std::optional<UserCredential>> credentialOf(QCoro::Task<backend::User> task, AuthService::Printer print,
                                                        backend::SignInService* service) {
  std::exception_ptr error;
  try {
    backend::User user = co_await std::move(task);
    std::optional<UserCredential> credential = UserCredential{.user = std::move(user)};
    credential->notice = service->sessionNotice();
    co_return credential;
  } catch (...) {
    error = std::current_exception();
  }
  print(describe(error));
  co_return std::nullopt;
}

}  // namespace

void AuthService::setDefaults(backend::SignInService* signIn, backend::google::GoogleAccountSignIn* google) {
  defaultSignIn = signIn;
  defaultGoogle = google;
}

AuthService::AuthService() : signIn_(defaultSignIn), google_(defaultGoogle), print_(printToStdout) {}

AuthService::AuthService(backend::SignInService& signIn, backend::google::GoogleAccountSignIn* google, Printer print)
    : signIn_(&signIn), google_(google), print_(print ? std::move(print) : Printer(printToStdout)) {}

// Each operation copies what it needs before its first wait: the screen that
// owns this object may be gone when the answer comes.

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithEmail(QString email, QString password) {
  if (signIn_ == nullptr) return notAvailable(print_);
  return credentialOf(signIn_->signInWithEmailAndPassword(email, password), print_, signIn_);
}

QCoro::Task<Registration> AuthService::registerWithEmail(QString email, QString password) {
  const Printer print = print_;
  backend::SignInService* service = signIn_;
  std::exception_ptr error;
  try {
    if (service == nullptr) {
      throw backend::BackendError(backend::codes::kUnavailable, unavailable());
    }
    auto task = service->createUserWithEmailAndPassword(email, password);
    backend::User user = co_await std::move(task);
    Registration registered;
    registered.credential = UserCredential{.user = std::move(user)};
    co_return registered;
  } catch (...) {
    error = std::current_exception();
  }
  Registration refused;
  refused.failure = AuthFailure{.code = codeOf(error), .text = describe(error)};
  print(refused.failure.text);
  co_return refused;
}

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
  const Printer print = print_;
  backend::SignInService* service = signIn_;
  const QPointer<backend::google::GoogleAccountSignIn> google = google_;
  std::exception_ptr error;
  try {
    if (service == nullptr) {
      throw backend::BackendError(backend::codes::kUnavailable, unavailable());
    }
    // Not the user's choice either: the button was there and did nothing.
    if (google.isNull()) {
      throw backend::BackendError(backend::codes::kOperationNotAllowed,
                                  QStringLiteral("Google sign-in is not available in this build."));
    }
    auto choice = google->chooseAccount();
    std::optional<backend::google::GoogleTokens> tokens = co_await std::move(choice);
    if (!tokens) co_return std::nullopt;
    auto task = service->signInWithGoogle(tokens->accessToken, tokens->idToken);
    backend::User user = co_await std::move(task);
    std::optional<UserCredential> credential = UserCredential{.user = std::move(user)};
    co_return credential;
  } catch (...) {
    error = std::current_exception();
  }
  print(QStringLiteral("Google Sign-In error: ") + describe(error));
  co_return std::nullopt;
}

QCoro::Task<std::optional<AuthFailure>> AuthService::resetPassword(QString email) {
  const Printer print = print_;
  backend::SignInService* service = signIn_;
  std::exception_ptr error;
  try {
    if (service == nullptr) {
      throw backend::BackendError(backend::codes::kUnavailable, unavailable());
    }
    auto task = service->sendPasswordResetEmail(email);
    co_await std::move(task);
    co_return std::nullopt;
  } catch (...) {
    error = std::current_exception();
  }
  std::optional<AuthFailure> failure = AuthFailure{.code = codeOf(error), .text = describe(error)};
  print(QStringLiteral("Reset password error: ") + failure->text);
  co_return failure;
}

QCoro::Task<> AuthService::signOut() {
  const Printer print = print_;
  backend::SignInService* service = signIn_;
  std::exception_ptr error;
  if (service == nullptr) {
    print(unavailable());
    co_return;
  }
  try {
    auto task = service->signOut();
    co_await std::move(task);
    co_return;
  } catch (...) {
    error = std::current_exception();
  }
  print(describe(error));
}

}  // namespace venquil
