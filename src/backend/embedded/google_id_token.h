// The claims of a Google id token (a JWT) that link a Google account to a
// local one.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace venquil::backend::embedded {

struct GoogleIdClaims {
  QString subject;  // "sub": Google's stable account id
  std::optional<QString> email;
  bool emailVerified = false;
};

// Reads and checks the token's payload: three dot-separated parts, issuer
// Google, a subject, not expired at `nowSeconds`, and, when `audiences` is not
// empty, issued to one of them. The signature is not checked (that needs
// Google's current public keys from the network). Throws BackendError
// (invalid-credential) with a readable text.
GoogleIdClaims readGoogleIdToken(const QString& idToken, const QStringList& audiences, std::int64_t nowSeconds);

}  // namespace venquil::backend::embedded
