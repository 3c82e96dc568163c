// What the Identity Toolkit and the secure-token service answer, read from
// their bytes alone: a sign-in's tokens, a refresh's tokens or a refusal in
// words a user can act on.
#pragma once

#include "backend/backend_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace venquil::backend::firebase {

// A refusal with the server's own code kept, for the one caller that must
// tell an ended session from a failed request.
class AuthRefusal : public BackendError {
 public:
  AuthRefusal(QString serverCode, QStringView code, const QString& text)
      : BackendError(code, text), serverCode_(std::move(serverCode)) {}
  [[nodiscard]] const QString& serverCode() const { return serverCode_; }

 private:
  QString serverCode_;
};

AuthRefusal unreachable();
AuthRefusal unreadable();
// The server's code ("WEAK_PASSWORD : Password should be ...") in words a
// user can act on.
AuthRefusal refusalOf(int status, const QString& message);
// The refresh token no longer works: the account must sign in again.
bool endsSession(const QString& serverCode);

// The JSON object of a 2xx answer; throws AuthRefusal for any other status
// or an answer that is no JSON object.
QJsonObject readAuthAnswer(int status, const QByteArray& body);

struct SignInAnswer {
  QString uid;
  QString email;  // may be empty
  QString idToken;
  QString refreshToken;
  qint64 lifetimeSeconds = 3600;  // of the id token, above zero and at most a day
};
// Throws AuthRefusal (unreadable) when a token or the account is missing.
SignInAnswer readSignInAnswer(const QJsonObject& answer);

struct RefreshAnswer {
  QString idToken;
  QString refreshToken;  // empty when the old one stays
  qint64 lifetimeSeconds = 3600;
};
// Throws AuthRefusal (unreadable) without an id token.
RefreshAnswer readRefreshAnswer(const QJsonObject& answer);

}  // namespace venquil::backend::firebase
