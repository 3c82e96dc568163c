// The start-up lines and what a failing step leaves behind.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/startup.h"
#include "support/async.h"

namespace venquil {
namespace {

TEST(Startup, AFirebaseBuildWithoutItsClientsFailsWithTheCriticalLineAndGoesOn) {
  QStringList lines;
  BackendStart start = test::await(initializeBackend(BackendOptions{.firebaseProject = QStringLiteral("venquil-prod")},
                                                     [&lines](const QString& line) { lines << line; }));
  EXPECT_EQ(start.backend, nullptr);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Initializing Firebase..."));
  EXPECT_TRUE(lines[1].startsWith(u"CRITICAL: Firebase init failed: ")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(u"not in this build")) << lines[1].toStdString();
  EXPECT_EQ(lines[1].mid(QStringLiteral("CRITICAL: Firebase init failed: ").size()), start.error);
}

TEST(Startup, TheEmbeddedEngineStartsAndBecomesTheStore) {
  QTemporaryDir dir;
  QStringList lines;
  BackendStart start = test::await(initializeBackend(
      BackendOptions{.dataPath = dir.filePath(QStringLiteral("data.sqlite")), .passwordHashIterations = 1000},
      [&lines](const QString& line) { lines << line; }));
  ASSERT_NE(start.backend, nullptr) << start.error.toStdString();
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Initializing Firebase..."),
                                QStringLiteral("Firebase initialized successfully.")}));
  EXPECT_EQ(&MockDbService::instance(), &start.backend->store());
}

TEST(Startup, AFailingRegistrationPrintsOneLineAndTheOthersStillRun) {
  QStringList lines;
  const auto print = [&lines](const QString& line) { lines << line; };
  int ran = 0;
  EXPECT_FALSE(registerNativeService(
      QStringLiteral("File dialogs"), [] { throw std::runtime_error("no portal"); }, print));
  EXPECT_TRUE(registerNativeService(
      QStringLiteral("Preferences store"), [&ran] { ++ran; }, print));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(lines, QStringList{QStringLiteral(
                       "File dialogs registration threw an error: no portal. The app may not function as expected.")});
}

}  // namespace
}  // namespace venquil
