// One QApplication for a whole test binary, made by including this header in
// any of its files. It is destroyed before main() returns, while Qt's own
// globals still exist (destroyed later, it crashes).
#pragma once

#include <gtest/gtest.h>
#include <QApplication>

#include <memory>

class QtAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "venquil_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// An inline variable is initialised once per program, however many files include this.
inline testing::Environment* const kQtAppEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);
