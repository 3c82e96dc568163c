// Access to Google's APIs for this run of the program: the user chooses an
// account the first time a call needs one, and its tokens stay in memory
// only, so that nothing of it outlives the run or reaches the next person at
// this machine. Tokens are never logged or shown.
#pragma once

#include "backend/google/google_sign_in.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace venquil::backend::google {

// The scope that lets the app see and change only the Drive files it made.
inline const QString kDriveFileScope = QStringLiteral("https://www.googleapis.com/auth/drive.file");

class ApiAuthorization : public QObject {
  Q_OBJECT
 public:
  // `options.scopes` names what is asked for; `browser` must outlive this.
  ApiAuthorization(GoogleSignInOptions options, BrowserOpener& browser, QObject* parent = nullptr);

  // The interactive choice, for the window's note while the browser is open.
  [[nodiscard]] GoogleAccountSignIn& signIn() { return signIn_; }
  [[nodiscard]] bool hasAccount() const { return tokens_.has_value(); }

  // The access token, asking the user for an account when there is none
  // yet. None when the user gave the choice up; throws BackendError when
  // the choice failed.
  QCoro::Task<std::optional<QString>> accessToken();
  // A new access token in place of `rejected`, which an API refused as no
  // longer valid. None when it cannot be renewed: the account is then
  // forgotten and the next call asks again.
  QCoro::Task<std::optional<QString>> renewed(QString rejected);
  // Drops the account and its tokens.
  void forget() { tokens_.reset(); }

 private:
  GoogleSignInOptions options_;
  LoopbackGoogleSignIn signIn_;
  std::optional<GoogleTokens> tokens_;
  QNetworkAccessManager network_;
};

}  // namespace venquil::backend::google
