/*
 * Hands out a Google access token and renews it when an API refuses it. Both methods turn on
 * tokens_: it is empty until accessToken has had the user choose an account, and is then reused
 * without a check of its age. A caller whose request is refused passes that token to renewed,
 * which trades the refresh token for a new access token or empties tokens_, so that the next
 * accessToken asks again. tokens_ may change while renewed waits for the network.
 */
#include "backend/google/api_authorization.h"

#include "backend/backend_error.h"
#include "core/json.h"

#include <rapidjson/document.h>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>

#include <QCoro/QCoroSignal>

namespace venquil::backend::google {
namespace {

constexpr qint64 kMaxTokenAnswerBytes = 1024 * 1024;

// Escaping both halves keeps a & or = inside a value from splitting it: {"a", "b&c"} becomes
// a=b%26c.
QByteArray formEncode(const QList<std::pair<QString, QString>>& pairs) {
  QByteArray out;
  for (const auto& [key, value] : pairs) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

// The named member of a JSON object answer, "" when there is none.
QString member(const QByteArray& body, const char* key) {
  try {
    const json::Document doc = json::parse(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (!doc.IsObject()) return {};
    return json::ObjectReader(doc).text(key);
  } catch (const json::Error&) {
    return {};
  }
}

}  // namespace

// options_ is copied before signIn_ takes the parameter by move; this rests on options_ being
// declared first in the class.
ApiAuthorization::ApiAuthorization(GoogleSignInOptions options, BrowserOpener& browser, QObject* parent)
    : QObject(parent), options_(options), signIn_(std::move(options), browser) {}

QCoro::Task<std::optional<QString>> ApiAuthorization::accessToken() {
  if (tokens_) {
    const QString token = tokens_->accessToken;
    co_return token;
  }
  // The object may be destroyed while the user is in the browser, so self is tested before tokens_
  // is touched.
  QPointer<ApiAuthorization> self(this);
  auto choice = signIn_.chooseAccount();
  std::optional<GoogleTokens> chosen = co_await std::move(choice);
  if (!self || !chosen) co_return std::nullopt;
  tokens_ = chosen;
  const QString token = chosen->accessToken;
  co_return token;
}

QCoro::Task<std::optional<QString>> ApiAuthorization::renewed(QString rejected) {
  if (!tokens_) co_return std::nullopt;
  // Renewed meanwhile by another call.
  if (tokens_->accessToken != rejected) {
    const QString current = tokens_->accessToken;
    co_return current;
  }
  // Kept across the wait, to tell afterwards whether the account is still the same.
  const QString refreshToken = tokens_->refreshToken;
  if (refreshToken.isEmpty()) {
    forget();
    co_return std::nullopt;
  }
  QList<std::pair<QString, QString>> pairs{
      {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
      {QStringLiteral("refresh_token"), refreshToken},
      {QStringLiteral("client_id"), options_.clientId},
  };
  if (!options_.clientSecret.isEmpty()) pairs.append({QStringLiteral("client_secret"), options_.clientSecret});
  QNetworkRequest request(options_.tokenEndpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(kTokenRequestTimeout.count()));
  QPointer<ApiAuthorization> self(this);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network_.post(request, formEncode(pairs)),
                                                                 [](QNetworkReply* r) { r->deleteLater(); });
  auto finished = qCoro(reply.get(), &QNetworkReply::finished);
  co_await std::move(finished);
  if (!self) co_return std::nullopt;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QByteArray body = reply->read(kMaxTokenAnswerBytes);
  // No status means no HTTP answer, which says nothing about the account: the tokens stay, and a
  // later call may succeed.
  if (!status.isValid()) {
    throw BackendError(codes::kUnavailable, QStringLiteral("Could not reach Google to renew the access (%1).")
                                                .arg(reply->errorString().simplified().left(200)));
  }
  const QString token = status.toInt() == 200 ? member(body, "access_token") : QString();
  // If the account was dropped or replaced during the wait, the new token belongs to the old one:
  // it is discarded, and the replacement is left alone.
  if (token.isEmpty() || !tokens_ || tokens_->refreshToken != refreshToken) {
    // Revoked, expired, or an answer without a token: the account must be
    // chosen again.
    if (tokens_ && tokens_->refreshToken == refreshToken) forget();
    co_return std::nullopt;
  }
  // Only the access token changes; the refresh token is kept for the next renewal.
  tokens_->accessToken = token;
  co_return token;
}

}  // namespace venquil::backend::google
