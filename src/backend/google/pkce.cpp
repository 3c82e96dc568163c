/*
 * Makes random tokens and the SHA-256 challenge of a verifier, both written by one encoder as
 * unpadded base64url, which needs no escaping in a URL query.
 */
#include "backend/google/pkce.h"

#include "backend/backend_error.h"

#include <openssl/rand.h>
#include <QByteArray>
#include <QCryptographicHash>
#include <array>

namespace venquil::backend::google {
namespace {

QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

QString newRandomToken() {
  std::array<unsigned char, 32> bytes{};
  // Any result but 1 means failure; going on would encode the zero-filled array as a predictable
  // token.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw BackendError(codes::kInternal, QStringLiteral("The system's secure random source failed."));
  }
  return base64Url(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

QString codeChallengeS256(const QString& verifier) {
  return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

}  // namespace venquil::backend::google
