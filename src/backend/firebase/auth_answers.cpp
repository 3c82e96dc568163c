/*
 * Turns an HTTP status and body from the sign-in servers into either checked tokens or a thrown
 * AuthRefusal. readAuthAnswer() comes first and yields the JSON object of a 2xx answer;
 * readSignInAnswer() or readRefreshAnswer() then picks the fields out of it. Other statuses go
 * through refusalOf(), which maps the server's code to an error code and a sentence for the user.
 * Nothing here keeps state or touches the network.
 */
#include "backend/firebase/auth_answers.h"

#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

namespace venquil::backend::firebase {
namespace {

// A missing key and a value that is not a JSON string both give an empty string, which is what the
// emptiness checks below rely on.
QString text(const QJsonObject& o, const char* key) { return o.value(QString::fromLatin1(key)).toString(); }

// The id token's life as the server gave it: a decimal count of seconds.
// Anything else is taken as an hour, Firebase's own. A day at most: a count
// past the calendar's end would give an expiry already past or none at all.
qint64 lifetimeOf(const QJsonObject& o, const char* key) {
  constexpr qint64 kDay = 24 * 60 * 60;
  const qint64 seconds = text(o, key).toLongLong();
  // "7200" stays 7200 and "900000" is cut to 86400; "-5", "abc" or a missing value gives 3600,
  // because text that is no number converts to 0.
  return seconds > 0 ? std::min(seconds, kDay) : 3600;
}

}  // namespace

AuthRefusal unreachable() {
  return {QStringLiteral("NETWORK_REQUEST_FAILED"), codes::kUnavailable,
          QStringLiteral("Could not reach the sign-in service. Check the internet connection and try again.")};
}

AuthRefusal unreadable() {
  return {QStringLiteral("UNREADABLE"), codes::kInternal,
          QStringLiteral("The sign-in service sent an answer that could not be read.")};
}

AuthRefusal refusalOf(int status, const QString& message) {
  // Keeps what stands before the first " : ", so "WEAK_PASSWORD : Password should be ..." becomes
  // "WEAK_PASSWORD". A message without that separator is kept whole.
  const QString code = message.section(QStringLiteral(" : "), 0, 0).trimmed();
  struct Known {
    const char16_t* server;
    QStringView code;
    const char16_t* text;
  };
  static const Known known[] = {
      {u"EMAIL_EXISTS", codes::kEmailAlreadyInUse, u"The email address is already in use by another account."},
      {u"INVALID_LOGIN_CREDENTIALS", codes::kInvalidCredential, u"The e-mail address or the password is wrong."},
      {u"INVALID_PASSWORD", codes::kWrongPassword, u"The password is wrong."},
      {u"EMAIL_NOT_FOUND", codes::kUserNotFound, u"There is no account for this e-mail address."},
      {u"USER_NOT_FOUND", codes::kUserNotFound, u"The account no longer exists."},
      {u"WEAK_PASSWORD", codes::kWeakPassword, u"The password must be at least 6 characters long."},
      {u"INVALID_EMAIL", codes::kInvalidEmail, u"The e-mail address is not valid."},
      {u"MISSING_EMAIL", codes::kInvalidEmail, u"Enter an e-mail address."},
      {u"MISSING_PASSWORD", codes::kWrongPassword, u"Enter a password."},
      {u"USER_DISABLED", codes::kUserDisabled, u"This account has been disabled."},
      {u"TOO_MANY_ATTEMPTS_TRY_LATER", codes::kTooManyRequests,
       u"Too many attempts from this device. Wait a while and try again."},
      {u"RESET_PASSWORD_EXCEED_LIMIT", codes::kTooManyRequests,
       u"Too many password reset requests. Wait a while and try again."},
      {u"OPERATION_NOT_ALLOWED", codes::kOperationNotAllowed,
       u"This way of signing in is not enabled for this application."},
      {u"PASSWORD_LOGIN_DISABLED", codes::kOperationNotAllowed,
       u"Signing in with a password is not enabled for this application."},
      {u"INVALID_IDP_RESPONSE", codes::kInvalidCredential, u"The Google sign-in was not accepted."},
      {u"TOKEN_EXPIRED", codes::kPermissionDenied, u"The sign-in has ended. Sign in again."},
      {u"INVALID_REFRESH_TOKEN", codes::kPermissionDenied, u"The sign-in has ended. Sign in again."},
      {u"INVALID_ID_TOKEN", codes::kPermissionDenied, u"The sign-in has ended. Sign in again."},
  };
  // The table is searched before the status is looked at, so a known code keeps its own meaning
  // even in a 5xx answer. The match is exact and case-sensitive.
  for (const Known& k : known) {
    if (code == QStringView(k.server)) return {code, k.code, QString::fromUtf16(k.text)};
  }
  // kUnavailable is the code that FirebaseSignInService::send() takes as worth another try, so an
  // unknown code in a 5xx answer may be repeated.
  if (status >= 500) {
    return {code, codes::kUnavailable,
            QStringLiteral("The sign-in service is not available right now. Try again later.")};
  }
  if (message.contains(u"API key")) {
    return {QStringLiteral("API_KEY"), codes::kOperationNotAllowed,
            QStringLiteral("This build's Firebase API key was not accepted.")};
  }
  // The server's text is cut to 200 characters so that a long message cannot swamp the sentence.
  return {code, codes::kInternal,
          QStringLiteral("The sign-in service refused the request (%1).").arg(message.left(200))};
}

bool endsSession(const QString& serverCode) {
  // Compares the server's own code because the mapped one is too coarse: INVALID_ID_TOKEN also
  // becomes kPermissionDenied but is not in this list.
  static const QStringList ending = {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("TOKEN_EXPIRED"),
                                     QStringLiteral("USER_DISABLED"),         QStringLiteral("USER_NOT_FOUND"),
                                     QStringLiteral("INVALID_GRANT_TYPE"),    QStringLiteral("MISSING_REFRESH_TOKEN")};
  return ending.contains(serverCode);
}

QJsonObject readAuthAnswer(int status, const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (status >= 200 && status < 300) {
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw unreadable();
    return doc.object();
  }
  // Parse errors are passed over here. An HTML page gives an empty object and so an empty message,
  // and the status alone decides: 503 becomes kUnavailable, 400 becomes kInternal.
  const QJsonObject e = doc.object().value(QStringLiteral("error")).toObject();
  throw refusalOf(status, text(e, "message"));
}

SignInAnswer readSignInAnswer(const QJsonObject& answer) {
  SignInAnswer a{.uid = text(answer, "localId"),
                 .email = text(answer, "email"),
                 .idToken = text(answer, "idToken"),
                 .refreshToken = text(answer, "refreshToken"),
                 .lifetimeSeconds = lifetimeOf(answer, "expiresIn")};
  // The e-mail is left out of this check because an account may have none.
  if (a.uid.isEmpty() || a.idToken.isEmpty() || a.refreshToken.isEmpty()) throw unreadable();
  return a;
}

RefreshAnswer readRefreshAnswer(const QJsonObject& answer) {
  RefreshAnswer a{.idToken = text(answer, "id_token"),
                  .refreshToken = text(answer, "refresh_token"),
                  .lifetimeSeconds = lifetimeOf(answer, "expires_in")};
  // An empty refresh token is let through: it tells the caller to keep the one it has.
  if (a.idToken.isEmpty()) throw unreadable();
  return a;
}

}  // namespace venquil::backend::firebase
