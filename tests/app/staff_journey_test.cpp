// Staff management and the backup file through the real window, offscreen,
// on a temporary embedded engine: the owner adds a manager from the settings
// page, logs out and back in, and the manager logs in with the new PIN and
// finds no way to manage the team nor to back up; the owner exports a
// backup, changes a client, imports the file after its question, opens the
// company again from the company selection and finds the client as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_shell.h"
#include "journey_steps.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/records/clients_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::notice;
using test::shown;
using test::type;

// Runs two independent journeys, each with its own driver and so its own window and data. The
// first registers an account by hand and compares what an owner and a manager may do on the same
// pages; the second changes data between an export and an import and checks which state wins. Both
// move through the same helpers: a login screen leads to the company list, that to the staff list,
// and the PIN to the shell, whose areas are picked by index. The helpers wait for each page before
// touching it, and their fatal checks end only the helper, so calls are wrapped in
// ASSERT_NO_FATAL_FAILURE.
constexpr int kClientsArea = 1;
// Area numbers are positions in the shell's own list of areas; if that order changes,
// openSettings() gets a page of another type and returns null.
constexpr int kSettingsArea = 4;
// Only the first journey registers this address; the second leaves its account to
// openNewCompany().
const QString kOwnerEmail = QStringLiteral("team@example.com");
const QString kPassword = QStringLiteral("secret12");

// The click goes to the viewport because visualRect() is in its coordinates. `index` must be valid
// and belong to the list's own model, or there is no card to hit.
void clickRow(ui::CardListView* list, const QModelIndex& index) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// The row of `model` whose card shows `title`, or an invalid index.
QModelIndex rowTitled(const QAbstractItemModel& model, const QString& title) {
  // The match is exact and the first one wins. The index returned is good only until the model
  // next changes, so callers use it right away.
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row, 0);
    if (index.data(ui::card_role::title).toString() == title) return index;
  }
  return {};
}

// From the login screen: signs in with the password of every journey here.
void signIn(test::AppRun& app, const QString& email) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 10000)) << "no login screen";
  LoginScreen* login = test::routedLogin(app.nav());
  type(login->emailField(), email);
  type(login->passwordField(), kPassword);
  // Returns without waiting for the result; the first wait in logInAs() covers the time the
  // sign-in takes.
  QTest::keyClick(login->passwordField()->editor(), Qt::Key_Return);
}

// Looks through all descendants for the exact text and gives null when none has it.
ui::Button* buttonIn(QWidget* parent, const QString& text) {
  for (ui::Button* button : parent->findChildren<ui::Button*>())
    if (button->text() == text) return button;
  return nullptr;
}

// From the company list: opens the only company and logs in as `name`.
void logInAs(test::AppRun& app, const QString& name, const QString& pin) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  // The list fills after the page appears. Requiring one row rather than at least one keeps index
  // 0 unambiguous.
  ASSERT_TRUE(QTest::qWaitFor([&] { return companies->companyModel().rowCount() == 1; }, 10000));
  clickRow(companies->companyList(), companies->companyModel().index(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  QModelIndex profile;
  // The condition stores the index as it tests it, so the loop ends with `profile` set to the row
  // found. An empty or half-loaded staff list gives an invalid index and another try.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (profile = rowTitled(staff->staffModel(), name)).isValid(); }, 10000));
  clickRow(staff->staffList(), profile);
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), pin);
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

// Gives null when the shell isn't on show or the selected page is of another type. Callers fetch
// the page again after every login, since a page from an earlier session must not be used.
SettingsScreen* openSettings(test::AppRun& app) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (shell == nullptr) return nullptr;
  shell->state()->select(kSettingsArea);
  // The selection takes effect through the event loop, so pending events are handled before the
  // page is read.
  QCoreApplication::processEvents();
  return qobject_cast<SettingsScreen*>(shell->page());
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
  // The button for a new company is pressed only once the first, empty load has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
  companies->newCompanyButton()->click();
  CreateCompanyDialog* create = companies->createDialog();
  ASSERT_NE(create, nullptr);
  type(create->companyNameField(), QStringLiteral("Harbour Supplies"));
  // Enter carries the dialog on from the company name to the full name, and then from there to the
  // PIN, so the fields must be filled in this order.
  QTest::keyClick(create->companyNameField()->editor(), Qt::Key_Return);
  type(create->fullNameField(), QStringLiteral("Corin Halvey"));
  QTest::keyClick(create->fullNameField()->editor(), Qt::Key_Return);
  type(create->pinField(), QStringLiteral("2468"));
  type(create->confirmPinField(), QStringLiteral("2468"));
  create->mainButton()->click();
  // Creating the company also made the owner's profile, but nobody is logged in to it yet; the
  // owner goes through the same lists as any staff member.
  ASSERT_NO_FATAL_FAILURE(logInAs(app, QStringLiteral("Corin Halvey"), QStringLiteral("2468")));

  // The owner's settings lead to the team.
  SettingsScreen* settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->companyRow()->subtitle(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(settings->staffRow()->subtitle(), QStringLiteral("Corin Halvey"));
  // isHidden() reads the section's own flag, whereas isVisible() would also depend on every widget
  // around it.
  ASSERT_FALSE(settings->teamSection()->isHidden());
  settings->manageTeamRow()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffManagementScreen>(app.nav()) != nullptr; }, 5000));
  StaffManagementScreen* team = shown<StaffManagementScreen>(app.nav());
  // The team starts with the owner alone, which gives the later count of 2 its meaning.
  ASSERT_EQ(team->model().rowCount(), 1);
  ASSERT_NE(team->addButton(), nullptr);

  // The new manager, typed in; Enter in the last field adds.
  team->addButton()->click();
  AddStaffDialog* dialog = team->dialog();
  ASSERT_NE(dialog, nullptr);
  // This is the PIN of the owner who is adding, not the one the new member will use; that goes
  // into pinField() below.
  type(dialog->adminPinField(), QStringLiteral("2468"));
  type(dialog->nameField(), QStringLiteral("Dee Manager"));
  dialog->roleField()->setFocus();
  // One step down from the role chosen at first must reach Manager. The check that follows fails
  // here if the order of the roles changes, before a member with another role is made.
  QTest::keyClick(dialog->roleField(), Qt::Key_Down);
  EXPECT_EQ(dialog->roleField()->currentText(), QStringLiteral("Manager"));
  type(dialog->pinField(), QStringLiteral("1357"));
  // Cleared just before the submit, so the notice read after the waits belongs to this addition.
  ui::Notices::of(app.nav())->clear();
  QTest::keyClick(dialog->pinField()->editor(), Qt::Key_Return);
  // The new row and the closing of the dialog are awaited separately, so the test doesn't depend
  // on which comes first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return team->model().rowCount() == 2; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return team->dialog() == nullptr; }, 5000));
  EXPECT_EQ(notice(app), QStringLiteral("Staff member added!"));
  // Found by name, so the test doesn't rely on where the list puts a new member.
  const QModelIndex added = rowTitled(team->model(), QStringLiteral("Dee Manager"));
  ASSERT_TRUE(added.isValid());
  EXPECT_EQ(added.data(ui::card_role::subtitle).toString(), QStringLiteral("Role: Manager"));
  // Every card but the owner's own has its Reset PIN and delete buttons.
  EXPECT_TRUE(team->model().index(0, 0).data(ui::card_role::actions).toList().isEmpty());
  // The owner's card at row 0 offers no actions and the manager's offers two, which shows that the
  // buttons are decided card by card.
  EXPECT_EQ(added.data(ui::card_role::actions).toList().size(), 2);

  team->titleBar()->backButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 5000));

  // Out and in again, as the manager.
  test::chooseInMenu(shown<MainShell>(app.nav())->avatar(), QStringLiteral("logout"));
  // Logging out ends the account's session as well as the profile's, so both the password and a
  // PIN are needed to return.
  ASSERT_NO_FATAL_FAILURE(signIn(app, kOwnerEmail));
  ASSERT_NO_FATAL_FAILURE(logInAs(app, QStringLiteral("Dee Manager"), QStringLiteral("1357")));

  settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->staffRow()->subtitle(), QStringLiteral("Dee Manager"));
  // The same section was shown to the owner above, so the role alone accounts for the difference.
  EXPECT_TRUE(settings->teamSection()->isHidden());
  // Nor a backup of the company, nor a restore over it.
  for (ui::Button* button : {settings->downloadButton(), settings->importButton(), settings->driveBackupButton(),
                             settings->driveRestoreButton()})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  // The buttons stay on the page but are disabled, and this line tells the manager why.
  EXPECT_FALSE(settings->adminsOnlyLine()->isHidden());
}

// A missing page gives a marker text and a list still empty after five seconds gives an empty
// result, so a failed comparison tells the two apart. Use it only where at least one client is
// expected; otherwise it waits out the full time.
QStringList clientNames(test::AppRun& app) {
  ClientsScreen* clients = test::openArea<ClientsScreen>(app, kClientsArea);
  if (clients == nullptr) return {QStringLiteral("<no clients page>")};
  // The page loads the list afresh each time it is shown.
  if (!QTest::qWaitFor([&] { return clients->model().rowCount() > 0; }, 5000)) return {};
  QStringList names;
  for (int row = 0; row < clients->model().rowCount(); ++row)
    names << clients->model().index(row, 0).data(ui::card_role::title).toString();
  return names;
}

TEST(StaffJourney, TheOwnerRestoresABackupFileAndFindsTheClientAsItWasWhenExported) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  // Removed with its contents when the test ends, so the exported file must be used within this
  // test.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString backupPath = folder.filePath(QStringLiteral("harbour-backup.json"));
  ASSERT_NO_FATAL_FAILURE(test::openNewCompany(app));

  ClientsScreen* clients = test::openArea<ClientsScreen>(app, kClientsArea);
  ASSERT_NE(clients, nullptr);
  clients->addButton()->click();
  // The values go into the form's fields in order; the first becomes the title of the client's
  // card.
  ASSERT_NO_FATAL_FAILURE(test::fillAndSave<AddClientScreen>(
      app, {QStringLiteral("Birch Ltd"), QStringLiteral("Cy Dale"), QStringLiteral("cy@birch.test"),
            QStringLiteral("555"), QStringLiteral("1 Road")}));
  // Comparing the whole list shows that there is exactly one client, not just that this one is
  // among them.
  ASSERT_EQ(clientNames(app), QStringList{QStringLiteral("Birch Ltd")}) << "client added";

  // Export, the save dialog answered with a file in a temporary folder.
  SettingsScreen* settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  test::clearNotices(app);
  settings->downloadButton()->click();
  ASSERT_NO_FATAL_FAILURE(test::answerFileDialog(backupPath));
  // Any notice ends the wait, so a failed export shows its own text in the comparison below
  // instead of a bare timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notice(app).isEmpty(); }, 10000)) << "export gave no notice";
  EXPECT_EQ(notice(app), QStringLiteral("\u2705 Backup process complete!"));
  QFile exported(backupPath);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << "no backup file written";
  // Strips the layout before comparing: simplified() turns line breaks and indents into single
  // spaces and replace() drops those, so an opening brace, a new line and an indented "version"
  // key become {"version". The check then holds for indented and compact JSON alike, as long as
  // that key comes first.
  const QByteArray head = exported.read(64).simplified().replace(' ', "");
  EXPECT_TRUE(head.startsWith(R"({"version")")) << head.toStdString();
  exported.close();

  // The client changes after the export.
  clients = test::openArea<ClientsScreen>(app, kClientsArea);
  ASSERT_NE(clients, nullptr);
  // The row menu needs row 0 to exist, and the page loads its rows anew when it is opened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return clients->model().rowCount() == 1; }, 5000));
  test::chooseInRowMenu(clients, 0, QStringLiteral("Edit"));
  // With one value given, only the first field changes; it is the same record under a new name,
  // which the import must later recognise by its id.
  ASSERT_NO_FATAL_FAILURE(test::fillAndSave<AddClientScreen>(app, {QStringLiteral("Birch & Sons")}));
  ASSERT_EQ(clientNames(app), QStringList{QStringLiteral("Birch & Sons")}) << "client renamed";

  // Import: the open dialog answered with the same file and the question
  // with "Restore"; after the pause the window opens the company selection,
  // since nothing is current, and the restored company opens from there.
  settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  // A QPointer becomes null when its object is destroyed, so it can tell later whether the old
  // shell is really gone or merely covered by another page.
  const QPointer<MainShell> before = shown<MainShell>(app.nav());
  test::clearNotices(app);
  settings->importButton()->click();
  ASSERT_NO_FATAL_FAILURE(test::answerFileDialog(backupPath));
  ui::Dialog* question = nullptr;
  // The dialog is looked up in the window because the file has to be read before the question can
  // appear. Testing isVisible() passes over a dialog that exists but isn't on show.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        question = app.window.findChild<ui::Dialog*>();
        return question != nullptr && question->isVisible();
      },
      10000))
      << "no question before the restore";
  EXPECT_EQ(question->title(), QStringLiteral("Restore Backup"));
  // The wording may be spread over several labels, so all texts are joined and searched as one.
  QStringList texts;
  for (ui::Label* label : question->findChildren<ui::Label*>())
    texts << label->text();
  const QString asked = texts.join(u'\n');
  EXPECT_TRUE(
      asked.contains(QStringLiteral("Records in the backup replace the ones with the same ids; records made "
                                    "since stay.")))
      << asked.toStdString();
  // The counts describe the file, and follow from this journey: one company with its owner, and
  // one client added before the export. Nothing was invoiced or put in the catalog, hence the
  // zeros.
  EXPECT_TRUE(
      asked.contains(QStringLiteral("Holds: 1 company (Harbour Supplies), 1 staff member, 0 invoices, "
                                    "1 client, 0 catalog items,")))
      << asked.toStdString();
  ui::Button* restore = buttonIn(question, QStringLiteral("Restore"));
  ASSERT_NE(restore, nullptr);
  restore->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notice(app).isEmpty(); }, 10000)) << "import gave no notice";
  // Only the start is compared, as further counts may follow the staff members.
  EXPECT_TRUE(notice(app).startsWith(
      QStringLiteral("\u2705 Backup imported! Restarting...\nRestored: 1 company (Harbour Supplies), 1 staff member")))
      << notice(app).toStdString();
  // Both conditions are needed: the old shell must be destroyed, and the company list must be on
  // show in its place.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return before.isNull() && shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 5000))
      << "no company selection after the import";
  // The owner's profile and PIN work after the restore just as they did before it.
  ASSERT_NO_FATAL_FAILURE(logInAs(app, QStringLiteral("Corin Halvey"), QStringLiteral("2468")));
  settings = openSettings(app);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->companyRow()->subtitle(), QStringLiteral("Harbour Supplies"));
  EXPECT_EQ(settings->staffRow()->subtitle(), QStringLiteral("Corin Halvey"));
  // The old name is back and is the only one, so the import replaced the renamed record instead of
  // adding a second client beside it.
  EXPECT_EQ(clientNames(app), QStringList{QStringLiteral("Birch Ltd")});
}

}  // namespace
}  // namespace venquil
