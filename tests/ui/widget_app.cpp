// The kit's fonts and style on the application the test binary runs in.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/kit.h"

namespace {

class WidgetApp : public testing::Environment {
 public:
  void SetUp() override { venquil::ui::installKit(*qApp); }
};

const auto* const widgetApp = testing::AddGlobalTestEnvironment(new WidgetApp);

}  // namespace
