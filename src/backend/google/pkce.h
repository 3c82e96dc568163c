// Proof Key for Code Exchange (RFC 7636) and the anti-forgery state value:
// both are single-use random texts made fresh for every sign-in.
#pragma once

#include <QString>

namespace venquil::backend::google {

// 256 random bits as unpadded base64url: 43 characters, all from the
// verifier's allowed set. Throws BackendError when the system's secure
// random source fails.
QString newRandomToken();

// The S256 challenge: base64url (unpadded) of the SHA-256 of the verifier.
QString codeChallengeS256(const QString& verifier);

}  // namespace venquil::backend::google
