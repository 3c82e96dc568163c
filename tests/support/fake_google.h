// Google's part in tests: a loopback server that plays the authorisation
// and token endpoints and checks what the real ones would, and an HTTP
// client in the browser's place.
#pragma once

#include "backend/google/browser_opener.h"
#include "backend/google/google_sign_in.h"
#include "backend/google/pkce.h"
#include "support/loopback_http_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <functional>
#include <optional>

namespace venquil::test::fake_google {

using backend::google::BrowserOpener;
using backend::google::codeChallengeS256;

// Plays both ends of an OAuth code sign-in over loopback HTTP. The browser class fetches the
// authorisation address, the `/auth` handler redirects to the caller's `redirect_uri` with a code
// or an error, and `/token` trades that code for tokens. The server's request log links the two
// steps: a code exchange is checked against the newest `/auth` request, so one must come first,
// while a renewal needs none.
inline const QString kClientId = QStringLiteral("desktop-client.apps.example");
// The plus matters: `HttpRequest::form()` reads a bare `+` as a space, so a client must post it as
// `%2B` to match in `token()`.
inline const QString kCode = QStringLiteral("4/one-time+code");
inline const QString kAccessToken = QStringLiteral("access-token-value");
inline const QString kRefreshToken = QStringLiteral("refresh-token-value");
// Differs from `kAccessToken`, so a test can tell a renewed token from the first one.
inline const QString kRenewedAccessToken = QStringLiteral("renewed-access-token");
inline const QString kSubject = QStringLiteral("g-42");
inline const QString kEmail = QStringLiteral("Gail@Example.com");

// A JWT with these claims and a signature nobody can check.
inline QString jwt(const QJsonObject& claims) {
  // JWT parts are base64url without the trailing `=`; the output is plain ASCII, so Latin-1 loses
  // nothing.
  const auto part = [](const QByteArray& b) {
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return part(R"({"alg":"RS256","kid":"test","typ":"JWT"})") + u'.' +
         part(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + u'.' + part("signature");
}

// What Google's id token says for a sign-in that asked with this client id
// and nonce.
inline QJsonObject googleClaims(const QString& clientId, const QString& nonce) {
  return QJsonObject{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                     {QStringLiteral("azp"), clientId},
                     {QStringLiteral("aud"), clientId},
                     {QStringLiteral("sub"), kSubject},
                     {QStringLiteral("email"), kEmail},
                     {QStringLiteral("email_verified"), true},
                     {QStringLiteral("nonce"), nonce},
                     {QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch()},
                     {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}};
}

// Follows the authorisation address as a browser would, redirects included,
// and keeps the last page it was shown.
class HttpClientBrowser : public BrowserOpener {
 public:
  // When false, `open()` still records the address and reports success, but nothing is fetched.
  bool follow = true;
  // Wins over `follow`; the refused address is still recorded.
  bool refuse = false;
  QList<QUrl> opened;
  // Stays 0 until a page arrives, and is 0 again after a reply without an HTTP status, such as a
  // refused connection.
  int pageStatus = 0;
  QByteArray page;
  QList<int> statuses;  // of every page, in the order they arrived

  bool open(const QUrl& url) override {
    opened.append(url);
    if (refuse) return false;
    if (follow) get(url);
    return true;
  }

  // Returns at once; the fields are filled from the event loop. Qt 6 follows redirects by default,
  // so `finished` comes once, for the last page of the chain, and a followed 302 is not in
  // `statuses`.
  void get(const QUrl& url) {
    QNetworkReply* reply = network_.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      pageStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      page = reply->readAll();
      statuses.append(pageStatus);
      reply->deleteLater();
    });
  }

 private:
  // Declared last so that it is destroyed first, with its replies, while the fields their handler
  // writes still exist.
  QNetworkAccessManager network_;
};

enum class Consent { grant, deny, wrongState, missingState, refuseClient, ignore };
// Applies to code exchanges only; renewals depend on `refreshTokenValid`.
enum class TokenAnswer { tokens, refuse, noIdToken, hold };

// Google's part: checks what a real endpoint would check and answers as
// the test says.
class FakeGoogle {
 public:
  Consent consent = Consent::grant;
  TokenAnswer tokenAnswer = TokenAnswer::tokens;
  // Changes the claims of the id token it issues, as a forger would.
  std::function<void(QJsonObject& claims)> editClaims;
  // How long the token endpoint takes to answer.
  std::chrono::milliseconds tokenDelay{0};
  // Runs before any check, for renewals too, so it can still change how the current request is
  // answered.
  std::function<void()> onTokenRequest;
  QString issuedIdToken;  // the last one
  // Whether the refresh token still renews the access token.
  bool refreshTokenValid = true;
  test::LoopbackHttpServer server;

  // The handlers keep `this`; the server member is a QObject, which makes this class impossible to
  // copy or move away from them.
  FakeGoogle() {
    server.on("/auth", [this](const HttpRequest& r) { return authorise(r); });
    server.on("/token", [this](const HttpRequest& r) { return token(r); });
  }

  // Searches from the newest request back and returns a copy, which later requests leave
  // untouched.
  [[nodiscard]] std::optional<HttpRequest> last(const QByteArray& path) const {
    for (auto it = server.requests.crbegin(); it != server.requests.crend(); ++it) {
      if (it->path == path) return *it;
    }
    return std::nullopt;
  }
  [[nodiscard]] int count(const QByteArray& path) const {
    return static_cast<int>(std::count_if(server.requests.cbegin(), server.requests.cend(),
                                          [&path](const HttpRequest& r) { return r.path == path; }));
  }

 private:
  std::optional<HttpResponse> authorise(const HttpRequest& r) {
    QUrl back(r.queryValue(QStringLiteral("redirect_uri")));
    QUrlQuery answer;
    const QString state = r.queryValue(QStringLiteral("state"));
    switch (consent) {
      case Consent::grant:
        // `QUrlQuery` leaves a `+` as it is, so the code is encoded first: `4/one-time+code`
        // travels as `4%2Fone-time%2Bcode`.
        answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(kCode)));
        answer.addQueryItem(QStringLiteral("state"), state);
        break;
      case Consent::deny:
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
        answer.addQueryItem(QStringLiteral("state"), state);
        break;
      case Consent::wrongState:
        // The code is the right one; only the state tells this answer from a granted one.
        answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(kCode)));
        answer.addQueryItem(QStringLiteral("state"), QStringLiteral("forged-state"));
        break;
      case Consent::missingState:
        answer.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(kCode)));
        break;
      case Consent::refuseClient:
        answer.addQueryItem(QStringLiteral("error"), QStringLiteral("invalid_client"));
        answer.addQueryItem(QStringLiteral("state"), state);
        break;
      case Consent::ignore:
        // A plain 200 page with no redirect, so nothing reaches the client's `redirect_uri`.
        return HttpResponse{.body = "choose an account"};
    }
    // Replaces any query the `redirect_uri` already carried.
    back.setQuery(answer);
    return HttpResponse::redirect(back);
  }

  std::optional<HttpResponse> token(const HttpRequest& r) {
    if (onTokenRequest) onTokenRequest();
    if (r.formValue(QStringLiteral("grant_type")) == u"refresh_token") {
      // Compared with the fixed `kClientId`, whereas a code exchange accepts whichever client id
      // `/auth` was given.
      if (!refreshTokenValid || r.formValue(QStringLiteral("refresh_token")) != kRefreshToken ||
          r.formValue(QStringLiteral("client_id")) != kClientId) {
        return HttpResponse::json(400, R"({"error":"invalid_grant","error_description":"Token has been revoked."})");
      }
      // Carries no new refresh token; the one already issued goes on working.
      return HttpResponse::json(200, QStringLiteral(R"({"access_token":"%1","expires_in":3599,"token_type":"Bearer"})")
                                         .arg(kRenewedAccessToken)
                                         .toUtf8());
    }
    // After two sign-in attempts only the second one's verifier and addresses match.
    const auto auth = last("/auth");
    const QString verifier = r.formValue(QStringLiteral("code_verifier"));
    // `auth` comes first because the later terms dereference it. The verifier is hashed and
    // compared with the challenge sent to `/auth`. Nothing marks the code as used, so the same
    // post passes twice.
    const bool valid =
        auth && r.method == "POST" && r.formValue(QStringLiteral("grant_type")) == u"authorization_code" &&
        r.formValue(QStringLiteral("code")) == kCode &&
        r.formValue(QStringLiteral("client_id")) == auth->queryValue(QStringLiteral("client_id")) &&
        r.formValue(QStringLiteral("redirect_uri")) == auth->queryValue(QStringLiteral("redirect_uri")) &&
        codeChallengeS256(verifier) == auth->queryValue(QStringLiteral("code_challenge"));
    // Beyond this point `auth` is known to hold a request, which the claims below rely on.
    if (!valid || tokenAnswer == TokenAnswer::refuse) {
      return HttpResponse::json(400, R"({"error":"invalid_grant","error_description":"Bad Request"})");
    }
    switch (tokenAnswer) {
      case TokenAnswer::hold:
        // The server sends nothing and leaves the connection open.
        return std::nullopt;
      case TokenAnswer::noIdToken:
        // The token is spelled out here and has to stay equal to `kAccessToken`.
        return HttpResponse::json(200, R"({"access_token":"access-token-value","token_type":"Bearer"})");
      default: {
        QJsonObject claims =
            googleClaims(auth->queryValue(QStringLiteral("client_id")), auth->queryValue(QStringLiteral("nonce")));
        // Edited before encoding, so both the answer and `issuedIdToken` carry the changes.
        if (editClaims) editClaims(claims);
        issuedIdToken = jwt(claims);
        // One `arg` call fills all four places in a single pass, so a `%1` inside the scope would
        // not be replaced in turn.
        HttpResponse answer = HttpResponse::json(
            200, QStringLiteral(R"({"access_token":"%1","id_token":"%2","expires_in":3599,)"
                                R"("refresh_token":"%3","token_type":"Bearer","scope":"%4"})")
                     .arg(kAccessToken, issuedIdToken, kRefreshToken, auth->queryValue(QStringLiteral("scope")))
                     .toUtf8());
        // Only this full answer is delayed; refusals and renewals go out at once.
        answer.delay = tokenDelay;
        return answer;
      }
    }
  }
};

}  // namespace venquil::test::fake_google
