#include "backend/google/google_sign_in.h"

#include "backend/backend_error.h"
#include "backend/google/build_settings.h"
#include "backend/google/id_token_claims.h"
#include "backend/google/pkce.h"
#include "backend/google/redirect_listener.h"
#include "core/json.h"

#include <rapidjson/document.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <coroutine>
#include <functional>
#include <utility>

namespace venquil::backend::google {
namespace {

// Google's token answers are a few kilobytes.
constexpr qint64 kMaxTokenAnswerBytes = 1024 * 1024;

using Pairs = QList<std::pair<QString, QString>>;

// application/x-www-form-urlencoded, with everything but the unreserved
// characters escaped: a '+' left as it is would read back as a blank.
QByteArray formEncode(const Pairs& pairs) {
  QByteArray out;
  for (const auto& [key, value] : pairs) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

bool isLoopbackHost(const QString& host) {
  if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// The code and the client secret travel to these endpoints, so only TLS will
// do, except on this machine.
void checkEndpoint(const QUrl& url, const QString& what) {
  const bool secure = url.scheme() == u"https" || (url.scheme() == u"http" && isLoopbackHost(url.host()));
  if (!url.isValid() || url.host().isEmpty() || !secure) {
    throw BackendError(
        codes::kInvalidArgument,
        QStringLiteral("Google sign-in is set up with an unusable %1 address (it must be https).").arg(what));
  }
}

// Texts from outside that end up in a printed line: short, and one line.
// "5 minutes", "30 seconds": how long the app waited for the browser.
QString durationText(std::chrono::milliseconds wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  if (seconds >= 60 && seconds % 60 == 0) {
    const auto minutes = seconds / 60;
    return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
  }
  if (seconds == 1) return QStringLiteral("1 second");
  return QStringLiteral("%1 seconds").arg(std::max<qint64>(seconds, 0));
}

RedirectPage pageOf(const char* status, const QString& heading, const QString& before = {}) {
  return RedirectPage{.status = status, .heading = heading, .message = before + RedirectListener::returnToApp()};
}

}  // namespace

// Resumes the waiting coroutine from the event loop, never from inside the
// socket, timer or reply handler that finished the flow: the coroutine then
// deletes the flow, which would pull those objects from under their own
// handlers.
class Completion {
 public:
  Completion() = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  // Holds a pointer, never a copy: the awaiter may be copied on its way
  // into the coroutine machinery.
  struct Awaiter {
    Completion* completion;
    [[nodiscard]] bool await_ready() const noexcept { return completion->done_; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { completion->waiter_ = waiter; }
    void await_resume() const noexcept {}
  };
  [[nodiscard]] Awaiter wait() { return Awaiter{this}; }

  void complete() {
    if (done_) return;
    done_ = true;
    if (!waiter_) return;
    auto waiter = std::exchange(waiter_, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
  }

 private:
  bool done_ = false;
  std::coroutine_handle<> waiter_;
};

struct FlowOutcome {
  enum class Kind { pending, tokens, cancelled, failed };
  Kind kind = Kind::pending;
  GoogleTokens tokens;
  QString errorCode;
  QString errorText;

  static FlowOutcome cancelled() { return FlowOutcome{.kind = Kind::cancelled}; }
  static FlowOutcome failed(QStringView code, QString text) {
    return FlowOutcome{.kind = Kind::failed, .errorCode = code.toString(), .errorText = std::move(text)};
  }
};

// One account choice: the listener, the secrets that bind the answer to this
// process, the timer and the token request. Owned by the coroutine that
// waits for it.
class LoopbackFlow : public QObject {
 public:
  explicit LoopbackFlow(GoogleSignInOptions options)
      : options_(std::move(options)),
        state_(newRandomToken()),
        verifier_(newRandomToken()),
        nonce_(newRandomToken()),
        listener_(options_.listener, [this](const QUrlQuery& query) { return onRedirect(query); }) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      finish(FlowOutcome::failed(codes::kUnavailable,
                                 QStringLiteral("No answer came back from the browser within %1. Please try again.")
                                     .arg(durationText(options_.timeout))));
    });
  }

  void listen() {
    listener_.listen();
    redirectUri_ = QStringLiteral("http://127.0.0.1:%1/").arg(listener_.port());
  }

  [[nodiscard]] QUrl authorizationUrl() const {
    QUrl url = options_.authorizationEndpoint;
    const Pairs pairs{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), options_.clientId},
        {QStringLiteral("redirect_uri"), redirectUri_},
        {QStringLiteral("scope"), options_.scopes.isEmpty() ? LoopbackGoogleSignIn::scopes() : options_.scopes},
        {QStringLiteral("state"), state_},
        {QStringLiteral("nonce"), nonce_},
        {QStringLiteral("code_challenge"), codeChallengeS256(verifier_)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        // The account choice is the point of the button, even for a browser
        // that is signed in to one account only.
        {QStringLiteral("prompt"), QStringLiteral("select_account")},
    };
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += u'&';
    query += QString::fromLatin1(formEncode(pairs));
    url.setQuery(query, QUrl::StrictMode);
    return url;
  }

  // The reply goes before the members its handler uses.
  ~LoopbackFlow() override {
    if (QNetworkReply* reply = reply_.data()) disconnect(reply, nullptr, this, nullptr);
  }

  void startClock() { timer_.start(options_.timeout); }
  void setOnFinished(std::function<void()> onFinished) { onFinished_ = std::move(onFinished); }
  void cancel() { finish(FlowOutcome::cancelled()); }
  Completion& completion() { return completion_; }
  FlowOutcome takeOutcome() { return std::exchange(outcome_, FlowOutcome{}); }

 private:
  [[nodiscard]] bool finished() const { return outcome_.kind != FlowOutcome::Kind::pending; }

  RedirectPage onRedirect(const QUrlQuery& query) {
    // Once Google's answer is taken, nothing that reaches the port later can
    // end this sign-in or have the code exchanged a second time.
    if (redirectTaken_ || finished()) return pageOf("410 Gone", QStringLiteral("This sign-in has ended"));
    const auto item = [&query](const char* key) {
      return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const QString code = item("code");
    const QString error = item("error");
    // Not an answer from Google: someone opened the address by hand.
    if (code.isEmpty() && error.isEmpty()) return pageOf("400 Bad Request", QStringLiteral("Nothing to do here"));
    // An answer to a request this process did not make (a forged or replayed
    // redirect) is refused whatever it carries.
    if (item("state") != state_) {
      finish(FlowOutcome::failed(
          codes::kInvalidCredential,
          QStringLiteral("The browser came back with an answer that does not belong to this sign-in.")));
      return pageOf("400 Bad Request", QStringLiteral("Sign-in could not be completed"),
                    QStringLiteral("This answer does not belong to the sign-in that Venquil Accounts started. "));
    }
    if (error == u"access_denied") {
      finish(FlowOutcome::cancelled());
      return pageOf("200 OK", QStringLiteral("Sign-in cancelled"));
    }
    if (!error.isEmpty()) {
      finish(FlowOutcome::failed(codes::kInvalidCredential,
                                 QStringLiteral("Google refused the sign-in request (%1).").arg(errorCodeText(error))));
      return pageOf("200 OK", QStringLiteral("Sign-in could not be completed"));
    }
    redirectTaken_ = true;
    timer_.stop();
    listener_.close();
    requestTokens(code);
    // The exchange and the token's checks are still to come: the page must
    // not promise a sign-in that may yet fail.
    return pageOf("200 OK", QStringLiteral("Google account chosen"),
                  QStringLiteral("Venquil Accounts is finishing your sign-in. "));
  }

  void requestTokens(const QString& code) {
    Pairs pairs{
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri_},
        {QStringLiteral("client_id"), options_.clientId},
        {QStringLiteral("code_verifier"), verifier_},
    };
    if (!options_.clientSecret.isEmpty()) pairs.append({QStringLiteral("client_secret"), options_.clientSecret});
    QNetworkRequest request(options_.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A redirect would carry the code and the verifier somewhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(kTokenRequestTimeout.count()));
    reply_ = network_.post(request, formEncode(pairs));
    connect(reply_, &QNetworkReply::finished, this, [this] { readTokens(); });
  }

  void readTokens() {
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (reply == nullptr) return;
    reply->deleteLater();
    if (finished()) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
      finish(FlowOutcome::failed(
          codes::kUnavailable,
          QStringLiteral("Could not reach Google to finish signing in (%1).").arg(quotedText(reply->errorString()))));
      return;
    }
    const QByteArray body = reply->read(kMaxTokenAnswerBytes);
    finish(tokensFrom(status.toInt(), body));
  }

  [[nodiscard]] FlowOutcome tokensFrom(int status, const QByteArray& body) const {
    try {
      GoogleTokens tokens = readTokenAnswer(
          status, body,
          IdTokenExpectations{
              .clientId = options_.clientId, .nonce = nonce_, .now = QDateTime::currentSecsSinceEpoch()});
      return FlowOutcome{.kind = FlowOutcome::Kind::tokens, .tokens = std::move(tokens)};
    } catch (const BackendError& e) {
      return FlowOutcome::failed(e.code(), e.text());
    }
  }

  void finish(FlowOutcome outcome) {
    if (finished()) return;
    outcome_ = std::move(outcome);
    timer_.stop();
    listener_.close();
    if (QNetworkReply* reply = reply_.data()) {
      reply_.clear();
      disconnect(reply, nullptr, this, nullptr);
      reply->abort();
      reply->deleteLater();
    }
    if (auto onFinished = std::exchange(onFinished_, nullptr)) onFinished();
    completion_.complete();
  }

  GoogleSignInOptions options_;
  const QString state_;
  const QString verifier_;
  const QString nonce_;
  QString redirectUri_;
  bool redirectTaken_ = false;
  QNetworkAccessManager network_;
  RedirectListener listener_;
  QTimer timer_;
  QPointer<QNetworkReply> reply_;
  std::function<void()> onFinished_;
  Completion completion_;
  FlowOutcome outcome_;
};

GoogleSignInOptions GoogleSignInOptions::fromBuildSettings() {
  return GoogleSignInOptions{
      .clientId = QString::fromUtf8(build::kClientId).trimmed(),
      .clientSecret = QString::fromUtf8(build::kClientSecret).trimmed(),
      .authorizationEndpoint = QUrl(QString::fromUtf8(build::kAuthEndpoint).trimmed()),
      .tokenEndpoint = QUrl(QString::fromUtf8(build::kTokenEndpoint).trimmed()),
  };
}

QStringList googleAudiencesFromBuildSettings() {
  QStringList audiences;
  for (const char* id : {build::kClientId, build::kServerClientId}) {
    const QString text = QString::fromUtf8(id).trimmed();
    if (!text.isEmpty() && !audiences.contains(text)) audiences.append(text);
  }
  return audiences;
}

LoopbackGoogleSignIn::LoopbackGoogleSignIn(GoogleSignInOptions options, BrowserOpener& browser, QObject* parent)
    : GoogleAccountSignIn(parent), options_(std::move(options)), browser_(browser) {}

LoopbackGoogleSignIn::~LoopbackGoogleSignIn() {
  if (flow_) {
    flow_->setOnFinished(nullptr);
    flow_->cancel();
  }
}

QString LoopbackGoogleSignIn::scopes() { return QStringLiteral("openid email profile"); }

void LoopbackGoogleSignIn::cancel() {
  if (flow_) flow_->cancel();
}

void LoopbackGoogleSignIn::setFlow(LoopbackFlow* flow) {
  flow_ = flow;
  flow->setOnFinished([self = QPointer<LoopbackGoogleSignIn>(this), flow] {
    if (self.isNull() || self->flow_ != flow) return;
    self->flow_.clear();
    Q_EMIT self->waitingChanged(false);
  });
  Q_EMIT waitingChanged(true);
}

QCoro::Task<std::optional<GoogleTokens>> LoopbackGoogleSignIn::chooseAccount() {
  if (!isConfigured()) {
    throw BackendError(codes::kOperationNotAllowed,
                       QStringLiteral("Google sign-in is not set up in this build (it has no OAuth client id)."));
  }
  cancel();  // the browser tab of an earlier choice is stale now
  checkEndpoint(options_.authorizationEndpoint, QStringLiteral("authorisation"));
  checkEndpoint(options_.tokenEndpoint, QStringLiteral("token"));

  auto flow = std::make_unique<LoopbackFlow>(options_);
  flow->listen();
  const QUrl url = flow->authorizationUrl();
  if (!browser_.open(url)) {
    throw BackendError(codes::kUnavailable, QStringLiteral("Could not open the web browser for Google sign-in."));
  }
  setFlow(flow.get());
  flow->startClock();

  auto completion = flow->completion().wait();
  co_await completion;
  // This object may be gone by now (a cancel from its destructor): from here
  // on only the flow and locals are used.
  FlowOutcome outcome = flow->takeOutcome();
  switch (outcome.kind) {
    case FlowOutcome::Kind::tokens: {
      std::optional<GoogleTokens> tokens = std::move(outcome.tokens);
      co_return tokens;
    }
    case FlowOutcome::Kind::failed:
      throw BackendError(outcome.errorCode, outcome.errorText);
    case FlowOutcome::Kind::pending:
    case FlowOutcome::Kind::cancelled:
      break;
  }
  co_return std::nullopt;
}

}  // namespace venquil::backend::google
