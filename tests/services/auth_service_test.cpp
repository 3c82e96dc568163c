// AuthService over a sign-in service and a Google account choice that do
// what each test says; the logged lines are captured.
#include "services/auth_service.h"

#include "backend/backend_error.h"
#include "backend/embedded/embedded_backend.h"
#include "core/log.h"
#include "support/async.h"
#include "support/fake_google.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

namespace venquil {
namespace {

using backend::BackendError;
using backend::User;
using backend::google::GoogleTokens;

enum class Failure { none, backendError, plainException };

// Returns normally for Failure::none. The other two differ in what a caller can learn: a
// BackendError has a code and a text, a plain runtime_error only a text.
void fail(Failure failure) {
  if (failure == Failure::backendError) {
    throw BackendError(backend::codes::kWrongPassword, QStringLiteral("The password is wrong."));
  }
  if (failure == Failure::plainException) throw std::runtime_error("disk on fire");
}

// Writes down each call with its arguments and fails when told to.
class ScriptedSignIn : public backend::SignInService {
 public:
  Failure failure = Failure::none;
  // Answers only after this long, so a test can act in between.
  int delayMs = 0;
  // The mixed case of the address shows whether anything on the way rewrites it.
  User user{QStringLiteral("uid-1"), QStringLiteral("Ann@Example.com")};
  QStringList calls;

  // Nobody is ever reported as signed in, so what the tests see of a user comes from the results
  // of the calls.
  [[nodiscard]] std::optional<User> currentUser() const override { return std::nullopt; }
  // A copy (core/coro_rules.h, rule 4).
  [[nodiscard]] User answer() const { return user; }
  // The arguments are taken by value so that they live in the coroutine while it waits. The call
  // is written down before the pause and the failure comes after it, so a failing call is still on
  // record, and with a delay it fails only once the caller has been suspended.
  QCoro::Task<User> signInWithEmailAndPassword(QString email, QString password) override {
    calls.append(QStringLiteral("signIn [%1] [%2]").arg(email, password));
    co_await pause();
    fail(failure);
    co_return answer();
  }
  QCoro::Task<User> createUserWithEmailAndPassword(QString email, QString password) override {
    calls.append(QStringLiteral("register [%1] [%2]").arg(email, password));
    co_await pause();
    fail(failure);
    co_return answer();
  }
  QCoro::Task<> sendPasswordResetEmail(QString email) override {
    calls.append(QStringLiteral("reset [%1]").arg(email));
    co_await pause();
    fail(failure);
  }
  QCoro::Task<User> signInWithGoogle(QString accessToken, QString idToken) override {
    calls.append(QStringLiteral("google [%1] [%2]").arg(accessToken, idToken));
    co_await pause();
    fail(failure);
    co_return answer();
  }
  QCoro::Task<> signOut() override {
    calls.append(QStringLiteral("signOut"));
    co_await pause();
    fail(failure);
  }

 private:
  // Without a delay this finishes at once and needs no turn of the event loop. The timer is a
  // local of the coroutine and so lives until the wait is over; it has to be started before
  // co_await, as a timer that is not running would not be waited for.
  QCoro::Task<> pause() {
    if (delayMs == 0) co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delayMs);
    co_await timer;
  }
};

class ScriptedGoogle : public backend::google::GoogleAccountSignIn {
 public:
  // An empty value stands for a user who gave up the choice; a failure to offer the choice at all
  // is failChoice below.
  std::optional<GoogleTokens> tokens =
      GoogleTokens{.accessToken = QStringLiteral("at"), .idToken = QStringLiteral("it")};
  bool failChoice = false;
  int choices = 0;

  QCoro::Task<std::optional<GoogleTokens>> chooseAccount() override {
    // Counted before the possible throw, so failed attempts count too.
    ++choices;
    if (failChoice) {
      throw BackendError(backend::codes::kUnavailable,
                         QStringLiteral("Could not open the web browser for Google sign-in."));
    }
    std::optional<GoogleTokens> answer = tokens;  // a copy, see ScriptedSignIn::answer
    co_return answer;
  }
  // There is nothing to break off, because chooseAccount here answers without waiting.
  void cancel() override {}
  [[nodiscard]] bool isWaiting() const override { return false; }
};

// Holds the two scripted services and the captured log; a test sets the scripts first and then
// makes its AuthService over them.
class AuthServiceTest : public testing::Test {
 protected:
  // Waiting for a coroutine with a timer needs an event loop, and that needs an application
  // object.
  void SetUp() override { test::ensureApplication(); }

  AuthService service() { return AuthService(signIn, &google); }

  ScriptedSignIn signIn;
  ScriptedGoogle google;
  LogCapture printed;
};

// Odd input must arrive at the sign-in service just as it was given: outer spaces, capitals, empty
// strings and blanks. AuthService neither trims nor checks.
TEST_F(AuthServiceTest, SuccessesPassValuesUnchangedAndPrintNothing) {
  AuthService auth = service();

  const auto signedIn = test::await(auth.signInWithEmail(QStringLiteral(" Ann@Example.com "), QStringLiteral(" p w ")));
  const auto registered = test::await(auth.registerWithEmail(QString(), QString()));
  // From here on this local hides the fixture's member of the same name, so google below means the
  // result and not the script.
  const auto google = test::await(auth.signInWithGoogle());
  // For a reset the meaning is turned round: an empty result is success and a value is the
  // failure.
  const std::optional<AuthFailure> reset = test::await(auth.resetPassword(QStringLiteral("  ")));
  test::await(auth.signOut());

  ASSERT_TRUE(signedIn.has_value());
  // This address is the one the service answered with, without the spaces typed above.
  EXPECT_EQ(signedIn->user.email(), QStringLiteral("Ann@Example.com"));
  EXPECT_TRUE(registered.credential.has_value());
  ASSERT_TRUE(google.has_value());
  EXPECT_EQ(google->user.uid(), u"uid-1");
  EXPECT_FALSE(reset.has_value());
  // Comparing the whole list also proves the order and that each operation made one call. The
  // access token comes before the ID token.
  EXPECT_EQ(signIn.calls,
            (QStringList{QStringLiteral("signIn [ Ann@Example.com ] [ p w ]"), QStringLiteral("register [] []"),
                         QStringLiteral("google [at] [it]"), QStringLiteral("reset [  ]"), QStringLiteral("signOut")}));
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join(u'\n').toStdString();
}

// Each operation's failure: the result it gives and the one line it prints.
struct FailureCase {
  const char* name;
  // What every call to the sign-in service does in this case.
  Failure failure;
  // The failure lies in the choice of account, before the sign-in service is asked, so only the
  // Google sign-in can meet it.
  bool googleChoiceFails = false;
  const char* line;
};

// Takes the scripts and the log from the fixture and adds the parameter, which WithParamInterface
// allows for a class that is already a test.
class AuthServiceFailure : public AuthServiceTest, public testing::WithParamInterface<FailureCase> {};

// Goes through the operations one after another with the same failure, and clears the log before
// each so that the single expected line belongs to that operation.
TEST_P(AuthServiceFailure, EveryOperationPrintsItsLineAndNeverThrows) {
  const FailureCase& c = GetParam();
  signIn.failure = c.failure;
  google.failChoice = c.googleChoiceFails;
  AuthService auth = service();
  const QString line = QString::fromUtf8(c.line);

  // When just the choice of account fails, the sign-in service is set to succeed, so these four
  // operations would not fail at all.
  if (!c.googleChoiceFails) {
    printed.clear();
    // Sign-in gives no reason to its caller; the log is the only place where it can be read.
    EXPECT_FALSE(test::await(auth.signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw"))).has_value());
    EXPECT_EQ(printed.lines(), QStringList{line});

    // The two whose screens tell why carry the reason too.
    const QString code = c.failure == Failure::backendError ? backend::codes::kWrongPassword.toString() : QString();
    printed.clear();
    const Registration registered = test::await(auth.registerWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_FALSE(registered.credential.has_value());
    // For the plain exception the expected code is empty, since it has none to pass on, while the
    // text is there in both cases.
    EXPECT_EQ(registered.failure.code, code);
    EXPECT_EQ(registered.failure.text, line);
    EXPECT_EQ(printed.lines(), QStringList{line});

    printed.clear();
    const std::optional<AuthFailure> reset = test::await(auth.resetPassword(QStringLiteral("a@b.c")));
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->code, code);
    // The text given to the caller is the bare reason; the words "Reset password error: " are put
    // in front only in the log.
    EXPECT_EQ(reset->text, line);
    EXPECT_EQ(printed.lines(), QStringList{QStringLiteral("Reset password error: ") + line});

    printed.clear();
    // Sign-out has no result to carry a failure, so it must swallow the exception and leave just
    // the line.
    EXPECT_NO_THROW(test::await(auth.signOut()));
    EXPECT_EQ(printed.lines(), QStringList{line});
  }

  // Reached in all three cases. Whether the choice or the sign-in after it fails, the line has the
  // same beginning, as in "Google Sign-In error: disk on fire".
  printed.clear();
  EXPECT_FALSE(test::await(auth.signInWithGoogle()).has_value());
  EXPECT_EQ(printed.lines(), QStringList{QStringLiteral("Google Sign-In error: ") + line});
}

// Each line must match the text thrown above, in fail() or in ScriptedGoogle::chooseAccount, to
// the letter. The names become part of the test names, where GoogleTest takes only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthServiceFailure,
    testing::Values(
        FailureCase{.name = "backendRefusal", .failure = Failure::backendError, .line = "The password is wrong."},
        FailureCase{.name = "otherException", .failure = Failure::plainException, .line = "disk on fire"},
        FailureCase{.name = "googleChoiceFails",
                    .failure = Failure::none,
                    .googleChoiceFails = true,
                    .line = "Could not open the web browser for Google sign-in."}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Giving up is not an error: the choice was offered once, no tokens came back, so the sign-in
// service is not asked and nothing is logged.
TEST_F(AuthServiceTest, CancelledGoogleChoiceGivesNoneSilentlyAndSignsInToNothing) {
  google.tokens.reset();
  AuthService auth = service();
  EXPECT_FALSE(test::await(auth.signInWithGoogle()).has_value());
  EXPECT_EQ(google.choices, 1);
  EXPECT_TRUE(signIn.calls.isEmpty());
  EXPECT_TRUE(printed.lines().isEmpty());
}

// The ways a Google sign-in ends without an account, through the real flow
// against a loopback Google: only the user's own choice stays silent.
struct GoogleEndCase {
  const char* name;
  // Gets the fake server and the options before the account chooser is made from them, so a case
  // can change either side.
  std::function<void(test::fake_google::FakeGoogle&, backend::google::GoogleSignInOptions&)> arrange;
  bool cancelInTheBrowser = false;
  const char* line;  // null: nothing printed
};

// GoogleTest finds this by the type's namespace and prints the case by its name; without it the
// output would show the raw bytes of the struct.
void PrintTo(const GoogleEndCase& c, std::ostream* out) { *out << c.name; }

// Does not build on AuthServiceTest, as the chooser here is the real one, so the test body makes
// its own application, script and log.
class AuthServiceGoogleEnd : public testing::TestWithParam<GoogleEndCase> {};

TEST_P(AuthServiceGoogleEnd, PrintsEveryFailureButTheUsersChoice) {
  using namespace test::fake_google;
  const GoogleEndCase& c = GetParam();
  test::ensureApplication();
  // Requests to the loopback server must go there directly, even on a machine with a proxy set up.
  // The setting holds for the whole process.
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  FakeGoogle fake;
  HttpClientBrowser browser;
  backend::google::GoogleSignInOptions options{.clientId = kClientId,
                                               .authorizationEndpoint = fake.server.url(QStringLiteral("/auth")),
                                               .tokenEndpoint = fake.server.url(QStringLiteral("/token"))};
  // Has to come before the next line, which hands the options to the chooser.
  c.arrange(fake, options);
  backend::google::LoopbackGoogleSignIn chooser(options, browser);
  if (c.cancelInTheBrowser) {
    // Cancels once the chooser reports that it is waiting. The short timer moves the cancel out of
    // the signal handler to a later turn of the event loop, and with the chooser as context
    // neither connection nor timer fires after it is gone.
    QObject::connect(&chooser, &backend::google::GoogleAccountSignIn::waitingChanged, &chooser, [&chooser](bool on) {
      if (on) QTimer::singleShot(20, &chooser, [&chooser] { chooser.cancel(); });
    });
  }
  ScriptedSignIn signIn;
  const LogCapture printed;
  AuthService auth(signIn, &chooser);

  EXPECT_FALSE(test::await(auth.signInWithGoogle()).has_value());

  // Holds for all cases: without tokens that pass the checks, the sign-in service is not called.
  EXPECT_TRUE(signIn.calls.isEmpty());
  if (c.line == nullptr) {
    EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join(u'\n').toStdString();
  } else {
    // Guards the access to the first line below and also rules out a second one.
    ASSERT_EQ(printed.lines().size(), 1);
    EXPECT_TRUE(printed.lines()[0].startsWith(QStringLiteral("Google Sign-In error: ")))
        << printed.lines()[0].toStdString();
    // Only a part of the message is compared, so a case need not repeat all of its wording.
    EXPECT_TRUE(printed.lines()[0].contains(QString::fromUtf8(c.line))) << printed.lines()[0].toStdString();
  }
}

using test::fake_google::Consent;
using test::fake_google::FakeGoogle;
using test::fake_google::TokenAnswer;
using Options = backend::google::GoogleSignInOptions;

// The first two cases are the user's own doing and stay silent. In the others the setup, the time
// or Google's answer is at fault, and each must leave its own reason in the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, AuthServiceGoogleEnd,
    testing::Values(GoogleEndCase{.name = "consentDenied",
                                  .arrange = [](FakeGoogle& g, Options&) { g.consent = Consent::deny; },
                                  .line = nullptr},
                    GoogleEndCase{.name = "cancelledWhileTheBrowserIsOpen",
                                  .arrange = [](FakeGoogle& g, Options&) { g.consent = Consent::ignore; },
                                  .cancelInTheBrowser = true,
                                  .line = nullptr},
                    GoogleEndCase{.name = "noClientIdInThisBuild",
                                  .arrange = [](FakeGoogle&, Options& o) { o.clientId.clear(); },
                                  .line = "not set up in this build"},
                    GoogleEndCase{.name = "noAnswerInTime",
                                  .arrange =
                                      [](FakeGoogle& g, Options& o) {
                                        // The browser gives no answer, as in the cancelled case,
                                        // but here nobody cancels, so the limit of 200 ms ends the
                                        // wait and a line is printed.
                                        g.consent = Consent::ignore;
                                        o.timeout = std::chrono::milliseconds(200);
                                      },
                                  .line = "No answer came back from the browser"},
                    GoogleEndCase{.name = "tokenExchangeRefused",
                                  .arrange = [](FakeGoogle& g, Options&) { g.tokenAnswer = TokenAnswer::refuse; },
                                  .line = "Google did not accept the sign-in (invalid_grant"},
                    GoogleEndCase{.name = "forgedIdToken",
                                  .arrange =
                                      [](FakeGoogle& g, Options&) {
                                        // Changes the audience of the ID token, the application it
                                        // was issued for, so that it no longer agrees with the
                                        // client id in the options.
                                        g.editClaims = [](QJsonObject& claims) {
                                          claims[QStringLiteral("aud")] = QStringLiteral("other-client.apps.example");
                                        };
                                      },
                                  .line = "issued to another application"}),
    [](const testing::TestParamInfo<GoogleEndCase>& info) { return std::string(info.param.name); });

// No chooser at all, as opposed to a chooser without a client id, which is tried above and gives a
// different message.
TEST_F(AuthServiceTest, ABuildWithoutGoogleSignInSaysSo) {
  AuthService withoutGoogle(signIn, nullptr);
  EXPECT_FALSE(test::await(withoutGoogle.signInWithGoogle()).has_value());
  EXPECT_EQ(printed.lines(),
            QStringList{QStringLiteral("Google Sign-In error: Google sign-in is not available in this build.")});
}

// A screen that goes away takes its AuthService with it while a call waits.
TEST_F(AuthServiceTest, ACallOutlivesItsService) {
  // The delay keeps the call suspended while the service is destroyed, and the failure makes it do
  // work afterwards: it has to catch the exception and print the line without touching the service
  // that is gone.
  signIn.delayMs = 30;
  signIn.failure = Failure::backendError;
  auto auth = std::make_unique<AuthService>(signIn, &google);
  // A QCoro task starts running when it is called, so the sign-in is already waiting in its pause
  // when reset() follows.
  auto task = auth->signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw"));
  auth.reset();
  EXPECT_FALSE(test::await(std::move(task)).has_value());
  EXPECT_EQ(printed.lines(), QStringList{QStringLiteral("The password is wrong.")});
}

TEST_F(AuthServiceTest, DefaultsAreTheApplicationsServices) {
  // The defaults are shared by the whole process and are what a service made without arguments
  // uses.
  AuthService::setDefaults(&signIn, &google);
  AuthService auth;
  EXPECT_TRUE(test::await(auth.signInWithGoogle()).has_value());
  // The tokens come from the scripted choice and arrive at the scripted sign-in, so this one entry
  // proves that both defaults were used.
  EXPECT_EQ(signIn.calls, QStringList{QStringLiteral("google [at] [it]")});
  // The pointers lead to members of this fixture, which end with the test, so they must not stay
  // behind.
  AuthService::setDefaults(nullptr, nullptr);
}

// The embedded engine's own reasons reach the caller: a short password, and
// a reset this build cannot send whatever the address.
TEST(AuthServiceOverTheEmbeddedEngine, RefusalsCarryTheEnginesReason) {
  test::ensureApplication();
  // Declared before the engine and so destroyed after it: the engine is gone before the directory
  // with its data file is removed.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  backend::embedded::EmbeddedBackend engine(
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("data.sqlite")), .passwordHashIterations = 1000});
  AuthService auth(engine.signIn(), nullptr);

  // Five characters, one short of the minimum of six that the reason names.
  const Registration registered =
      test::await(auth.registerWithEmail(QStringLiteral("cy@example.com"), QStringLiteral("12345")));
  EXPECT_FALSE(registered.credential.has_value());
  EXPECT_EQ(registered.failure.code, backend::codes::kWeakPassword);
  EXPECT_TRUE(registered.failure.text.contains(u"at least 6")) << registered.failure.text.toStdString();

  // A well-formed address, an empty one and a malformed one all get the same code and reason, so
  // the answer tells nothing about the address.
  for (const QString& address : {QStringLiteral("cy@example.com"), QString(), QStringLiteral("not an address")}) {
    const std::optional<AuthFailure> reset = test::await(auth.resetPassword(address));
    ASSERT_TRUE(reset.has_value()) << address.toStdString();
    EXPECT_EQ(reset->code, backend::codes::kOperationNotAllowed) << address.toStdString();
    EXPECT_TRUE(reset->text.contains(u"cannot be sent")) << reset->text.toStdString();
  }
}

// The whole road on this machine: the browser round through a loopback
// Google, the tokens, and the embedded engine's account for them.
TEST(AuthServiceWithGoogle, SignsInToTheEmbeddedEngineWithTheChosenAccount) {
  test::ensureApplication();
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The engine must know the client id that the tokens are issued for; the same kClientId is given
  // to the chooser below.
  backend::embedded::EmbeddedBackend engine(
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("data.sqlite")),
                                 .passwordHashIterations = 1000,
                                 .googleClientIds = {test::fake_google::kClientId}});

  test::fake_google::FakeGoogle google;
  test::fake_google::HttpClientBrowser browser;
  backend::google::LoopbackGoogleSignIn chooser(
      backend::google::GoogleSignInOptions{.clientId = test::fake_google::kClientId,
                                           .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
                                           .tokenEndpoint = google.server.url(QStringLiteral("/token"))},
      browser);
  const LogCapture printed;
  AuthService auth(engine.signIn(), &chooser);

  const auto first = test::await(auth.signInWithGoogle());
  ASSERT_TRUE(first.has_value()) << printed.lines().join(u'\n').toStdString();
  EXPECT_EQ(first->user.email(), QStringLiteral("gail@example.com"));
  // The engine itself holds the account as its current user, not just the result that was handed
  // back.
  EXPECT_EQ(engine.signIn().currentUser(), first->user);

  // The second sign-in starts from a signed-out engine and runs the browser round again. The equal
  // uid shows that the engine found the account it made the first time and did not make another.
  test::await(auth.signOut());
  const auto again = test::await(auth.signInWithGoogle());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->user.uid(), first->user.uid());
  EXPECT_TRUE(printed.lines().isEmpty()) << printed.lines().join(u'\n').toStdString();
}

}  // namespace
}  // namespace venquil
