// Whole journeys through the real window, offscreen, on a temporary embedded
// engine: from the sign-up or the guest entry to the main shell, across a
// restart of the application object.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/notices.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

const QString kAddress = QStringLiteral("owner@example.com");
const QString kPassword = QStringLiteral("secret12");

int companyCount(CompanySelectionScreen* screen) { return screen->companyModel().rowCount(); }

QString companyTitle(CompanySelectionScreen* screen, int row) {
  return screen->companyModel().index(row).data(ui::card_role::title).toString();
}

void clickCompany(CompanySelectionScreen* screen, int row) {
  ui::CardListView* list = screen->companyList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->companyModel().index(row)).center());
}

// Waits for the company list to settle and creates a company with its first
// profile through the dialog, as a user types it.
void createCompany(CompanySelectionScreen* screen, const QString& company, const QString& name, const QString& pin) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 10000));
  const int before = companyCount(screen);
  screen->newCompanyButton()->click();
  CreateCompanyDialog* dialog = screen->createDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->state()->step(), 0) << "no authorisation without companies";
  type(dialog->companyNameField(), company);
  QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
  type(dialog->fullNameField(), name);
  QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Return);
  type(dialog->pinField(), pin);
  type(dialog->confirmPinField(), pin);
  QPointer<CreateCompanyDialog> open(dialog);
  dialog->mainButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() && companyCount(screen) == before + 1; }, 10000));
  const ui::Notice* notice = ui::Notices::of(screen)->current();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->message, QStringLiteral("\u2705 \"") + company + QStringLiteral("\" created! You can now log in."));
}

// From the company list through the staff login into the shell.
void logIn(test::AppRun& app, CompanySelectionScreen* screen, const QString& pin) {
  ASSERT_GT(companyCount(screen), 0);
  clickCompany(screen, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  ASSERT_EQ(staff->staffModel().rowCount(), 1);
  EXPECT_EQ(staff->staffModel().index(0).data(ui::card_role::subtitle).toString(), QStringLiteral("Role: owner"));
  ui::CardListView* profiles = staff->staffList();
  QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                    profiles->visualRect(staff->staffModel().index(0)).center());
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), pin);
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
  // Nothing to go back to.
  EXPECT_EQ(app.nav()->depth(), 1);
}

TEST(Journey, SignUpCreateLogInWithThePinAndARestartOpensTheShellAgain) {
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
    test::routedLogin(app.nav())->signupButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
    SignupScreen* signup = shown<SignupScreen>(app.nav());
    type(signup->emailField(), kAddress);
    type(signup->passwordField(), kPassword);
    type(signup->confirmField(), kPassword);
    QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
    CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
    ASSERT_NO_FATAL_FAILURE(createCompany(companies, QStringLiteral("Harbour Supplies"), QStringLiteral("Corin Halvey"),
                                          QStringLiteral("2468")));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("2468")));
    ASSERT_TRUE(app.backend.store().currentStaff().has_value());
    EXPECT_EQ(app.backend.store().currentStaff()->name(), QStringLiteral("Corin Halvey"));
  }
  {
    // The saved session takes the next start straight to the shell.
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    MainShell* shell = shown<MainShell>(app.nav());
    EXPECT_EQ(shell->avatar()->content().text, QStringLiteral("CH"));

    test::chooseInMenu(shell->avatar(), QStringLiteral("logout"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 10000));
    LoginScreen* login = test::routedLogin(app.nav());
    type(login->emailField(), kAddress);
    type(login->passwordField(), kPassword);
    QTest::keyClick(login->passwordField()->editor(), Qt::Key_Return);
    // Logged out, the session is gone: the sign-in leads to the company list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
    CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
    ASSERT_EQ(companyCount(companies), 1);
    EXPECT_EQ(companyTitle(companies, 0), QStringLiteral("Harbour Supplies"));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("2468")));
  }
}

TEST(Journey, TheGuestFindsTheirCompanyAfterARestart) {
  test::WindowDriver driver;
  const auto enterAsGuest = [](test::AppRun& app) -> CompanySelectionScreen* {
    if (!QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000)) return nullptr;
    test::routedLogin(app.nav())->guestButton()->click();
    if (!QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000)) return nullptr;
    return shown<CompanySelectionScreen>(app.nav());
  };
  {
    test::AppRun& app = driver.app();
    CompanySelectionScreen* companies = enterAsGuest(app);
    ASSERT_NE(companies, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        createCompany(companies, QStringLiteral("Demo Traders"), QStringLiteral("Gus Guest"), QStringLiteral("1111")));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("1111")));
  }
  {
    test::AppRun& app = driver.restart();
    CompanySelectionScreen* companies = enterAsGuest(app);
    ASSERT_NE(companies, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
    ASSERT_EQ(companyCount(companies), 1);
    EXPECT_EQ(companyTitle(companies, 0), QStringLiteral("Demo Traders"));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("1111")));
  }
}

}  // namespace
}  // namespace venquil
