#include "support/app_environment.h"

#include <gmock/gmock.h>
#include <QApplication>
#include <QLocale>
#include <QStandardPaths>

namespace venquil::test {

AppEnvironment::AppEnvironment(int& argc, char** argv, bool widgets) {
  QStandardPaths::setTestModeEnabled(true);
  QLocale::setDefault(QLocale::c());
  if (widgets) {
    app_ = std::make_unique<QApplication>(argc, argv);
  } else {
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
}

AppEnvironment::~AppEnvironment() = default;

int runTests(int argc, char** argv, bool widgets) {
  ::testing::InitGoogleMock(&argc, argv);
  const AppEnvironment environment(argc, argv, widgets);
  return RUN_ALL_TESTS();
}

}  // namespace venquil::test
