// The start-up lines and what a failing step leaves behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/app_startup_state.h"
#include "app/startup.h"
#include "core/coro_rules.h"
#include "core/log.h"
#include "services/auth_service.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"

namespace venquil {
namespace {

// Checks that start-up reports failures as returned values and log lines instead of letting them
// escape. The tests call the start-up functions directly, without a window, while a LogCapture
// collects what would be printed; since it takes lines only while it lives, it is created before
// the step under test. One test gathers every kind of line in a single capture, and the last tests
// the capture and the sink beneath it.
QCoro::Task<> failsWithNobodyWaiting() {
  // The co_return after the throw is never reached, but it makes this function a coroutine.
  // Without it the exception would go straight to the caller instead of being kept in the task.
  throw std::runtime_error("nobody waited");
  co_return;
}

TEST(Startup, AFirebaseBuildWithoutItsApiKeyFailsWithTheCriticalLineAndGoesOn) {
  const LogCapture log;
  BackendStart start =
      test::await(initializeBackend(BackendOptions{.firebase = {.projectId = QStringLiteral("venquil-prod")}}));
  const QStringList lines = log.lines();
  EXPECT_EQ(start.backend, nullptr);
  // Two lines and no more: the start and the failure, with no success line after it.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Initializing Firebase..."));
  EXPECT_TRUE(lines[1].startsWith(u"CRITICAL: Firebase init failed: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(u"no Web API key")) << lines[1].toStdString();
  // What remains after the prefix must equal `error`, so the log and the caller are told the same
  // reason.
  EXPECT_EQ(lines[1].mid(QStringLiteral("CRITICAL: Firebase init failed: ").size()), start.error);
}

TEST(Startup, AFirebaseBuildStartsWithoutTheNetworkAndTakesEmulatorsOnThisMachineOnly) {
  QTemporaryDir dir;
  backend::MemorySecretStore secrets;
  // Uses one address for both emulators. The options hold only a pointer to `secrets`, which is
  // declared outside the loops and so outlives each backend.
  const auto options = [&](const QString& host) {
    return BackendOptions{.firebase = {.projectId = QStringLiteral("demo-test"),
                                       .apiKey = QStringLiteral("key"),
                                       .authEmulatorHost = host,
                                       .firestoreEmulatorHost = host},
                          .dataPath = dir.filePath(QStringLiteral("data.sqlite")),
                          .secrets = &secrets};
  };
  const LogCapture quiet;
  // Three ways to write this machine, by IPv4 address, by name and by bracketed IPv6 address; each
  // must start, with nobody signed in.
  for (const char* host : {"127.0.0.1:9", "localhost:9", "[::1]:9"}) {
    BackendStart start = test::await(initializeBackend(options(QString::fromLatin1(host))));
    ASSERT_NE(start.backend, nullptr) << host << " " << start.error.toStdString();
    EXPECT_TRUE(start.backend->isFirebase());
    EXPECT_FALSE(start.backend->signIn().currentUser());
  }
  // The first two name other machines, while the third is this machine without a port. All three
  // are refused with the same message.
  for (const char* host : {"10.0.0.2:9099", "example.com:9099", "127.0.0.1"}) {
    BackendStart start = test::await(initializeBackend(options(QString::fromLatin1(host))));
    EXPECT_EQ(start.backend, nullptr) << host;
    EXPECT_TRUE(start.error.contains(u"is not a port on this machine")) << start.error.toStdString();
  }
}

TEST(Startup, TheEmbeddedEngineStartsAndBecomesTheStore) {
  // Declared before the backend, so it is destroyed after it and the folder outlasts the open data
  // file.
  QTemporaryDir dir;
  const LogCapture log;
  BackendStart start = test::await(initializeBackend(
      BackendOptions{.dataPath = dir.filePath(QStringLiteral("data.sqlite")), .passwordHashIterations = 1000}));
  ASSERT_NE(start.backend, nullptr) << start.error.toStdString();
  // The embedded engine is chosen because no Firebase options are given, yet it prints the same
  // two lines.
  EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("Initializing Firebase..."),
                                      QStringLiteral("Firebase initialized successfully.")}));
  // Compares addresses: the global instance must be this backend's own store, not an equal copy.
  EXPECT_EQ(&MockDbService::instance(), &start.backend->store());
}

TEST(Startup, AFailingRegistrationPrintsOneLineAndTheOthersStillRun) {
  const LogCapture log;
  int ran = 0;
  // The exception is caught inside and becomes `false`, so the registration after it still runs.
  EXPECT_FALSE(registerNativeService(QStringLiteral("File dialogs"), [] { throw std::runtime_error("no portal"); }));
  EXPECT_TRUE(registerNativeService(QStringLiteral("Preferences store"), [&ran] { ++ran; }));
  EXPECT_EQ(ran, 1);
  const QStringList lines = log.lines();
  // The whole log is compared, which also shows that the successful registration prints nothing.
  EXPECT_EQ(lines, QStringList{QStringLiteral(
                       "File dialogs registration threw an error: no portal. The app may not function as expected.")});
}

// Every console line goes through the one sink: with nothing set up but a
// capture, each kind of line the program prints is caught there.
TEST(Startup, EveryKindOfConsoleLineGoesThroughTheLog) {
  test::ensureApplication();
  const LogCapture capture;
  (void)test::await(initializeBackend(BackendOptions{.firebase = {.projectId = QStringLiteral("venquil-prod")}}));
  registerNativeService(QStringLiteral("File dialogs"), [] { throw std::runtime_error("no portal"); });

  test::ScriptedSignInService signIn;
  // Built in order of dependence, so that the store is destroyed before the services it was given.
  test::RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  (void)test::await(store.restoreSession(QStringLiteral("ann@example.com")));
  (void)test::await(AuthService(signIn, nullptr).signInWithEmail(QStringLiteral("a@b.c"), QStringLiteral("pw")));
  // The router clears the session of a signed-out start without waiting; its
  // failure has nowhere else to go.
  preferences.failRemoveOn = prefs_keys::kUserEmail;
  AppStartupState router{&signIn, &store};
  router.start();
  // A few rounds of the event loop let the router's unawaited clearing run, fail and be logged.
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  coro::detach(failsWithNobodyWaiting());

  const QStringList lines = capture.lines();
  const char* const expected[] = {
      "Initializing Firebase...",
      "CRITICAL: Firebase init failed: ",
      "File dialogs registration threw an error: no portal.",
      "[MockDbService] restoreSession attempt for: ann@example.com",
      "Wrong password.",
      "[MockDbService] clearSession failed: The disk is full.",
      "Unhandled failure of background work: nobody waited",
  };
  for (const char* start : expected) {
    // Each prefix has to match some line, wherever it stands; order and additional lines don't
    // matter.
    const auto found = std::find_if(lines.cbegin(), lines.cend(),
                                    [&](const QString& line) { return line.startsWith(QString::fromUtf8(start)); });
    EXPECT_NE(found, lines.cend()) << start << "\n in: " << lines.join(u'\n').toStdString();
  }
}

TEST(Log, ACaptureTakesTheLinesWhileItLivesThenGivesTheSinkBack) {
  QStringList outer;
  // setLogSink() hands back the former sink. It must be restored before the test ends, because the
  // lambda refers to the local `outer`.
  const LogSink before = setLogSink([&outer](const QString& line) { outer << line; });
  logLine(QStringLiteral("one"));
  {
    const LogCapture capture;
    logLine(QStringLiteral("two"));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("two")});
  }
  logLine(QStringLiteral("three"));
  setLogSink(before);
  // "two" is absent, so a capture diverts lines rather than copying them, and "three" shows that
  // the outer sink came back.
  EXPECT_EQ(outer, (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
}

}  // namespace
}  // namespace venquil
