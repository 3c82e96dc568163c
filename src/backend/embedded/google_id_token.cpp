/*
 * Turns the middle part of a Google id token into a GoogleIdClaims. The text is split,
 * Base64-decoded and parsed as JSON, and then issuer, expiry, audience and subject are tested in
 * that order. The first test that fails throws the error built by refused, so a caller gets either
 * complete claims or an exception. No state is kept between calls, and the current time comes in
 * as an argument.
 */
#include "backend/embedded/google_id_token.h"

#include "backend/backend_error.h"
#include "core/json.h"

#include <rapidjson/document.h>
#include <QByteArray>
#include <QStringList>

namespace venquil::backend::embedded {
namespace {

BackendError refused(const QString& why) {
  return {codes::kInvalidCredential, QStringLiteral("The Google sign-in could not be used: %1").arg(why)};
}

// "sub" and "email" must be texts; "email_verified" is a boolean or, from
// some of Google's endpoints, the text "true".
std::optional<QString> textClaim(const json::Value& payload, const char* key) {
  // FindMember needs a JSON object, so the caller checks IsObject first. A missing claim and one
  // of another type both give nullopt.
  const auto it = payload.FindMember(key);
  if (it == payload.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
}

}  // namespace

GoogleIdClaims readGoogleIdToken(const QString& idToken, const QStringList& audiences, std::int64_t nowSeconds) {
  const QStringList parts = idToken.trimmed().split(u'.');
  // split keeps empty parts: "a..c" still counts as three, hence the separate test of the middle
  // one.
  if (parts.size() != 3 || parts[1].isEmpty()) throw refused(QStringLiteral("the id token is not in the JWT form."));

  // Without the abort flag Qt would skip invalid characters and decode the rest into different
  // bytes.
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw refused(QStringLiteral("the id token's claims are not valid Base64."));

  json::Document payload;
  try {
    payload =
        json::parse(std::string_view(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())));
  } catch (const json::Error&) {
    throw refused(QStringLiteral("the id token's claims are not valid JSON."));
  }
  if (!payload.IsObject()) throw refused(QStringLiteral("the id token's claims are not a JSON object."));

  const auto issuer = textClaim(payload, "iss");
  // A missing issuer is nullopt, which differs from both texts and is therefore refused too.
  if (issuer != QStringLiteral("accounts.google.com") && issuer != QStringLiteral("https://accounts.google.com")) {
    throw refused(QStringLiteral("the id token was not issued by Google."));
  }

  const auto expiry = payload.FindMember("exp");
  if (expiry == payload.MemberEnd() || !expiry->value.IsNumber()) {
    throw refused(QStringLiteral("the id token has no expiry time."));
  }
  // The expiry second itself counts as expired: with exp 1000, a nowSeconds of 999 passes and 1000
  // is refused.
  if (expiry->value.GetDouble() <= static_cast<double>(nowSeconds)) {
    throw refused(QStringLiteral("the id token has expired. Please sign in with Google again."));
  }

  if (!audiences.isEmpty()) {
    // "aud" is one text or, rarely, a list of texts.
    bool match = false;
    const auto aud = payload.FindMember("aud");
    if (aud != payload.MemberEnd()) {
      if (aud->value.IsString()) {
        match = audiences.contains(QString::fromUtf8(aud->value.GetString()));
      } else if (aud->value.IsArray()) {
        // One matching entry is enough; entries that are not texts are passed over.
        for (const auto& a : aud->value.GetArray()) {
          if (a.IsString() && audiences.contains(QString::fromUtf8(a.GetString()))) match = true;
        }
      }
    }
    if (!match) throw refused(QStringLiteral("the id token was issued to another application."));
  }

  GoogleIdClaims claims;
  // A missing, non-text or empty "sub" all end up as the empty string, so one test covers them.
  claims.subject = textClaim(payload, "sub").value_or(QString());
  if (claims.subject.isEmpty()) throw refused(QStringLiteral("the id token names no Google account."));
  claims.email = textClaim(payload, "email");
  // A blank address is treated as none; any other is kept untrimmed.
  if (claims.email && claims.email->trimmed().isEmpty()) claims.email.reset();
  const auto verified = payload.FindMember("email_verified");
  if (verified != payload.MemberEnd()) {
    // Any other form, such as the number 1 or the text "True", counts as unverified.
    claims.emailVerified = (verified->value.IsBool() && verified->value.GetBool()) ||
                           (verified->value.IsString() && std::string_view(verified->value.GetString()) == "true");
  }
  return claims;
}

}  // namespace venquil::backend::embedded
