/*
 * Turns a token endpoint's reply into tokens, or into an exception whose text can be shown to the
 * user. readTokenAnswer parses the body first, then lets the HTTP status decide whether it is read
 * as a refusal or as tokens. Tokens are returned only after checkIdTokenClaims has passed the id
 * token; it stops at the first claim that fails. The functions share no state, and the current
 * time comes in with the expectations.
 */
#include "backend/google/id_token_claims.h"

#include "backend/backend_error.h"
#include "core/json.h"

#include <rapidjson/document.h>
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace venquil::backend::google {
namespace {

constexpr qsizetype kMaxQuotedErrorLength = 200;

BackendError untrusted(const QString& why) {
  return {codes::kInvalidCredential, QStringLiteral("Google's answer could not be trusted: %1").arg(why)};
}

// A claim that is missing and one that is not text both give nullopt, so callers treat them alike.
std::optional<QString> textClaim(const json::Value& claims, const char* key) {
  const auto it = claims.FindMember(key);
  if (it == claims.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
}

// "aud" is one text or a list of texts.
QStringList audiences(const json::Value& claims) {
  // An "aud" of another type leaves the list empty, which the client check then refuses.
  QStringList out;
  const auto it = claims.FindMember("aud");
  if (it == claims.MemberEnd()) return out;
  if (it->value.IsString()) {
    out.append(QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength())));
  } else if (it->value.IsArray()) {
    for (const auto& a : it->value.GetArray()) {
      if (a.IsString()) out.append(QString::fromUtf8(a.GetString(), static_cast<qsizetype>(a.GetStringLength())));
    }
  }
  return out;
}

}  // namespace

void checkIdTokenClaims(const QString& idToken, const IdTokenExpectations& expected) {
  // split keeps empty parts, so "a..c" still counts three and the middle one needs its own test.
  const QStringList parts = idToken.split(u'.');
  if (parts.size() != 3 || parts[1].isEmpty()) throw untrusted(QStringLiteral("the id token is not in the JWT form."));
  // Without the abort option Qt skips characters outside the alphabet and decodes the rest, so a
  // damaged token could pass this step.
  const auto decoded = QByteArray::fromBase64Encoding(
      parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw untrusted(QStringLiteral("the id token's claims are not valid Base64."));

  json::Document claims;
  try {
    claims =
        json::parse(std::string_view(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size())));
  } catch (const json::Error&) {
    throw untrusted(QStringLiteral("the id token's claims are not valid JSON."));
  }
  if (!claims.IsObject()) throw untrusted(QStringLiteral("the id token's claims are not a JSON object."));

  // Google writes its issuer both ways.
  const auto issuer = textClaim(claims, "iss");
  // An empty optional equals no text, so a missing issuer is refused as well.
  if (issuer != u"https://accounts.google.com" && issuer != u"accounts.google.com") {
    throw untrusted(QStringLiteral("the id token was not issued by Google."));
  }

  // A token made for another client would let that client's users, or
  // whoever runs it, sign in here.
  const QStringList aud = audiences(claims);
  const auto party = textClaim(claims, "azp");
  // With client "app", an audience of "app" alone passes without "azp"; the list "app", "other"
  // passes only if "azp" is "app".
  if (!aud.contains(expected.clientId) || (party && *party != expected.clientId) || (aud.size() > 1 && !party)) {
    throw untrusted(QStringLiteral("the id token was issued to another application."));
  }

  // A token from an earlier sign-in, replayed into this one, lacks this
  // sign-in's nonce.
  if (textClaim(claims, "nonce") != expected.nonce) {
    // A token without any nonce ends here too.
    throw untrusted(QStringLiteral("the id token does not belong to this sign-in."));
  }

  const auto expiry = claims.FindMember("exp");
  if (expiry == claims.MemberEnd() || !expiry->value.IsNumber()) {
    throw untrusted(QStringLiteral("the id token has no expiry time."));
  }
  // There is no leeway: with "exp" at 1000, a clock at 999 passes and one at 1000 is refused.
  // Reading as double also takes a fractional time.
  if (expiry->value.GetDouble() <= static_cast<double>(expected.now)) {
    throw untrusted(QStringLiteral("the id token has expired. Check this computer's clock and try again."));
  }

  if (textClaim(claims, "sub").value_or(QString()).isEmpty()) {
    throw untrusted(QStringLiteral("the id token names no Google account."));
  }
}

QString quotedText(QString text) {
  // Line breaks and runs of spaces become single spaces before the length is measured; 250
  // characters then end as 200 and an ellipsis.
  text = text.simplified();
  if (text.size() > kMaxQuotedErrorLength) text = text.left(kMaxQuotedErrorLength) + u'…';
  return text;
}

QString errorCodeText(const QString& code) {
  // Unwanted characters are dropped, not replaced: "bad code!" becomes "badcode". The result stops
  // at 64 characters.
  QString clean;
  for (const QChar c : code) {
    if (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') clean += c;
    if (clean.size() >= 64) break;
  }
  return clean.isEmpty() ? QStringLiteral("unknown") : clean;
}

GoogleTokens readTokenAnswer(int status, const QByteArray& body, const IdTokenExpectations& expected) {
  // Stays empty unless the body is a JSON object. A parse error is not reported here, so that a
  // 502 with an HTML body is still described by its status.
  std::optional<json::Document> document;
  try {
    document.emplace(json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size()))));
    if (!document->IsObject()) document.reset();
  } catch (const json::Error&) {
    document.reset();
  }
  if (status != 200) {
    // Google's refusals name the reason in "error" and explain it in
    // "error_description"; the body is never quoted whole.
    QString reason;
    if (document) {
      try {
        const json::ObjectReader reader(*document);
        reason = errorCodeText(reader.text("error"));
        const QString description = quotedText(reader.text("error_description"));
        if (!description.isEmpty()) reason += QStringLiteral(": ") + description;
      } catch (const json::Error&) {
        // The code may already be stored when reading the description throws; clearing it leads to
        // the status text below.
        reason.clear();
      }
    }
    if (reason.isEmpty()) reason = QStringLiteral("HTTP status %1").arg(status);
    throw BackendError(codes::kInvalidCredential,
                       QStringLiteral("Google did not accept the sign-in (%1).").arg(reason));
  }
  GoogleTokens tokens;
  if (document) {
    try {
      const json::ObjectReader reader(*document);
      tokens.accessToken = reader.text("access_token");
      tokens.idToken = reader.text("id_token");
      tokens.refreshToken = reader.text("refresh_token");
    } catch (const json::Error&) {
      // Drops tokens read before the failure, so a half-read answer fails the next check. The
      // refresh token may be empty without failing it.
      tokens = {};
    }
  }
  if (tokens.accessToken.isEmpty() || tokens.idToken.isEmpty()) {
    throw BackendError(codes::kInternal, QStringLiteral("Google's answer did not hold the tokens needed to sign in."));
  }
  // The id token is taken from this answer only, which came over TLS from
  // the endpoint this flow asked; its claims say for whom it was made.
  checkIdTokenClaims(tokens.idToken, expected);
  return tokens;
}

}  // namespace venquil::backend::google
