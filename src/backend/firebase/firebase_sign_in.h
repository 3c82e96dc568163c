// Accounts in Firebase Authentication, through the Identity Toolkit and
// Secure Token REST APIs. The refresh token is kept in the system's
// credential store, so the next start finds the account signed in at once
// and fetches a fresh ID token only when the database first needs one.
#pragma once

#include "backend/firebase/http.h"
#include "backend/firebase/id_tokens.h"
#include "backend/secret_store.h"
#include "backend/sign_in_service.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUrl>

class QNetworkAccessManager;

namespace venquil::backend::firebase {

struct AuthOptions {
  QString apiKey;
  // Firebase's hosts, or http://host:port of the Auth emulator, which
  // serves both under their host names as paths.
  QUrl identityToolkit = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1/"));
  QUrl secureToken = QUrl(QStringLiteral("https://securetoken.googleapis.com/v1/token"));
  HttpOptions http;
  // A token with less than this left is refreshed before it is used.
  std::chrono::seconds refreshMargin{300};
  // Where the session is filed in the credential store.
  QString secretKey = QStringLiteral("firebase-session");

  // Both endpoints on an emulator at "host:port".
  static AuthOptions emulator(const QString& hostAndPort, QString apiKey);
};

class FirebaseSignInService : public SignInService, public IdTokenSource {
  Q_OBJECT
 public:
  // `network` and `secrets` must outlive this object, and this object every
  // operation it started.
  FirebaseSignInService(QNetworkAccessManager& network, SecretStore& secrets, AuthOptions options,
                        QObject* parent = nullptr);

  // Takes up the session the credential store kept, without the network.
  // Call once, before anything subscribes.
  QCoro::Task<> restore();

  [[nodiscard]] std::optional<User> currentUser() const override { return user_; }
  QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) override;
  QCoro::Task<> sendPasswordResetEmail(QString email) override;
  QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) override;
  QCoro::Task<> signOut() override;
  [[nodiscard]] std::optional<QString> sessionNotice() const override { return sessionNotice_; }

  // Refreshes when the token is about to expire or `forceRefresh`. A refresh
  // token the server no longer takes (account disabled or deleted, password
  // changed) signs the account out.
  QCoro::Task<QString> idToken(bool forceRefresh) override;

 Q_SIGNALS:
  void refreshEnded(QPrivateSignal);

 private:
  struct Session {
    User user;
    QString idToken;
    QString refreshToken;
    QDateTime expiresAt;  // UTC
  };
  // Posts JSON to accounts:<method>; the answer's object, or BackendError
  // worded for a user.
  QCoro::Task<QJsonObject> accounts(QString method, QJsonObject body);
  QCoro::Task<QJsonObject> send(HttpRequest request, bool retry);
  // Takes a sign-in answer (idToken, refreshToken, expiresIn, localId,
  // email), keeps it and tells the subscribers.
  QCoro::Task<User> begin(QJsonObject answer);
  QCoro::Task<> refresh();
  QCoro::Task<> endSession();

  QNetworkAccessManager& network_;
  SecretStore& secrets_;
  AuthOptions options_;
  std::optional<User> user_;
  std::optional<QString> sessionNotice_;
  Session session_;
  // Counts sign-ins and sign-outs, so an answer for an earlier session is
  // dropped.
  quint64 generation_ = 0;
  bool refreshing_ = false;
};

}  // namespace venquil::backend::firebase
