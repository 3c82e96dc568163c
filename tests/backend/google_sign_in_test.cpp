// The desktop Google sign-in against a loopback server that plays Google's
// authorisation and token endpoints, with an HTTP client in the browser's
// place.
#include "backend/google/google_sign_in.h"
#include "backend/backend_error.h"
#include "backend/google/pkce.h"
#include "support/async.h"
#include "support/fake_google.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace venquil::backend::google {
namespace {

using namespace test::fake_google;
using test::HttpRequest;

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
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }

  FakeGoogle google;
  HttpClientBrowser browser;
};

TEST_F(GoogleSignInTest, ExchangesTheCodeBoundToThisRequestForTokens) {
  GoogleSignInOptions settings = options();
  settings.clientSecret = QStringLiteral("desktop-secret");
  LoopbackGoogleSignIn signIn(settings, browser);
  QList<bool> waiting;
  QObject::connect(&signIn, &GoogleAccountSignIn::waitingChanged, [&waiting](bool w) { waiting.append(w); });

  const std::optional<GoogleTokens> tokens = test::await(signIn.chooseAccount());

  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->accessToken, kAccessToken);
  EXPECT_EQ(tokens->idToken, kIdToken);
  EXPECT_EQ(waiting, (QList<bool>{true, false}));
  EXPECT_FALSE(signIn.isWaiting());

  const auto auth = google.last("/auth");
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->queryValue(QStringLiteral("response_type")), u"code");
  EXPECT_EQ(auth->queryValue(QStringLiteral("client_id")), kClientId);
  EXPECT_EQ(auth->queryValue(QStringLiteral("scope")), u"openid email profile");
  EXPECT_EQ(auth->queryValue(QStringLiteral("code_challenge_method")), u"S256");
  EXPECT_GE(auth->queryValue(QStringLiteral("state")).size(), 43);
  const QString redirectUri = auth->queryValue(QStringLiteral("redirect_uri"));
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

  settle();
  EXPECT_EQ(browser.pageStatus, 200);
  EXPECT_TRUE(browser.page.contains("return to Venquil Accounts")) << browser.page.constData();

  // One answer is all the listener takes: the redirect address is closed now.
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(QUrl(redirectUri).port()));
  EXPECT_FALSE(probe.waitForConnected(1000));
}

TEST_F(GoogleSignInTest, EveryChoiceHasItsOwnStateAndVerifier) {
  LoopbackGoogleSignIn signIn(options(), browser);
  ASSERT_TRUE(test::await(signIn.chooseAccount()).has_value());
  ASSERT_TRUE(test::await(signIn.chooseAccount()).has_value());
  ASSERT_EQ(google.count("/auth"), 2);
  const auto& requests = google.server.requests;
  QStringList states, verifiers, ports;
  for (const HttpRequest& r : requests) {
    if (r.path == "/auth") states.append(r.queryValue(QStringLiteral("state")));
    if (r.path == "/token") verifiers.append(r.formValue(QStringLiteral("code_verifier")));
  }
  ASSERT_EQ(states.size(), 2);
  ASSERT_EQ(verifiers.size(), 2);
  EXPECT_NE(states[0], states[1]);
  EXPECT_NE(verifiers[0], verifiers[1]);
}

TEST_F(GoogleSignInTest, StrayRequestsToTheListenerDoNotEndTheChoice) {
  browser.follow = false;
  LoopbackGoogleSignIn signIn(options(), browser);
  auto task = signIn.chooseAccount();
  // Play the browser by hand: first what a browser or a curious user might
  // ask of the listener, then the real round through Google.
  QTimer::singleShot(0, [this] {
    const QUrl opened = browser.opened.value(0);
    QUrl back(QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    browser.get(back);
    back.setPath(QStringLiteral("/favicon.ico"));
    browser.get(back);
    QTimer::singleShot(100, [this, opened] {
      EXPECT_TRUE(browser.statuses.contains(404) && browser.statuses.contains(400)) << browser.statuses.size();
      browser.get(opened);
    });
  });
  const auto tokens = test::await(std::move(task));
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->idToken, kIdToken);
}

// The ways a choice ends with no account and no error.
struct CancelCase {
  const char* name;
  Consent consent = Consent::grant;
  TokenAnswer tokenAnswer = TokenAnswer::tokens;
  bool clientId = true;
  bool cancelWhenBrowserOpens = false;
  bool cancelAtTokenRequest = false;
  bool closeWhenBrowserOpens = false;
  std::chrono::milliseconds timeout = kDefaultChoiceTimeout;
  bool browserOpened = true;
  int tokenRequests = 0;
};

class GoogleChoiceCancelled : public GoogleSignInTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(GoogleChoiceCancelled, EndsWithNoAccountAndNoError) {
  const CancelCase& c = GetParam();
  google.consent = c.consent;
  google.tokenAnswer = c.tokenAnswer;
  GoogleSignInOptions settings = options();
  if (!c.clientId) settings.clientId.clear();
  settings.timeout = c.timeout;
  auto signIn = std::make_unique<LoopbackGoogleSignIn>(settings, browser);
  if (c.cancelAtTokenRequest) {
    google.onTokenRequest = [&signIn] { QTimer::singleShot(0, signIn.get(), [&signIn] { signIn->cancel(); }); };
  }
  QObject::connect(signIn.get(), &GoogleAccountSignIn::waitingChanged, signIn.get(), [&signIn, &c](bool waiting) {
    if (!waiting) return;
    if (c.cancelWhenBrowserOpens) QTimer::singleShot(20, signIn.get(), [&signIn] { signIn->cancel(); });
    if (c.closeWhenBrowserOpens) QTimer::singleShot(20, [&signIn] { signIn.reset(); });
  });

  std::optional<GoogleTokens> tokens;
  EXPECT_NO_THROW(tokens = test::await(signIn->chooseAccount()));

  EXPECT_FALSE(tokens.has_value());
  EXPECT_EQ(browser.opened.size(), c.browserOpened ? 1 : 0);
  EXPECT_EQ(google.count("/token"), c.tokenRequests);
  if (signIn) {
    EXPECT_FALSE(signIn->isWaiting());
  }
  settle();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleChoiceCancelled,
    testing::Values(
        CancelCase{.name = "consentDenied", .consent = Consent::deny},
        CancelCase{.name = "wrongState", .consent = Consent::wrongState},
        CancelCase{.name = "cancelWhileTheBrowserIsOpen", .consent = Consent::ignore, .cancelWhenBrowserOpens = true},
        CancelCase{.name = "cancelDuringTheTokenExchange",
                   .tokenAnswer = TokenAnswer::hold,
                   .cancelAtTokenRequest = true,
                   .tokenRequests = 1},
        CancelCase{
            .name = "flowClosedWhileTheBrowserIsOpen", .consent = Consent::ignore, .closeWhenBrowserOpens = true},
        CancelCase{.name = "timeout", .consent = Consent::ignore, .timeout = std::chrono::milliseconds(200)},
        CancelCase{.name = "noClientId", .clientId = false, .browserOpened = false}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// Failures that are not the user's choice: a BackendError with a text worth
// printing, and never a secret in it.
struct FailureCase {
  const char* name;
  Consent consent = Consent::grant;
  TokenAnswer tokenAnswer = TokenAnswer::tokens;
  bool browserRefuses = false;
  bool tokenEndpointDown = false;
  bool insecureEndpoint = false;
  QStringView code;
  const char* textContains;
};

class GoogleChoiceFails : public GoogleSignInTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(GoogleChoiceFails, WithAReadableError) {
  const FailureCase& c = GetParam();
  google.consent = c.consent;
  google.tokenAnswer = c.tokenAnswer;
  browser.refuse = c.browserRefuses;
  GoogleSignInOptions settings = options();
  if (c.tokenEndpointDown) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    settings.tokenEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
  }
  if (c.insecureEndpoint) settings.tokenEndpoint = QUrl(QStringLiteral("http://accounts.example.invalid/token"));
  LoopbackGoogleSignIn signIn(settings, browser);

  try {
    test::await(signIn.chooseAccount());
    ADD_FAILURE() << "no error";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.textContains))) << e.text().toStdString();
    for (const QString& secret : {kCode, kAccessToken, kIdToken})
      EXPECT_FALSE(e.text().contains(secret));
  }
  EXPECT_FALSE(signIn.isWaiting());
  settle();
}

INSTANTIATE_TEST_SUITE_P(Cases, GoogleChoiceFails,
                         testing::Values(FailureCase{.name = "tokenRequestRefused",
                                                     .tokenAnswer = TokenAnswer::refuse,
                                                     .code = codes::kInvalidCredential,
                                                     .textContains = "invalid_grant: Bad Request"},
                                         FailureCase{.name = "answerWithoutIdToken",
                                                     .tokenAnswer = TokenAnswer::noIdToken,
                                                     .code = codes::kInternal,
                                                     .textContains = "did not hold the tokens"},
                                         FailureCase{.name = "tokenEndpointUnreachable",
                                                     .tokenEndpointDown = true,
                                                     .code = codes::kUnavailable,
                                                     .textContains = "Could not reach Google"},
                                         FailureCase{.name = "clientRefusedAtAuthorisation",
                                                     .consent = Consent::refuseClient,
                                                     .code = codes::kInvalidCredential,
                                                     .textContains = "invalid_client"},
                                         FailureCase{.name = "browserDoesNotOpen",
                                                     .browserRefuses = true,
                                                     .code = codes::kUnavailable,
                                                     .textContains = "web browser"},
                                         FailureCase{.name = "tokenEndpointWithoutTls",
                                                     .insecureEndpoint = true,
                                                     .code = codes::kInvalidArgument,
                                                     .textContains = "https"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Pkce, ChallengeIsTheS256OfTheVerifier) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(codeChallengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, RandomTokensAreLongUnreservedAndFresh) {
  const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
  const QString first = newRandomToken();
  EXPECT_TRUE(allowed.match(first).hasMatch()) << first.toStdString();
  EXPECT_NE(first, newRandomToken());
}

}  // namespace
}  // namespace venquil::backend::google
