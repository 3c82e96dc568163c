// The id token's signature cannot be checked without Google's current keys,
// but a token that this process received itself from Google's token endpoint
// over TLS is Google's word all the same (OpenID Connect, Core 3.1.3.7). What
// TLS does not prove is that the token was made for this app and this
// sign-in: those claims are checked here.
#pragma once

#include "backend/google/account_choice.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace venquil::backend::google {

struct IdTokenExpectations {
  // Our OAuth client: the token's audience, and its authorised party when
  // it names one.
  QString clientId;
  // The nonce sent with this sign-in's authorisation request.
  QString nonce;
  // Seconds since the epoch.
  std::int64_t now = 0;
};

// Throws BackendError (invalid-credential) with a readable reason when the
// token is not a JWT from Google, not for this client or sign-in, or expired.
void checkIdTokenClaims(const QString& idToken, const IdTokenExpectations& expected);

// The tokens of the token endpoint's answer, their id token checked. Throws
// BackendError with a readable reason for a refusal or an answer without
// them.
GoogleTokens readTokenAnswer(int status, const QByteArray& body, const IdTokenExpectations& expected);

// A text from Google on one line and at most about 200 characters.
QString quotedText(QString text);
// OAuth error codes are plain ASCII words; anything else in that place was
// not written by Google.
QString errorCodeText(const QString& code);

}  // namespace venquil::backend::google
