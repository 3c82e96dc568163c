// The real window offscreen on a temporary embedded engine: sign up, the
// router moves on; log out, the login screen is back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include "app/app_backend.h"
#include "app/app_startup.h"
#include "app/venquil_accounts_app.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/company/company_selection_screen.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace venquil {
namespace {

using test::chooseInMenu;
using test::routedLogin;
using test::type;

// Drives one run from the login screen through sign-up to the company list and back. The screens
// change in queued and asynchronous work, so each move is awaited with qWaitFor, which keeps the
// event loop running until its condition holds or the time is up.
TEST(Frame, SignUpMovesOnAndLogOutBringsTheLoginBack) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  AppBackend& backend = app.backend;
  VenquilAccountsApp& window = app.window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Venquil Accounts"));
  ui::Navigator* nav = window.navigator();
  ASSERT_TRUE(QTest::qWaitFor([&] { return routedLogin(nav) != nullptr; }, 5000));

  // A theme change while the login screen is shown keeps the same screen.
  LoginScreen* login = routedLogin(nav);
  const ui::Brightness before = ui::Theme::instance().brightness();
  // The mode is chosen opposite to the brightness found, so there is a real change whichever theme
  // the system has: dark before means light now.
  ui::themeNotifier().setMode(before == ui::Brightness::dark ? ui::ThemeMode::light : ui::ThemeMode::dark);
  EXPECT_NE(ui::Theme::instance().brightness(), before);
  // Compares pointers: a login screen built anew would pass a check by type but would have lost
  // what the user had typed.
  EXPECT_EQ(routedLogin(nav), login);
  // The mode is set outside the window object, so it is put back before the test goes on.
  ui::themeNotifier().setMode(ui::ThemeMode::system);

  QTest::mouseClick(login->signupButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<SignupScreen*>(nav->top()) != nullptr; }, 5000));
  auto* signup = qobject_cast<SignupScreen*>(nav->top());
  // The blanks and capitals are deliberate: the address must come out trimmed and in lower case,
  // as the company list and the store are asked below.
  type(signup->emailField(), QStringLiteral(" New.User@Example.com "));
  type(signup->passwordField(), QStringLiteral("secret12"));
  type(signup->confirmField(), QStringLiteral("secret12"));
  // Enter in the confirm field creates the account.
  QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);

  ASSERT_TRUE(QTest::qWaitFor([&] { return test::shown<CompanySelectionScreen>(nav) != nullptr; }, 10000));
  auto* companies = test::shown<CompanySelectionScreen>(nav);
  EXPECT_EQ(companies->state()->userEmail(), QStringLiteral("new.user@example.com"));
  // Depth 1 shows that the sign-up screen has left the stack, so Back cannot return to it.
  EXPECT_EQ(nav->depth(), 1);
  ASSERT_TRUE(backend.signIn().currentUser().has_value());
  EXPECT_EQ(backend.store().currentUserEmail(), QStringLiteral("new.user@example.com"));

  QTest::mouseClick(companies->logoutButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return routedLogin(nav) != nullptr; }, 10000));
  EXPECT_FALSE(backend.signIn().currentUser().has_value());
  EXPECT_EQ(nav->depth(), 1);
}

TEST(Frame, ABackendThatDidNotStartShowsWhyInsteadOfASpinner) {
  VenquilAccountsApp window(nullptr, QStringLiteral("The data file is locked."));
  window.show();
  auto* router = qobject_cast<AppStartup*>(window.navigator()->top());
  ASSERT_NE(router, nullptr);
  // No wait comes before this check: without a backend the phase must be settled by the time the
  // window is shown.
  EXPECT_EQ(router->state()->phase(), AppStartupState::Phase::unavailable);
  // Only the router's own child is searched, so the reason has to stand on the screen the router
  // shows.
  const auto labels = router->child()->findChildren<QLabel*>();
  const bool says = std::any_of(labels.begin(), labels.end(),
                                [](QLabel* l) { return l->text().contains(u"The data file is locked."); });
  EXPECT_TRUE(says);
}

}  // namespace
}  // namespace venquil

namespace venquil {
namespace {

TEST(Frame, TheWindowSaysWhenTheBrowserIsOpenForGoogle) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  AppBackend& backend = app.backend;
  VenquilAccountsApp& window = app.window;
  ASSERT_NE(backend.google(), nullptr);
  const auto waitNote = [&]() -> QDialog* {
    for (auto* dialog : window.findChildren<QDialog*>()) {
      if (dialog->isVisible() && dialog->findChild<QLabel*>() != nullptr &&
          qobject_cast<ui::Dialog*>(dialog)->title() == QStringLiteral("Waiting for Google")) {
        return dialog;
      }
    }
    return nullptr;
  };
  // Emitting the service's signal by hand stands in for a sign-in, so no browser is needed.
  Q_EMIT backend.google()->waitingChanged(true);
  EXPECT_NE(waitNote(), nullptr);
  Q_EMIT backend.google()->waitingChanged(true);
  // Hidden dialogs count too, so a second note made by the repeated signal would give 2 even if it
  // were not visible.
  EXPECT_EQ(window.findChildren<ui::Dialog*>().size(), 1) << "one note at a time";
  Q_EMIT backend.google()->waitingChanged(false);
  // The note must be there as soon as the signal returns, but it may take some turns of the event
  // loop to go.
  EXPECT_TRUE(QTest::qWaitFor([&] { return waitNote() == nullptr; }, 2000));
}

}  // namespace
}  // namespace venquil
