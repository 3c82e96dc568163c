// The desktop Google sign-in against a loopback server that plays Google's
// authorisation and token endpoints, with an HTTP client in the browser's
// place.
#include "backend/google/google_sign_in.h"
#include "backend/backend_error.h"
#include "backend/google/id_token_claims.h"
#include "backend/google/pkce.h"
#include "support/async.h"
#include "support/fake_google.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace venquil::backend::google {
namespace {

using namespace test::fake_google;
using test::HttpRequest;

// Gives each test a Google server and a browser of its own. A test builds a LoopbackGoogleSignIn
// from options(), starts it with chooseAccount() and steers the outcome through the fields of
// `google` and `browser`. Tests that play the browser themselves set `browser.follow` to false and
// later fetch the opened address with browser.get().
class GoogleSignInTest : public testing::Test {
 protected:
  // The members below need the application.
  static void SetUpTestSuite() { test::ensureApplication(); }
  void SetUp() override {
    // Every request of these tests stays on this machine.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  }

  GoogleSignInOptions options() {
    return GoogleSignInOptions{.clientId = kClientId,
                               .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
                               .tokenEndpoint = google.server.url(QStringLiteral("/token"))};
  }

  // Lets the browser's last page arrive after the flow has ended.
  static void settle() {
    // Turns the event loop for 50 ms instead of sleeping, since this thread's Qt sockets make
    // progress only while the loop runs.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }

  // The listener's address, from the authorisation request the browser was
  // sent to.
  [[nodiscard]] QUrl redirectUri() const {
    // The address is percent-encoded inside another URL's query, hence the full decoding. While no
    // browser has been opened, value(0) yields an empty URL and so does this method; call it after
    // chooseAccount() has started.
    return QUrl(QUrlQuery(browser.opened.value(0)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
  }

  FakeGoogle google;
  HttpClientBrowser browser;
};

TEST_F(GoogleSignInTest, ExchangesTheCodeBoundToThisRequestForTokens) {
  GoogleSignInOptions settings = options();
  settings.clientSecret = QStringLiteral("desktop-secret");
  LoopbackGoogleSignIn signIn(settings, browser);
  // Connected before the choice starts, so that the first change to true is recorded as well; the
  // whole sequence has to be true, then false.
  QList<bool> waiting;
  QObject::connect(&signIn, &GoogleAccountSignIn::waitingChanged, [&waiting](bool w) { waiting.append(w); });

  const std::optional<GoogleTokens> tokens = test::await(signIn.chooseAccount());

  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->accessToken, kAccessToken);
  EXPECT_EQ(tokens->idToken, google.issuedIdToken);
  EXPECT_EQ(waiting, (QList<bool>{true, false}));
  EXPECT_FALSE(signIn.isWaiting());

  const auto auth = google.last("/auth");
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->queryValue(QStringLiteral("response_type")), u"code");
  EXPECT_EQ(auth->queryValue(QStringLiteral("client_id")), kClientId);
  EXPECT_EQ(auth->queryValue(QStringLiteral("scope")), u"openid email profile");
  EXPECT_EQ(auth->queryValue(QStringLiteral("code_challenge_method")), u"S256");
  // Base64url without padding turns 32 bytes into 43 characters (256 bits / 6 = 42.7, rounded up).
  // 43 is also the shortest code verifier that PKCE permits.
  EXPECT_GE(auth->queryValue(QStringLiteral("state")).size(), 43);
  EXPECT_GE(auth->queryValue(QStringLiteral("nonce")).size(), 43);
  const QString redirectUri = auth->queryValue(QStringLiteral("redirect_uri"));
  // The redirect must name the numeric loopback address, not a host name that would first have to
  // be resolved. The port is left open, since it differs from one listener to the next.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:[0-9]+/$")).match(redirectUri).hasMatch())
      << redirectUri.toStdString();

  const auto token = google.last("/token");
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->headers.value("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(token->formValue(QStringLiteral("client_secret")), u"desktop-secret");
  // The verifier never travelled with the authorisation request.
  const QString verifier = token->formValue(QStringLiteral("code_verifier"));
  EXPECT_GE(verifier.size(), 43);
  EXPECT_FALSE(auth->query.toString(QUrl::FullyDecoded).contains(verifier));

  // The tokens can be there before the browser has received its last page, so the page is looked
  // at only after a short wait.
  settle();
  EXPECT_EQ(browser.pageStatus, 200);
  EXPECT_TRUE(browser.page.contains("return to Venquil Accounts")) << browser.page.constData();

  // One answer is all the listener takes: the redirect address is closed now.
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(redirectUri).port()));
  EXPECT_FALSE(probe.waitForConnected(1000));
}

TEST_F(GoogleSignInTest, EveryChoiceHasItsOwnStateAndVerifier) {
  // One object makes both choices in turn. This shows that it can be used again, and that state,
  // nonce and verifier are made anew by chooseAccount() and not once by the constructor.
  LoopbackGoogleSignIn signIn(options(), browser);
  ASSERT_TRUE(test::await(signIn.chooseAccount()).has_value());
  ASSERT_TRUE(test::await(signIn.chooseAccount()).has_value());
  ASSERT_EQ(google.count("/auth"), 2);
  const auto& requests = google.server.requests;
  QStringList states, nonces, verifiers;
  for (const HttpRequest& r : requests) {
    if (r.path == "/auth") states.append(r.queryValue(QStringLiteral("state")));
    if (r.path == "/auth") nonces.append(r.queryValue(QStringLiteral("nonce")));
    if (r.path == "/token") verifiers.append(r.formValue(QStringLiteral("code_verifier")));
  }
  ASSERT_EQ(states.size(), 2);
  ASSERT_EQ(verifiers.size(), 2);
  EXPECT_NE(states[0], states[1]);
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_NE(verifiers[0], verifiers[1]);
}

TEST_F(GoogleSignInTest, StrayRequestsToTheListenerDoNotEndTheChoice) {
  // With following switched off the opened address is only recorded, and the round through Google
  // waits until the test fetches it.
  browser.follow = false;
  LoopbackGoogleSignIn signIn(options(), browser);
  auto task = signIn.chooseAccount();
  // Play the browser by hand: first what a browser or a curious user might
  // ask of the listener, then the real round through Google.
  QTimer::singleShot(0, [this] {
    const QUrl opened = browser.opened.value(0);
    QUrl back(QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    // The bare redirect address carries neither a code nor an error and gets a 400; the icon's
    // path gets a 404. Neither may end the choice.
    browser.get(back);
    back.setPath(QStringLiteral("/favicon.ico"));
    browser.get(back);
    // The 100 ms give both answers time to arrive before the statuses are checked. `opened` is
    // captured by value because the outer lambda has returned by then.
    QTimer::singleShot(100, [this, opened] {
      EXPECT_TRUE(browser.statuses.contains(404) && browser.statuses.contains(400)) << browser.statuses.size();
      browser.get(opened);
    });
  });
  const auto tokens = test::await(std::move(task));
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->idToken, google.issuedIdToken);
}

// The ways the user gives the choice up: no account and no error.
struct CancelCase {
  const char* name;
  // The defaults describe a round that succeeds, so a case names only what it changes.
  Consent consent = Consent::grant;
  TokenAnswer tokenAnswer = TokenAnswer::tokens;
  bool cancelWhenBrowserOpens = false;
  bool cancelAtTokenRequest = false;
  // Destroys the sign-in object while its task is still being awaited, as opposed to calling
  // cancel() on it.
  bool closeWhenBrowserOpens = false;
  int tokenRequests = 0;
  // The browser came back to the listener and must be told to return.
  bool returnPage = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name, not as the
// raw bytes of the struct.
void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class GoogleChoiceCancelled : public GoogleSignInTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(GoogleChoiceCancelled, EndsWithNoAccountAndNoError) {
  const CancelCase& c = GetParam();
  google.consent = c.consent;
  google.tokenAnswer = c.tokenAnswer;
  // Held by pointer because one case destroys the object in the middle of the flow.
  auto signIn = std::make_unique<LoopbackGoogleSignIn>(options(), browser);
  if (c.cancelAtTokenRequest) {
    // The cancellation is posted to the event loop, so it runs after the server's handler has
    // returned. With the sign-in as context, the timer is dropped if that object is gone first.
    google.onTokenRequest = [&signIn] { QTimer::singleShot(0, signIn.get(), [&signIn] { signIn->cancel(); }); };
  }
  QObject::connect(signIn.get(), &GoogleAccountSignIn::waitingChanged, signIn.get(), [&signIn, &c](bool waiting) {
    if (!waiting) return;
    if (c.cancelWhenBrowserOpens) QTimer::singleShot(20, signIn.get(), [&signIn] { signIn->cancel(); });
    // Has no context object, as the lambda destroys the very object that would serve as one. The
    // delay also keeps the object from being destroyed inside its own waitingChanged signal.
    if (c.closeWhenBrowserOpens) QTimer::singleShot(20, [&signIn] { signIn.reset(); });
  });

  std::optional<GoogleTokens> tokens;
  // In the closing case the object is gone before the task ends, and the awaited task still has to
  // finish with an empty result and no exception.
  EXPECT_NO_THROW(tokens = test::await(signIn->chooseAccount()));

  EXPECT_FALSE(tokens.has_value());
  EXPECT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(google.count("/token"), c.tokenRequests);
  // The pointer is null after the closing case, which leaves no object to ask.
  if (signIn) {
    EXPECT_FALSE(signIn->isWaiting());
  }
  settle();
  if (c.returnPage) {
    EXPECT_TRUE(browser.page.contains("return to Venquil Accounts")) << browser.page.constData();
  }
}

// Consent::ignore and TokenAnswer::hold leave the flow pending, so it is the cancellation or the
// closing that ends it. The last argument makes the case's name part of the test's name, which is
// why names consist of letters alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleChoiceCancelled,
    testing::Values(
        CancelCase{.name = "consentDenied", .consent = Consent::deny, .returnPage = true},
        CancelCase{.name = "cancelWhileTheBrowserIsOpen", .consent = Consent::ignore, .cancelWhenBrowserOpens = true},
        CancelCase{.name = "cancelDuringTheTokenExchange",
                   .tokenAnswer = TokenAnswer::hold,
                   .cancelAtTokenRequest = true,
                   .tokenRequests = 1,
                   .returnPage = true},
        CancelCase{
            .name = "flowClosedWhileTheBrowserIsOpen", .consent = Consent::ignore, .closeWhenBrowserOpens = true}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// Failures that are not the user's choice: a BackendError with a text worth
// printing, and never a secret in it.
struct FailureCase {
  const char* name;
  Consent consent = Consent::grant;
  TokenAnswer tokenAnswer = TokenAnswer::tokens;
  // Edits the id token's claims before the fake server issues it; left empty, the claims stay as
  // they are.
  std::function<void(QJsonObject&)> forge;
  bool clientId = true;
  bool browserRefuses = false;
  bool tokenEndpointDown = false;
  bool insecureEndpoint = false;
  std::chrono::milliseconds timeout = kDefaultChoiceTimeout;
  QStringView code;
  const char* textContains;
  // Requests expected at the fake token endpoint; a negative number leaves them unchecked.
  int tokenRequests = 0;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class GoogleChoiceFails : public GoogleSignInTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(GoogleChoiceFails, WithAReadableError) {
  const FailureCase& c = GetParam();
  google.consent = c.consent;
  google.tokenAnswer = c.tokenAnswer;
  google.editClaims = c.forge;
  browser.refuse = c.browserRefuses;
  GoogleSignInOptions settings = options();
  if (!c.clientId) settings.clientId.clear();
  settings.timeout = c.timeout;
  if (c.tokenEndpointDown) {
    // Listens just long enough to learn a free port. The server is destroyed at the end of this
    // block, before the sign-in starts, so a connection to that port finds nobody listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    settings.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
  }
  // Plain http is accepted for the loopback server in the other cases; for a named host the flow
  // has to insist on https. Names under .invalid are reserved and never resolve.
  if (c.insecureEndpoint) settings.tokenEndpoint = QUrl(QStringLiteral("http://accounts.example.invalid/token"));
  LoopbackGoogleSignIn signIn(settings, browser);

  try {
    test::await(signIn.chooseAccount());
    // Reached when chooseAccount() throws nothing, which includes an empty result: a failure must
    // not look like the user giving up.
    ADD_FAILURE() << "no error";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.textContains))) << e.text().toStdString();
    for (const QString& secret : {kCode, kAccessToken, google.issuedIdToken}) {
      // The id token is empty in cases that fail before one is issued, and contains() is true for
      // an empty string, so the check would fail without this condition.
      if (!secret.isEmpty()) {
        EXPECT_FALSE(e.text().contains(secret));
      }
    }
  }
  EXPECT_FALSE(signIn.isWaiting());
  if (c.tokenRequests >= 0) {
    EXPECT_EQ(google.count("/token"), c.tokenRequests);
  }
  settle();
  // Whenever the browser came back to the listener, it was told to return
  // to the app, whether or not the answer was any good.
  if (c.consent != Consent::ignore && !browser.opened.isEmpty() && !c.browserRefuses) {
    EXPECT_TRUE(browser.page.contains("return to Venquil Accounts")) << browser.page.constData();
  }
}

const QString kOtherClient = QStringLiteral("other-client.apps.example");

// A case that stops before the exchange keeps tokenRequests at 0: an answer with another state,
// for one, must be refused without its code being sent on. Where the fault lies in the token
// answer or the id token, exactly one request has been made. Designated initialisers have to
// follow the order of the fields in FailureCase.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleChoiceFails,
    testing::Values(FailureCase{.name = "noClientIdInThisBuild",
                                .clientId = false,
                                .code = codes::kOperationNotAllowed,
                                .textContains = "not set up in this build"},
                    FailureCase{.name = "noAnswerInTime",
                                .consent = Consent::ignore,
                                .timeout = std::chrono::milliseconds(200),
                                .code = codes::kUnavailable,
                                .textContains = "No answer came back from the browser"},
                    FailureCase{.name = "answerWithAnotherState",
                                .consent = Consent::wrongState,
                                .code = codes::kInvalidCredential,
                                .textContains = "does not belong to this sign-in"},
                    FailureCase{.name = "answerWithoutState",
                                .consent = Consent::missingState,
                                .code = codes::kInvalidCredential,
                                .textContains = "does not belong to this sign-in"},
                    FailureCase{.name = "clientRefusedAtAuthorisation",
                                .consent = Consent::refuseClient,
                                .code = codes::kInvalidCredential,
                                .textContains = "invalid_client"},
                    FailureCase{.name = "tokenRequestRefused",
                                .tokenAnswer = TokenAnswer::refuse,
                                .code = codes::kInvalidCredential,
                                .textContains = "invalid_grant: Bad Request",
                                .tokenRequests = 1},
                    FailureCase{.name = "answerWithoutIdToken",
                                .tokenAnswer = TokenAnswer::noIdToken,
                                .code = codes::kInternal,
                                .textContains = "did not hold the tokens",
                                .tokenRequests = 1},
                    FailureCase{.name = "idTokenForAnotherClient",
                                .forge = [](QJsonObject& c) { c[QStringLiteral("aud")] = kOtherClient; },
                                .code = codes::kInvalidCredential,
                                .textContains = "issued to another application",
                                .tokenRequests = 1},
                    FailureCase{
                        .name = "idTokenOfAnotherSignIn",
                        .forge = [](QJsonObject& c) { c[QStringLiteral("nonce")] = QStringLiteral("earlier-nonce"); },
                        .code = codes::kInvalidCredential,
                        .textContains = "does not belong to this sign-in",
                        .tokenRequests = 1},
                    FailureCase{.name = "tokenEndpointUnreachable",
                                .tokenEndpointDown = true,
                                .code = codes::kUnavailable,
                                .textContains = "Could not reach Google",
                                .tokenRequests = -1},
                    FailureCase{.name = "browserDoesNotOpen",
                                .browserRefuses = true,
                                .code = codes::kUnavailable,
                                .textContains = "web browser"},
                    FailureCase{.name = "tokenEndpointWithoutTls",
                                .insecureEndpoint = true,
                                .code = codes::kInvalidArgument,
                                .textContains = "https"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A connection to the listener that writes what the test says and keeps
// everything it is sent.
class RawClient {
 public:
  // The handlers capture `this`, so a client must stay at one address; the vectors below hold
  // clients by unique_ptr for that reason. The connection is made in the background, and what a
  // test writes meanwhile waits in the socket's buffer.
  explicit RawClient(const QUrl& to) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(to.port()));
  }
  QTcpSocket socket;
  QByteArray received;
  bool closed = false;
};

// Turns the event loop until `done` holds; false when it did not in time.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Checks the condition first and then turns the loop for 5 ms at a time, so a condition that
  // already holds returns at once and sockets can move between two checks.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

int closedCount(const std::vector<std::unique_ptr<RawClient>>& clients) {
  return static_cast<int>(std::count_if(clients.cbegin(), clients.cend(), [](const auto& c) { return c->closed; }));
}

// Three hundred half-sent requests once kept every connection open for the
// whole sign-in, until the real redirect could not get in.
TEST_F(GoogleSignInTest, HeldConnectionsDoNotKeepTheRedirectOut) {
  browser.follow = false;
  GoogleSignInOptions settings = options();
  // The 60-second deadline is far beyond the 10 seconds that waitFor() allows, so a connection
  // closed during this test was closed for the limit of eight and not for its age.
  settings.listener = RedirectListenerLimits{.maxConnections = 8, .requestDeadline = std::chrono::seconds(60)};
  LoopbackGoogleSignIn signIn(settings, browser);
  auto task = signIn.chooseAccount();

  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(std::make_unique<RawClient>(redirectUri()));
    // The request line has no end, so the listener cannot tell yet what is being asked.
    held.back()->socket.write("GET /?code=half-sent");
  }
  // Of 40 connections at most eight may stay, so at least 40 - 8 = 32 have to be closed.
  EXPECT_TRUE(waitFor([&held] { return closedCount(held) >= 32; })) << closedCount(held);
  // Dropped, not answered: none of them finished a request.
  for (const auto& client : held)
    EXPECT_TRUE(client->received.isEmpty());

  // The places may still be taken by unfinished requests when the real round starts, and the
  // redirect has to get in all the same.
  browser.get(browser.opened.value(0));
  const auto tokens = test::await(std::move(task));
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(google.count("/token"), 1);
}

// The browser's request line has come, its headers not yet, when a flood of
// half-sent requests fills the listener: the strangers make room for each
// other, the browser's request stays and completes the sign-in.
TEST_F(GoogleSignInTest, AFloodOfHalfRequestsNeverEvictsARequestUnderWay) {
  browser.follow = false;
  GoogleSignInOptions settings = options();
  // As in the test before, the deadline is too long to play a part, so the connection limit alone
  // decides who is dropped.
  settings.listener = RedirectListenerLimits{.maxConnections = 8, .requestDeadline = std::chrono::seconds(60)};
  LoopbackGoogleSignIn signIn(settings, browser);
  auto task = signIn.chooseAccount();

  // Where Google sends the browser back, without going there yet.
  QNetworkAccessManager network;
  QNetworkRequest ask(browser.opened.value(0));
  // Stops at Google's redirect and does not follow it, so that the address can be sent to the
  // listener by hand, in two pieces.
  ask.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network.get(ask);
  ASSERT_TRUE(waitFor([reply] { return reply->isFinished(); }));
  const QUrl back = QUrl::fromEncoded(reply->rawHeader("Location"));
  reply->deleteLater();
  ASSERT_TRUE(back.hasQuery());
  RawClient real(redirectUri());
  // Sends the path and query with a complete first line but no end of the headers. The finished
  // line is what tells this request from the flood, whose lines break off.
  real.socket.write("GET " + back.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n");
  // The listener must have read the line before the flood begins, or the request would look like
  // one of the strangers.
  settle();

  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<RawClient>(redirectUri()));
    flood.back()->socket.write("GET /?code=half-sent");
  }
  // The browser's request holds one of the eight places, which leaves seven for the flood, so at
  // least 32 of its 40 connections must go.
  EXPECT_TRUE(waitFor([&flood] { return closedCount(flood) >= 32; })) << closedCount(flood);
  EXPECT_FALSE(real.closed);

  // The empty line ends the headers and completes the request that survived the flood.
  real.socket.write("Host: 127.0.0.1\r\n\r\n");
  const auto tokens = test::await(std::move(task));
  ASSERT_TRUE(tokens.has_value());
  // The page is awaited separately, because the tokens may arrive before the client has read its
  // answer.
  EXPECT_TRUE(waitFor([&real] { return real.received.startsWith("HTTP/1.1 200"); }));
}

TEST_F(GoogleSignInTest, IdleAndSlowConnectionsAreDroppedAtTheirDeadline) {
  browser.follow = false;
  GoogleSignInOptions settings = options();
  settings.listener.requestDeadline = std::chrono::milliseconds(300);
  LoopbackGoogleSignIn signIn(settings, browser);
  auto task = signIn.chooseAccount();

  // Three ways to hold a connection: the first client sends nothing, the second stops after its
  // request line, and the third keeps sending without ever finishing.
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 3; ++i)
    clients.push_back(std::make_unique<RawClient>(redirectUri()));
  clients[1]->socket.write("GET / HTTP/1.1\r\n");
  // A header line every 50 ms, never the end of the request.
  RawClient* slow = clients[2].get();
  // With a line every 50 ms, a limit of 300 ms that started again at each byte would never run
  // out. The third client is therefore dropped only if the deadline covers the request as a whole.
  QTimer drip;
  QObject::connect(&drip, &QTimer::timeout, [slow] {
    // Once the listener has closed the connection there is nothing to write to, and the timer may
    // fire again before it is stopped.
    if (slow->socket.state() == QAbstractSocket::ConnectedState) slow->socket.write("X-Slow: 1\r\n");
  });
  drip.start(50);

  EXPECT_TRUE(waitFor([&clients] { return closedCount(clients) == 3; }));
  drip.stop();
  // Dropping connections is no answer from Google, so the choice must still be open for the real
  // round below.
  EXPECT_TRUE(signIn.isWaiting());

  browser.get(browser.opened.value(0));
  EXPECT_TRUE(test::await(std::move(task)).has_value());
}

// Restores the process's limit of open files when the test ends.
class OpenFileLimit {
 public:
  // Changes the soft limit and leaves the hard one alone. A process may raise its soft limit again
  // up to the hard one without special rights, which is what lets restore() work.
  explicit OpenFileLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Puts the limit back on an early exit from the scope too, so that later tests in the process do
  // not run short of files.
  ~OpenFileLimit() { restore(); }
  // A copy would set the limit a second time at the end of its own life, possibly while another
  // limit is in force.
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;
  void restore() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// At the limit of open files the server socket stops accepting; once files
// are free again the browser must still get in.
TEST_F(GoogleSignInTest, TheListenerRecoversFromRunningOutOfFiles) {
  browser.follow = false;
  GoogleSignInOptions settings = options();
  // Bounds the test: if the listener does not recover, the choice ends after 10 seconds with an
  // error.
  settings.timeout = std::chrono::seconds(10);
  LoopbackGoogleSignIn signIn(settings, browser);
  auto task = signIn.chooseAccount();

  std::vector<std::unique_ptr<RawClient>> clients;
  {
    // Counts the process's open files by listing /proc/self/fd, which ties the test to Linux. The
    // limit then leaves room for about eight more, while twelve clients need up to 24: one
    // descriptor at each end of a connection, both in this process.
    const auto open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    OpenFileLimit limit(static_cast<rlim_t>(open + 8));
    for (int i = 0; i < 12; ++i)
      clients.push_back(std::make_unique<RawClient>(redirectUri()));
    // Lets the listener run into the limit while it is still lowered; without this wait the
    // connections might be accepted only after the limit is back.
    settle();
    limit.restore();
  }
  // Closes the clients and so frees descriptors before the browser makes its own connection.
  clients.clear();

  browser.get(browser.opened.value(0));
  const auto tokens = test::await(std::move(task));
  EXPECT_TRUE(tokens.has_value());
}

// After Google's answer has been taken, connections that were already open
// could cancel the sign-in or have the code exchanged a second time.
TEST_F(GoogleSignInTest, ATakenRedirectCannotBeCancelledOrExchangedAgain) {
  browser.follow = false;
  // Keeps the exchange under way for 300 ms, so the late requests arrive between the taking of the
  // code and the end of the sign-in.
  google.tokenDelay = std::chrono::milliseconds(300);
  LoopbackGoogleSignIn signIn(options(), browser);
  auto task = signIn.chooseAccount();
  // These connect before the redirect arrives, because the listener closes its port once it has an
  // answer and later connections would not get in.
  std::vector<std::unique_ptr<RawClient>> late;
  for (int i = 0; i < 3; ++i)
    late.push_back(std::make_unique<RawClient>(redirectUri()));
  ASSERT_TRUE(waitFor([&late] {
    return std::all_of(late.cbegin(), late.cend(),
                       [](const auto& c) { return c->socket.state() == QAbstractSocket::ConnectedState; });
  }));
  settle();  // the listener has them now

  // Runs when the token request arrives, so the redirect has certainly been taken by then. The
  // three requests are a replay of the true code and state, an invented answer, and a refusal with
  // the true state that would otherwise count as the user's cancellation.
  google.onTokenRequest = [this, &late] {
    const QByteArray state = google.last("/auth")->queryValue(QStringLiteral("state")).toLatin1();
    const QByteArray code = QUrl::toPercentEncoding(kCode);
    late[0]->socket.write("GET /?code=" + code + "&state=" + state + " HTTP/1.1\r\n\r\n");
    late[1]->socket.write("GET /?code=forged&state=forged HTTP/1.1\r\n\r\n");
    late[2]->socket.write("GET /?error=access_denied&state=" + state + " HTTP/1.1\r\n\r\n");
  };
  browser.get(browser.opened.value(0));

  const auto tokens = test::await(std::move(task));
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(google.count("/token"), 1);
  // Waits for the connections to close, so that the whole page has been received before it is
  // examined.
  EXPECT_TRUE(waitFor([&late] { return closedCount(late) == 3; }));
  for (const auto& client : late) {
    EXPECT_TRUE(client->received.startsWith("HTTP/1.1 410")) << client->received.constData();
    EXPECT_TRUE(client->received.contains("return to Venquil Accounts"));
  }
}

// What reaches the port that is no answer from Google gets a page and leaves
// the choice open.
TEST_F(GoogleSignInTest, StrayRequestsGetAPageAndLeaveTheChoiceOpen) {
  struct Stray {
    const char* name;
    QByteArray request;
    QByteArray status;
  };
  // The status is compared as a prefix of the answer. The "notHttp" bytes are given with their
  // length, 5 + 5 + 4 = 14, because they contain a zero byte at which a plain string would end.
  const std::vector<Stray> strays{
      {"oversized", "GET /?code=" + QByteArray(20000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 431"},
      {"notGet", "POST /?code=x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405"},
      {"otherPath", "GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
      {"noAnswer", "GET /?hello=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"badPercentEncoding", "GET /?%zz=%&x=%E2%28 HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"notHttp", QByteArray("\x16\x03\x01\x00\x05hello\r\n\r\n", 14), "HTTP/1.1 400"},
      {"bareNewlines", "GET /\n\n", "HTTP/1.1 400"},
  };
  browser.follow = false;
  LoopbackGoogleSignIn signIn(options(), browser);
  auto task = signIn.chooseAccount();

  for (const Stray& stray : strays) {
    SCOPED_TRACE(stray.name);
    // Each request gets a connection of its own to the same listener, so the choice has to survive
    // all of them in a row.
    RawClient client(redirectUri());
    client.socket.write(stray.request);
    EXPECT_TRUE(waitFor([&client] { return client.closed; }));
    // The oversized request is cut off unread, and the reset that closes it
    // may overtake its page; the others must see theirs.
    if (stray.status == "HTTP/1.1 431" && client.received.isEmpty()) continue;
    EXPECT_TRUE(client.received.startsWith(stray.status)) << client.received.left(200).constData();
    EXPECT_TRUE(client.received.contains("return to Venquil Accounts"));
  }
  EXPECT_TRUE(signIn.isWaiting());

  // After all the strays the ordinary round must still succeed, which shows that none of them used
  // up the one answer the listener takes.
  browser.get(browser.opened.value(0));
  EXPECT_TRUE(test::await(std::move(task)).has_value());
}

// The id token's claims, checked without its signature. The table holds
// tokens a forger or a replay would bring.
constexpr std::int64_t kNow = 1'800'000'000;
const QString kNonce = QStringLiteral("nonce-of-this-sign-in");

// Starts from claims that pass for kClientId and kNonce, sets the expiry to an hour after kNow,
// and applies the edit last so that it can replace or remove any claim. A null edit gives the
// token as issued.
QString tokenWith(const std::function<void(QJsonObject&)>& edit) {
  QJsonObject claims = googleClaims(kClientId, kNonce);
  claims[QStringLiteral("exp")] = static_cast<qint64>(kNow + 3600);
  // Calling an empty std::function would throw, and the "asIssued" case passes none.
  if (edit) edit(claims);
  return jwt(claims);
}

// Encodes a payload as it is, for the cases whose claims are not a JSON object and so cannot be
// made with tokenWith().
QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

struct ClaimsCase {
  const char* name;
  QString token;
  const char* refusal;  // null: accepted
};

void PrintTo(const ClaimsCase& c, std::ostream* out) { *out << c.name; }

class IdTokenClaims : public testing::TestWithParam<ClaimsCase> {};

TEST_P(IdTokenClaims, AreCheckedForThisClientAndSignIn) {
  const ClaimsCase& c = GetParam();
  // The time is handed in and not read from the clock, so the expiry cases give the same result on
  // any day.
  const IdTokenExpectations expected{.clientId = kClientId, .nonce = kNonce, .now = kNow};
  if (c.refusal == nullptr) {
    EXPECT_NO_THROW(checkIdTokenClaims(c.token, expected));
    return;
  }
  try {
    checkIdTokenClaims(c.token, expected);
    ADD_FAILURE() << "accepted";
  } catch (const BackendError& e) {
    // All refusals share one code, so the text is what shows that the intended check did the
    // refusing.
    EXPECT_EQ(e.code(), codes::kInvalidCredential);
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.refusal))) << e.text().toStdString();
  }
}

// `remove` and `set` build edits for tokenWith(). They keep the key as a bare pointer, so it has
// to outlive the edit, as a string literal does.
const auto remove = [](const char* key) { return [key](QJsonObject& c) { c.remove(QString::fromLatin1(key)); }; };
const auto set = [](const char* key, const QJsonValue& value) {
  return [key, value](QJsonObject& c) { c[QString::fromLatin1(key)] = value; };
};

// A list of audiences is accepted when it holds this client and `azp` names it too; the same list
// without `azp` is refused, and so is a foreign `azp` beside the right audience. "expiredJustNow"
// sets the expiry equal to kNow, which pins the boundary: a token is expired from that very second
// on.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdTokenClaims,
    testing::Values(
        ClaimsCase{"asIssued", tokenWith(nullptr), nullptr},
        ClaimsCase{"issuerWithoutScheme", tokenWith(set("iss", QStringLiteral("accounts.google.com"))), nullptr},
        ClaimsCase{"audiencesWithUsAsParty",
                   tokenWith(set("aud", QJsonArray{kClientId, QStringLiteral("other.apps.example")})), nullptr},
        ClaimsCase{"notAJwt", QStringLiteral("opaque-token"), "not in the JWT form"},
        ClaimsCase{"claimsNotBase64", QStringLiteral("a.!!!.c"), "not valid Base64"},
        ClaimsCase{"claimsNotJson", QStringLiteral("a.") + base64Url("{not json") + QStringLiteral(".c"),
                   "not valid JSON"},
        ClaimsCase{"claimsNotAnObject", QStringLiteral("a.") + base64Url("[1]") + QStringLiteral(".c"),
                   "not a JSON object"},
        ClaimsCase{"otherIssuer", tokenWith(set("iss", QStringLiteral("https://accounts.example.com"))),
                   "not issued by Google"},
        ClaimsCase{"noIssuer", tokenWith(remove("iss")), "not issued by Google"},
        ClaimsCase{"otherAudience", tokenWith([](QJsonObject& c) {
                     c[QStringLiteral("aud")] = QStringLiteral("other.apps.example");
                     // `azp` goes as well, so the foreign audience alone must be enough for the
                     // refusal.
                     c.remove(QStringLiteral("azp"));
                   }),
                   "another application"},
        ClaimsCase{"otherParty", tokenWith(set("azp", QStringLiteral("other.apps.example"))), "another application"},
        ClaimsCase{"audiencesWithoutParty", tokenWith([](QJsonObject& c) {
                     c[QStringLiteral("aud")] = QJsonArray{kClientId, QStringLiteral("other.apps.example")};
                     c.remove(QStringLiteral("azp"));
                   }),
                   "another application"},
        ClaimsCase{"noAudience", tokenWith(remove("aud")), "another application"},
        ClaimsCase{"noNonce", tokenWith(remove("nonce")), "does not belong to this sign-in"},
        ClaimsCase{"otherNonce", tokenWith(set("nonce", QStringLiteral("nonce-of-an-earlier-sign-in"))),
                   "does not belong to this sign-in"},
        ClaimsCase{"expiredJustNow", tokenWith(set("exp", static_cast<qint64>(kNow))), "expired"},
        ClaimsCase{"expiryNotANumber", tokenWith(set("exp", QStringLiteral("tomorrow"))), "no expiry"},
        ClaimsCase{"noSubject", tokenWith(remove("sub")), "names no Google account"}),
    [](const testing::TestParamInfo<ClaimsCase>& info) { return std::string(info.param.name); });

TEST(Pkce, ChallengeIsTheS256OfTheVerifier) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(codeChallengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensAreLongUnreservedAndFresh) {
  // Exactly 43 characters of the Base64url alphabet. They stand in a URL query without
  // percent-encoding, so state, nonce and verifier arrive unchanged.
  const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
  const QString first = newRandomToken();
  EXPECT_TRUE(allowed.match(first).hasMatch()) << first.toStdString();
  EXPECT_NE(first, newRandomToken());
}

}  // namespace
}  // namespace venquil::backend::google
