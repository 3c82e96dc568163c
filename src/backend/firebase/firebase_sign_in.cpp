/*
 * Signs accounts in over HTTP, keeps the session in memory and files its refresh token in the
 * secret store. Each sign-in method builds a JSON body, sends it through accounts() and hands the
 * answer to begin(), which replaces the session and announces it. idToken() gives out the current
 * token and calls refresh() when it is missing or near its end. generation_ changes with each
 * sign-in and sign-out, so that work begun for an earlier session can notice this after an await;
 * refreshing_ and the refreshEnded signal keep refreshes one at a time.
 */
#include "backend/firebase/firebase_sign_in.h"

#include "backend/backend_error.h"
#include "backend/firebase/auth_answers.h"
#include "core/log.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrlQuery>
#include <exception>

namespace venquil::backend::firebase {
namespace {

// Every awaited call here takes named values only (core/coro_rules.h).

QString text(const QJsonObject& o, const char* key) { return o.value(QString::fromLatin1(key)).toString(); }

QByteArray jsonBytes(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

const QString kNotRemembered = QStringLiteral(
    "This sign-in could not be kept in the system's credential store, so it will not be remembered: you will be "
    "asked to sign in again next time.");

}  // namespace

AuthOptions AuthOptions::emulator(const QString& hostAndPort, QString apiKey) {
  AuthOptions o;
  o.apiKey = std::move(apiKey);
  o.identityToolkit = QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(hostAndPort));
  o.secureToken = QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(hostAndPort));
  return o;
}

FirebaseSignInService::FirebaseSignInService(QNetworkAccessManager& network, SecretStore& secrets, AuthOptions options,
                                             QObject* parent)
    : SignInService(parent), network_(network), secrets_(secrets), options_(std::move(options)) {}

QCoro::Task<> FirebaseSignInService::restore() {
  QPointer<FirebaseSignInService> self(this);
  const quint64 generation = generation_;
  auto reading = secrets_.readSecret(options_.secretKey);
  const std::optional<QString> kept = co_await std::move(reading);
  // The guard is tested first because reading generation_ of a destroyed object would be invalid.
  // A changed generation means that someone signed in or out while the store was being read, and
  // that newer state must win.
  if (!self || !kept || generation != generation_) co_return;
  const QJsonObject o = QJsonDocument::fromJson(kept->toUtf8()).object();
  const QString uid = text(o, "uid");
  const QString refreshToken = text(o, "refreshToken");
  // A damaged or incomplete entry parses to empty strings and is treated as no session at all.
  if (uid.isEmpty() || refreshToken.isEmpty()) co_return;
  const QString email = text(o, "email");
  // The id token and its expiry stay empty, which makes the first idToken() call refresh. Nothing
  // is announced, so subscribers must come after this has finished.
  session_ =
      Session{.user = User(uid, email.isEmpty() ? std::nullopt : std::optional(email)), .refreshToken = refreshToken};
  user_ = session_.user;
}

QCoro::Task<QJsonObject> FirebaseSignInService::send(HttpRequest request, bool retry) {
  const RetryPolicy policy = options_.http.retry;
  // At least one attempt is made even when the policy says 0 or less.
  const int attempts = retry ? std::max(1, policy.attempts) : 1;
  for (int attempt = 1;; ++attempt) {
    auto exchanging = exchange(network_, request, options_.http.timeout);
    const HttpReply reply = co_await std::move(exchanging);
    // The refusal is copied out of the handler because co_await is not allowed inside a catch
    // block, and the pause before the next attempt has to be awaited.
    std::optional<AuthRefusal> refusal;
    if (!reply.reached()) {
      refusal = unreachable();
    } else {
      std::optional<QJsonObject> answer;
      try {
        answer = readAuthAnswer(reply.status, reply.body);
      } catch (const AuthRefusal& e) {
        refusal = e;
      }
      if (answer) co_return *answer;
    }
    // This covers a server that was not reached and a 5xx answer without a known code. Other
    // refusals are thrown at once, since repeating them would not help.
    const bool transient = refusal->code() == codes::kUnavailable;
    // With 3 attempts, a failure of the first waits delayBefore(2), a failure of the second waits
    // delayBefore(3), and a failure of the third is thrown.
    if (!transient || attempt >= attempts) throw *refusal;
    auto wait = pause(policy.delayBefore(attempt + 1));
    co_await std::move(wait);
  }
}

QCoro::Task<QJsonObject> FirebaseSignInService::accounts(QString method, QJsonObject body) {
  HttpRequest request;
  // Joined as text on purpose: resolved as a relative URL, the "accounts:" part would be read as a
  // scheme.
  QUrl url(options_.identityToolkit.toString() + QStringLiteral("accounts:") + method);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("key"), options_.apiKey);
  url.setQuery(query);
  request.url = url;
  request.body = jsonBytes(body);
  // A sign-in is the user's to repeat: a second try after a lost answer
  // could meet the account the first one made.
  auto sending = send(request, false);
  co_return co_await std::move(sending);
}

QCoro::Task<User> FirebaseSignInService::begin(QJsonObject answer) {
  // Throws on a missing token before any member changes, so an unreadable answer leaves the
  // present session as it was.
  const SignInAnswer signedIn = readSignInAnswer(answer);
  const QString& uid = signedIn.uid;
  const QString& email = signedIn.email;
  const QString& refreshToken = signedIn.refreshToken;
  Session started{.user = User(uid, email.isEmpty() ? std::nullopt : std::optional(email)),
                  .idToken = signedIn.idToken,
                  .refreshToken = refreshToken,
                  .expiresAt = QDateTime::currentDateTimeUtc().addSecs(signedIn.lifetimeSeconds)};
  // Raised before the session is replaced, so a refresh still under way for the old session drops
  // its answer instead of writing it over the new one.
  ++generation_;
  session_ = started;
  user_ = started.user;
  // Comes after session_ and user_ are set, so a subscriber that asks back at once sees the new
  // account. It does not wait for the credential store.
  announceSignInState(user_);

  // The same three keys are read by restore() and written again by refresh(); a change to one must
  // be made in all three places.
  QJsonObject kept;
  kept.insert(QStringLiteral("uid"), uid);
  kept.insert(QStringLiteral("email"), email);
  kept.insert(QStringLiteral("refreshToken"), refreshToken);
  const QString secret = QString::fromUtf8(jsonBytes(kept));
  const QString key = options_.secretKey;
  // Not kept (no credential store, or it could not write): signed in for
  // this run only; the store printed why, and the user is told.
  auto writing = secrets_.writeSecret(key, secret);
  const bool remembered = co_await std::move(writing);
  sessionNotice_ = remembered ? std::nullopt : std::optional(kNotRemembered);
  // Returns the local copy because user_ may have changed while the secret was being written.
  co_return started.user;
}

QCoro::Task<User> FirebaseSignInService::signInWithEmailAndPassword(QString email, QString password) {
  QJsonObject body;
  // Spaces around the address are dropped, while the password is sent exactly as typed.
  body.insert(QStringLiteral("email"), email.trimmed());
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("returnSecureToken"), true);
  auto call = accounts(QStringLiteral("signInWithPassword"), body);
  const QJsonObject answer = co_await std::move(call);
  auto starting = begin(answer);
  co_return co_await std::move(starting);
}

QCoro::Task<User> FirebaseSignInService::createUserWithEmailAndPassword(QString email, QString password) {
  QJsonObject body;
  body.insert(QStringLiteral("email"), email.trimmed());
  body.insert(QStringLiteral("password"), password);
  body.insert(QStringLiteral("returnSecureToken"), true);
  auto call = accounts(QStringLiteral("signUp"), body);
  const QJsonObject answer = co_await std::move(call);
  // A new account is signed in straight away, since the answer is taken up like that of a sign-in.
  auto starting = begin(answer);
  co_return co_await std::move(starting);
}

QCoro::Task<> FirebaseSignInService::sendPasswordResetEmail(QString email) {
  QJsonObject body;
  body.insert(QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET"));
  body.insert(QStringLiteral("email"), email.trimmed());
  auto call = accounts(QStringLiteral("sendOobCode"), body);
  // The answer's content is not needed; a refusal still reaches the caller as an exception.
  co_await std::move(call);
}

QCoro::Task<User> FirebaseSignInService::signInWithGoogle(QString accessToken, QString idToken) {
  QUrlQuery credential;
  // Firebase takes Google's id token; the access token only where there is none.
  if (!idToken.isEmpty()) {
    // Encoded by hand because QUrlQuery leaves a "+" as it stands, and form decoding would turn
    // that into a space. Here it becomes %2B.
    credential.addQueryItem(QStringLiteral("id_token"), QString::fromLatin1(QUrl::toPercentEncoding(idToken)));
  } else {
    credential.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
  }
  credential.addQueryItem(QStringLiteral("providerId"), QStringLiteral("google.com"));
  QJsonObject body;
  body.insert(QStringLiteral("postBody"), credential.toString(QUrl::FullyEncoded));
  body.insert(QStringLiteral("requestUri"), QStringLiteral("http://localhost"));
  body.insert(QStringLiteral("returnSecureToken"), true);
  body.insert(QStringLiteral("returnIdpCredential"), true);
  auto call = accounts(QStringLiteral("signInWithIdp"), body);
  const QJsonObject answer = co_await std::move(call);
  // Checked before begin(), so an answer that still needs confirmation neither replaces the
  // session nor reaches the subscribers.
  if (answer.value(QStringLiteral("needConfirmation")).toBool()) {
    throw BackendError(codes::kInvalidCredential,
                       QStringLiteral("An account with this e-mail address already exists and signs in another "
                                      "way. Sign in with the e-mail address and password."));
  }
  auto starting = begin(answer);
  co_return co_await std::move(starting);
}

QCoro::Task<> FirebaseSignInService::endSession() {
  // Memory is cleared and the sign-out announced before the store is awaited, so a slow credential
  // store does not delay it. The new generation makes a running refresh drop its result.
  ++generation_;
  session_ = {};
  sessionNotice_.reset();
  user_.reset();
  announceSignInState(std::nullopt);
  const QString key = options_.secretKey;
  auto removing = secrets_.deleteSecret(key);
  co_await std::move(removing);
}

QCoro::Task<> FirebaseSignInService::signOut() {
  auto ending = endSession();
  co_await std::move(ending);
}

QCoro::Task<> FirebaseSignInService::refresh() {
  QPointer<FirebaseSignInService> self(this);
  const quint64 generation = generation_;
  // Set before the first await. A QCoro task starts running when it is called, so no other caller
  // can get between the test in idToken() and this line.
  refreshing_ = true;
  HttpRequest request;
  QUrl url(options_.secureToken);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("key"), options_.apiKey);
  url.setQuery(query);
  request.url = url;
  request.contentType = "application/x-www-form-urlencoded";
  request.body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(session_.refreshToken);

  // The failure is kept rather than thrown at once, because refreshing_ must be cleared and the
  // waiting callers woken on every outcome; otherwise they would wait for good.
  std::exception_ptr failure;
  bool ended = false;
  QJsonObject answer;
  try {
    // Unlike a sign-in, a refresh may be repeated after a passing failure, as it creates no
    // account.
    auto sending = send(request, true);
    answer = co_await std::move(sending);
  } catch (const AuthRefusal& e) {
    failure = std::current_exception();
    ended = endsSession(e.serverCode());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before the signal, so that a woken caller finds its wait loop finished.
  refreshing_ = false;
  Q_EMIT refreshEnded(QPrivateSignal{});
  // A failure is dropped here too, since it concerns a session that is gone. idToken() then looks
  // at user_ again.
  if (generation != generation_) co_return;  // signed out or in again meanwhile
  if (ended) {
    logLine(QStringLiteral("[FirebaseSignIn] The sign-in ended: the account must sign in again."));
    auto ending = endSession();
    co_await std::move(ending);
    std::rethrow_exception(failure);
  }
  // Any other failure, such as a lost connection, leaves the account signed in, and a later call
  // can try again.
  if (failure) std::rethrow_exception(failure);
  const RefreshAnswer refreshed = readRefreshAnswer(answer);
  const QString& refreshToken = refreshed.refreshToken;
  session_.idToken = refreshed.idToken;
  session_.expiresAt = QDateTime::currentDateTimeUtc().addSecs(refreshed.lifetimeSeconds);
  // An empty token means that the old one stays, and an equal one needs no new write to the
  // credential store.
  if (!refreshToken.isEmpty() && refreshToken != session_.refreshToken) {
    session_.refreshToken = refreshToken;
    QJsonObject kept;
    kept.insert(QStringLiteral("uid"), session_.user.uid());
    kept.insert(QStringLiteral("email"), session_.user.email().value_or(QString()));
    kept.insert(QStringLiteral("refreshToken"), refreshToken);
    const QString secret = QString::fromUtf8(jsonBytes(kept));
    const QString key = options_.secretKey;
    auto writing = secrets_.writeSecret(key, secret);
    co_await std::move(writing);
  }
}

QCoro::Task<QString> FirebaseSignInService::idToken(bool forceRefresh) {
  QPointer<FirebaseSignInService> self(this);
  // One refresh at a time; the others wait for it and use its token.
  bool waited = false;
  // A loop, because another woken caller may have begun the next refresh before this one runs
  // again.
  while (self && refreshing_) {
    auto ended = qCoro(this, &FirebaseSignInService::refreshEnded);
    co_await std::move(ended);
    waited = true;
  }
  if (!self || !user_) co_return QString();
  // With the default margin of 300 seconds, a token that expires at 12:00:00 is refreshed from
  // 11:55:00 on. After restore() the token is empty, which counts as expiring.
  const bool expiring = session_.idToken.isEmpty() ||
                        QDateTime::currentDateTimeUtc().addSecs(options_.refreshMargin.count()) >= session_.expiresAt;
  // A forced caller that has waited through someone else's refresh does not start a second one,
  // unless the token is still missing or about to expire.
  if ((forceRefresh && !waited) || expiring) {
    auto refreshing = refresh();
    co_await std::move(refreshing);
    if (!self || !user_) co_return QString();
  }
  const QString token = session_.idToken;
  co_return token;
}

}  // namespace venquil::backend::firebase
