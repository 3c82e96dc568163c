// Any bytes as a sign-in service's answer: Identity Toolkit and secure-token
// answers, Google's token answer, and an id token's claims. Each is read or
// refused with a readable error; what is read must be usable as it stands.
#include "backend/backend_error.h"
#include "backend/firebase/auth_answers.h"
#include "backend/google/id_token_claims.h"

#include <QDateTime>
#include <cstdint>
#include <cstdlib>

using namespace venquil::backend;

namespace {

// The session ends at now plus the lifetime: that must be a time to come.
void checkLifetime(qint64 seconds) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime end = now.addSecs(seconds);
  if (seconds <= 0 || !end.isValid() || end <= now) std::abort();
}

void readFirebase(int status, const QByteArray& body) {
  try {
    const QJsonObject answer = firebase::readAuthAnswer(status, body);
    if (status < 200 || status >= 300) std::abort();
    try {
      const firebase::SignInAnswer a = firebase::readSignInAnswer(answer);
      if (a.uid.isEmpty() || a.idToken.isEmpty() || a.refreshToken.isEmpty()) std::abort();
      checkLifetime(a.lifetimeSeconds);
    } catch (const BackendError&) {
    }
    try {
      const firebase::RefreshAnswer a = firebase::readRefreshAnswer(answer);
      if (a.idToken.isEmpty()) std::abort();
      checkLifetime(a.lifetimeSeconds);
    } catch (const BackendError&) {
    }
  } catch (const firebase::AuthRefusal& e) {
    (void)firebase::endsSession(e.serverCode());
    if (e.text().isEmpty()) std::abort();
  }
}

const google::IdTokenExpectations kExpected{
    .clientId = QStringLiteral("client.apps"), .nonce = QStringLiteral("n-1"), .now = 1'700'000'000};

void readGoogle(int status, const QByteArray& body) {
  try {
    const google::GoogleTokens tokens = google::readTokenAnswer(status, body, kExpected);
    if (status != 200 || tokens.accessToken.isEmpty() || tokens.idToken.isEmpty()) std::abort();
  } catch (const BackendError& e) {
    if (e.text().isEmpty()) std::abort();
  }
  // The claims themselves, which the fuzzer could hardly reach through
  // Base64 in the answer.
  const QString token =
      QStringLiteral("e30.") +
      QString::fromLatin1(body.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
      QStringLiteral(".sig");
  try {
    google::checkIdTokenClaims(token, kExpected);
  } catch (const BackendError&) {
  }
  try {
    google::checkIdTokenClaims(QString::fromUtf8(body), kExpected);
  } catch (const BackendError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the HTTP status: a success half the time.
  const int status = size == 0 || data[0] < 128 ? 200 : 300 + data[0] % 128 * 2;
  const QByteArray body =
      size > 0 ? QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)) : QByteArray();
  readFirebase(status, body);
  readGoogle(status, body);
  return 0;
}
