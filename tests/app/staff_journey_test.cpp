// Staff management through the real window, offscreen, on a temporary
// embedded engine: the owner adds a manager from the settings page, logs out
// and back in, and the manager logs in with the new PIN and finds no way to
// manage the team.
#include <gtest/gtest.h>

#include <QTest>

#include "app/main_shell.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

constexpr int kSettingsArea = 4;
const QString kOwnerEmail = QStringLiteral("team@example.com");
const QString kPassword = QStringLiteral("secret12");

void clickRow(ui::CardListView* list, const QModelIndex& index) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// The row of `model` whose card shows `title`, or an invalid index.
QModelIndex rowTitled(const QAbstractItemModel& model, const QString& title) {
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row, 0);
    if (index.data(ui::card_role::title).toString() == title) return index;
  }
  return {};
}

// From the company list: opens the only company and logs in as `name`.
void logInAs(test::AppRun& app, const QString& name, const QString& pin) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  ASSERT_TRUE(QTest::qWaitFor([&] { return companies->companyModel().rowCount() == 1; }, 10000));
  clickRow(companies->companyList(), companies->companyModel().index(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  QModelIndex profile;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (profile = rowTitled(staff->staffModel(), name)).isValid(); }, 10000));
  clickRow(staff->staffList(), profile);
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), pin);
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

SettingsScreen* openSettings(test::AppRun& app) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (shell == nullptr) return nullptr;
  shell->state()->select(kSettingsArea);
  QCoreApplication::processEvents();
  return qobject_cast<SettingsScreen*>(shell->page());
}

QString notice(test::AppRun& app) {
  const ui::Notice* current = ui::Notices::of(app.nav())->current();
  return current != nullptr ? current->message : QString();
}

TEST(StaffJourney, TheOwnerAddsAManagerWhoLogsInWithTheNewPinAndCannotManageTheTeam) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
  test::routedLogin(app.nav())->signupButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
  SignupScreen* signup = shown<SignupScreen>(app.nav());
  type(signup->emailField(), kOwnerEmail);
  type(signup->passwordField(), kPassword);
  type(signup->confirmField(), kPassword);
  QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
  companies->newCompanyButton()->click();
  CreateCompanyDialog* create = companies->createDialog();
  ASSERT_NE(create, nullptr);
  type(create->companyNameField(), QStringLiteral("Harbour Supplies"));
  QTest::keyClick(create->companyNameField()->editor(), Qt::Key_Return);
  type(create->fullNameField(), QStringLiteral("Corin Halvey"));
  QTest::keyClick(create->fullNameField()->editor(), Qt::Key_Return);
  type(create->pinField(), QStringLiteral("2468"));
  type(create->confirmPinField(), QStringLiteral("2468"));
  create->mainButton()->click();
  ASSERT_NO_FATAL_FAILURE(logInAs(app, QStringLiteral("Corin Halvey"), QStringLiteral("2468")));

  // The owner's settings lead to the team.
  SettingsScreen* settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->companyRow()->subtitle(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(settings->staffRow()->subtitle(), QStringLiteral("Corin Halvey"));
  ASSERT_FALSE(settings->teamSection()->isHidden());
  settings->manageTeamRow()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffManagementScreen>(app.nav()) != nullptr; }, 5000));
  StaffManagementScreen* team = shown<StaffManagementScreen>(app.nav());
  ASSERT_EQ(team->model().rowCount(), 1);
  ASSERT_NE(team->addButton(), nullptr);

  // The new manager, typed in; Enter in the last field adds.
  team->addButton()->click();
  AddStaffDialog* dialog = team->dialog();
  ASSERT_NE(dialog, nullptr);
  type(dialog->adminPinField(), QStringLiteral("2468"));
  type(dialog->nameField(), QStringLiteral("Dee Manager"));
  dialog->roleField()->setFocus();
  QTest::keyClick(dialog->roleField(), Qt::Key_Down);
  EXPECT_EQ(dialog->roleField()->currentText(), QStringLiteral("Manager"));
  type(dialog->pinField(), QStringLiteral("1357"));
  ui::Notices::of(app.nav())->clear();
  QTest::keyClick(dialog->pinField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return team->model().rowCount() == 2; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return team->dialog() == nullptr; }, 5000));
  EXPECT_EQ(notice(app), QStringLiteral("Staff member added!"));
  const QModelIndex added = rowTitled(team->model(), QStringLiteral("Dee Manager"));
  ASSERT_TRUE(added.isValid());
  EXPECT_EQ(added.data(ui::card_role::subtitle).toString(), QStringLiteral("Role: Manager"));
  // Every card but the owner's own has its delete button.
  EXPECT_TRUE(team->model().index(0, 0).data(ui::card_role::actions).toList().isEmpty());
  EXPECT_EQ(added.data(ui::card_role::actions).toList().size(), 1);

  team->titleBar()->backButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 5000));

  // Out and in again, as the manager.
  test::chooseInMenu(shown<MainShell>(app.nav())->avatar(), QStringLiteral("logout"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 10000));
  LoginScreen* login = test::routedLogin(app.nav());
  type(login->emailField(), kOwnerEmail);
  type(login->passwordField(), kPassword);
  QTest::keyClick(login->passwordField()->editor(), Qt::Key_Return);
  ASSERT_NO_FATAL_FAILURE(logInAs(app, QStringLiteral("Dee Manager"), QStringLiteral("1357")));

  settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->staffRow()->subtitle(), QStringLiteral("Dee Manager"));
  EXPECT_TRUE(settings->teamSection()->isHidden());
}

}  // namespace
}  // namespace venquil
