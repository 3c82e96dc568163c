/*
 * Wraps a test run in one Qt application: GoogleMock takes its flags from the arguments first,
 * then test folders and locale are set before the application is made, and it lives until the
 * tests have returned.
 */
#include "support/app_environment.h"

#include <gmock/gmock.h>
#include <QLocale>
#include <QStandardPaths>

namespace venquil::test {

AppEnvironment::AppEnvironment(int& argc, char** argv, MakeApplication make) {
  QStandardPaths::setTestModeEnabled(true);
  QLocale::setDefault(QLocale::c());
  app_ = make(argc, argv);
}

AppEnvironment::~AppEnvironment() = default;

int runTests(int argc, char** argv, MakeApplication make) {
  ::testing::InitGoogleMock(&argc, argv);
  const AppEnvironment environment(argc, argv, make);
  return RUN_ALL_TESTS();
}

}  // namespace venquil::test
