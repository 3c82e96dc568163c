// One QApplication for the whole binary: fonts, PDF writers and the preview
// window need one, and it must exist before anything makes a plain
// QCoreApplication.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QStandardPaths>
#include <memory>

class GuiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "pdf_tests";
    static char* argv[] = {name, nullptr};
    QStandardPaths::setTestModeEnabled(true);
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline testing::Environment* const kGuiEnvironment = testing::AddGlobalTestEnvironment(new GuiEnvironment);
