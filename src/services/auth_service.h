// The sign-in operations the screens call. Every failure ends here: it goes
// to the log and is reported as none or false, so a screen only decides
// which notice to show.
#pragma once

#include "backend/google/account_choice.h"
#include "backend/sign_in_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace venquil {

// What a successful sign-in or registration gives: the signed-in user, of
// whom the screens read only the e-mail address.
struct UserCredential {
  backend::User user;
  // Something the user must hear about the sign-in that still succeeded
  // (it will not be remembered).
  std::optional<QString> notice;
};

// Why a call was refused: the backend's code (one of backend::codes, empty
// when the failure came from elsewhere) and its sentence for the user.
struct AuthFailure {
  QString code;
  QString text;
};

// A registration's answer: the new account's credential, or why there is
// none.
struct Registration {
  std::optional<UserCredential> credential;
  AuthFailure failure;
};

class AuthService {
 public:
  // What AuthService() stands on: the application's sign-in service and its
  // Google account choice (null: this build has none). Both must live
  // until the program ends.
  static void setDefaults(backend::SignInService* signIn, backend::google::GoogleAccountSignIn* google);

  // Over the defaults.
  AuthService();
  // `signIn` must outlive every call; `google` may be null.
  AuthService(backend::SignInService& signIn, backend::google::GoogleAccountSignIn* google);

  // None of these throws, and each may outlive this object: a screen that
  // goes away during a call leaves the call to finish on its own.

  // Both values are passed on unchanged.
  QCoro::Task<std::optional<UserCredential>> signInWithEmail(QString email, QString password);
  QCoro::Task<Registration> registerWithEmail(QString email, QString password);
  // None without a logged line only when the user gives the account choice
  // up; every other failure, a build without Google sign-in included, is
  // logged.
  QCoro::Task<std::optional<UserCredential>> signInWithGoogle();
  // None once the reset link is on its way; else why not.
  QCoro::Task<std::optional<AuthFailure>> resetPassword(QString email);
  QCoro::Task<> signOut();

 private:
  backend::SignInService* signIn_;
  QPointer<backend::google::GoogleAccountSignIn> google_;
};

}  // namespace venquil
