// The one application a test binary runs in, made by the binary's main()
// before the first test (and before any test environment sets up) and
// destroyed before main() returns: Qt's own globals go after that, and an
// application destroyed later crashes. Test mode keeps the standard folders
// away from the real user's data, and the C locale keeps number and date
// texts the same on every machine.
#pragma once

#include <QCoreApplication>
#include <memory>

namespace venquil::test {

// Makes the binary's application: a QApplication for the tests that show
// windows, a core one for the others, which then link no widgets at all.
using MakeApplication = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);

class AppEnvironment {
 public:
  AppEnvironment(int& argc, char** argv, MakeApplication make);
  ~AppEnvironment();
  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

 private:
  std::unique_ptr<QCoreApplication> app_;
};

// Runs every test of the binary inside an AppEnvironment.
int runTests(int argc, char** argv, MakeApplication make);

}  // namespace venquil::test
