// Finding and driving screens in the real window, for the tests that go
// through the application as a user would.
#pragma once

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/app_backend.h"
#include "app/app_startup.h"
#include "app/venquil_accounts_app.h"
#include "screens/auth/login_screen.h"
#include "ui/menus.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "widgets/profile_avatar_widget.h"

namespace venquil::test {

// One start of the program, shown offscreen, on the data file in `dir`.
struct AppRun {
  explicit AppRun(const QTemporaryDir& dir)
      : backend(
            BackendOptions{.dataPath = dir.filePath(QStringLiteral("data.sqlite")), .passwordHashIterations = 1000}),
        window(&backend) {
    window.show();
  }
  [[nodiscard]] ui::Navigator* nav() const { return window.navigator(); }

  AppBackend backend;
  VenquilAccountsApp window;
};

// The program on a data file in a temporary folder of its own, which goes
// with the driver; restart() starts the program again on the same file.
class WindowDriver {
 public:
  WindowDriver() { start(); }

  [[nodiscard]] AppRun& app() const { return *run_; }
  [[nodiscard]] ui::Navigator* nav() const { return run_->nav(); }
  AppRun& restart() {
    run_.reset();
    return start();
  }

 private:
  AppRun& start() {
    EXPECT_TRUE(dir_.isValid());
    run_ = std::make_unique<AppRun>(dir_);
    return *run_;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppRun> run_;
};

// The screen of type T the window shows now: the top page, or what the
// start-up router on top shows; nullptr when it is another.
template <typename T>
T* shown(ui::Navigator* navigator) {
  QWidget* top = navigator->top();
  if (auto* router = qobject_cast<AppStartup*>(top)) top = router->child();
  return qobject_cast<T*>(top);
}

// The login screen the router shows now, or nullptr.
inline LoginScreen* routedLogin(ui::Navigator* navigator) {
  auto* router = qobject_cast<AppStartup*>(navigator->top());
  return router ? qobject_cast<LoginScreen*>(router->child()) : nullptr;
}

inline void type(ui::TextField* field, const QString& text) { QTest::keyClicks(field->editor(), text); }

// Opens the account menu and chooses the entry with `value`.
inline void chooseInMenu(ProfileAvatarWidget* avatar, const QString& value) {
  avatar->openMenu();
  const auto& entries = avatar->menu()->entries();
  for (int i = 0; i < entries.size(); ++i) {
    if (entries.at(i).value == value) {
      avatar->menu()->choose(i);
      return;
    }
  }
  ADD_FAILURE() << "no menu entry " << value.toStdString();
}

}  // namespace venquil::test
