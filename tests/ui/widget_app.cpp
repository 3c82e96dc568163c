// One QApplication for the widget tests, gone before main() returns: Qt's
// own globals are torn down after that, and an application destroyed later
// crashes.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "ui/kit.h"

namespace {

class WidgetApp : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_kit_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    venquil::ui::installKit(*app_);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const widgetApp = testing::AddGlobalTestEnvironment(new WidgetApp);

}  // namespace
