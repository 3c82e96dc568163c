/*
 * Puts the backend's sign-in service and the Google account chooser behind coroutines that turn
 * thrown failures into results. A failed sign-in gives an empty optional, a failed registration or
 * password reset gives an AuthFailure, and a failed sign-out is only logged. A default-constructed
 * service copies the process-wide pointers set by setDefaults, so those must be set first. The
 * coroutines then work on local copies of the pointers and do not touch the AuthService after a
 * wait.
 */
#include "services/auth_service.h"

#include "backend/backend_error.h"
#include "core/log.h"

#include <exception>

namespace venquil {
namespace {

// Neither default is owned here. The Google one is a QPointer and turns null when its object is
// destroyed; the sign-in service is a plain pointer and must outlive whoever uses it.
backend::SignInService* defaultSignIn = nullptr;
QPointer<backend::google::GoogleAccountSignIn> defaultGoogle;

// Why a backend call failed: the backend's code when it refused, and the
// failure's sentence.
AuthFailure failureOf(const std::exception& error) {
  AuthFailure failure{.code = {}, .text = errorText(error)};
  // Any other exception leaves the code empty, so callers can tell a backend refusal from other
  // failures by the code.
  if (const auto* refusal = dynamic_cast<const backend::BackendError*>(&error)) failure.code = refusal->code();
  return failure;
}

// Whatever else a call may throw has no sentence of its own.
AuthFailure unknownFailure() { return AuthFailure{.code = {}, .text = QStringLiteral("An unknown error occurred.")}; }

QString unavailable() { return QStringLiteral("The sign-in service is not available."); }

// Lets signInWithEmail, which is not a coroutine itself, still return a task when there is no
// service.
QCoro::Task<std::optional<UserCredential>> notAvailable() {
  logLine(unavailable());
  co_return std::nullopt;
}

// The user a started sign-in gives, or none with the failure logged.
QCoro::Task<std::optional<UserCredential>> credentialOf(QCoro::Task<backend::User> task,
                                                        backend::SignInService* service) {
  // Declared outside the try so that both handlers fill it and share the one log line below.
  AuthFailure failure;
  try {
    backend::User user = co_await std::move(task);
    std::optional<UserCredential> credential = UserCredential{.user = std::move(user)};
    // Read only once the sign-in has succeeded, from the pointer passed in, as the AuthService may
    // be gone by now.
    credential->notice = service->sessionNotice();
    co_return credential;
  } catch (const std::exception& error) {
    failure = failureOf(error);
  } catch (...) {
    failure = unknownFailure();
  }
  logLine(failure.text);
  co_return std::nullopt;
}

}  // namespace

// Affects only objects constructed afterwards; existing ones keep the pointers they copied. A null
// google is allowed and makes signInWithGoogle fail with kOperationNotAllowed.
void AuthService::setDefaults(backend::SignInService* signIn, backend::google::GoogleAccountSignIn* google) {
  defaultSignIn = signIn;
  defaultGoogle = google;
}

AuthService::AuthService() : signIn_(defaultSignIn), google_(defaultGoogle) {}

AuthService::AuthService(backend::SignInService& signIn, backend::google::GoogleAccountSignIn* google)
    : signIn_(&signIn), google_(google) {}

// Each operation copies what it needs before its first wait: the screen that
// owns this object may be gone when the answer comes.

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithEmail(QString email, QString password) {
  // This part runs at once in the caller, so signIn_ is read while the object surely exists. The
  // started task and the pointer then go to credentialOf, which needs nothing else.
  if (signIn_ == nullptr) return notAvailable();
  return credentialOf(signIn_->signInWithEmailAndPassword(email, password), signIn_);
}

QCoro::Task<Registration> AuthService::registerWithEmail(QString email, QString password) {
  backend::SignInService* service = signIn_;
  Registration refused;
  try {
    if (service == nullptr) {
      // Thrown inside the try so that a missing service takes the same path as a backend refusal
      // and reaches the caller with a code and a sentence.
      throw backend::BackendError(backend::codes::kUnavailable, unavailable());
    }
    auto task = service->createUserWithEmailAndPassword(email, password);
    backend::User user = co_await std::move(task);
    Registration registered;
    registered.credential = UserCredential{.user = std::move(user)};
    co_return registered;
  } catch (const std::exception& error) {
    refused.failure = failureOf(error);
  } catch (...) {
    refused.failure = unknownFailure();
  }
  logLine(refused.failure.text);
  co_return refused;
}

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
  backend::SignInService* service = signIn_;
  // A copy of the QPointer, tested before use and not needed again after the account is chosen.
  const QPointer<backend::google::GoogleAccountSignIn> google = google_;
  AuthFailure failure;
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
    // No tokens means no account was chosen. That is not treated as an error: nothing is logged,
    // though the caller gets the same empty result as for a failure.
    if (!tokens) co_return std::nullopt;
    auto task = service->signInWithGoogle(tokens->accessToken, tokens->idToken);
    backend::User user = co_await std::move(task);
    std::optional<UserCredential> credential = UserCredential{.user = std::move(user)};
    credential->notice = service->sessionNotice();
    co_return credential;
  } catch (const std::exception& error) {
    failure = failureOf(error);
  } catch (...) {
    failure = unknownFailure();
  }
  logLine(QStringLiteral("Google Sign-In error: ") + failure.text);
  co_return std::nullopt;
}

// The result reads the other way round from the sign-ins: an empty optional means the mail request
// succeeded, and a value says why it failed.
QCoro::Task<std::optional<AuthFailure>> AuthService::resetPassword(QString email) {
  backend::SignInService* service = signIn_;
  std::optional<AuthFailure> failure;
  try {
    if (service == nullptr) {
      throw backend::BackendError(backend::codes::kUnavailable, unavailable());
    }
    auto task = service->sendPasswordResetEmail(email);
    co_await std::move(task);
    co_return std::nullopt;
  } catch (const std::exception& error) {
    failure = failureOf(error);
  } catch (...) {
    failure = unknownFailure();
  }
  logLine(QStringLiteral("Reset password error: ") + failure->text);
  co_return failure;
}

// The task ends normally whether or not the backend signed out, so a caller cannot tell a failure
// from success; only the log shows it.
QCoro::Task<> AuthService::signOut() {
  backend::SignInService* service = signIn_;
  if (service == nullptr) {
    logLine(unavailable());
    co_return;
  }
  AuthFailure failure;
  try {
    auto task = service->signOut();
    co_await std::move(task);
    co_return;
  } catch (const std::exception& error) {
    failure = failureOf(error);
  } catch (...) {
    failure = unknownFailure();
  }
  logLine(failure.text);
}

}  // namespace venquil
