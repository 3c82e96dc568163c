// The entry of every test binary: the tests run inside one application.
#include <memory>

#include "support/app_environment.h"

#ifndef VENQUIL_TEST_WINDOW
#define VENQUIL_TEST_WINDOW 0
#endif

#if VENQUIL_TEST_WINDOW
#include <QApplication>
#endif

namespace {

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
#if VENQUIL_TEST_WINDOW
  return std::make_unique<QApplication>(argc, argv);
#else
  return std::make_unique<QCoreApplication>(argc, argv);
#endif
}

}  // namespace

int main(int argc, char** argv) { return venquil::test::runTests(argc, argv, makeApplication); }
