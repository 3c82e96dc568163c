// The staff management and settings views' binding to their states: the
// buttons each role gets, the add dialog's role and spinner, the Drive card
// while it works, and the theme rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

#include "core/pin_hash.h"
#include "screens/settings/settings_screen.h"
#include "screens/staff/staff_management_screen.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

const QString kCompanyId = QStringLiteral("c1");

// A Drive whose every call waits until the test lets it go.
class HeldDrive : public DriveBackups {
 public:
  // The timer must already be running when a call arrives, because QCoro does not wait on an
  // inactive one. An hour is far longer than any wait in these tests, so the gate does not open by
  // itself.
  HeldDrive() {
    gate_.setSingleShot(true);
    gate_.start(std::chrono::hours(1));
  }
  // Restarting with 0 fires at the next turn of the event loop, not inside this call, so a test
  // has to spin the loop before it sees the answer. The timer fires once, and calls made after
  // that are no longer held.
  void release() { gate_.start(0); }
  QCoro::Task<DriveOutcome> backupToDrive() override { return answer(); }
  QCoro::Task<DriveOutcome> restoreFromDrive(RestoreQuestion) override { return answer(); }

 private:
  // Backup and restore share the one gate and the one answer, so a restore also ends with the
  // backup's message. The tests here look at the waiting, not at that text.
  QCoro::Task<DriveOutcome> answer() {
    auto wait = qCoro(&gate_).waitForTimeout();
    co_await std::move(wait);
    const DriveOutcome outcome{.kind = DriveOutcome::Kind::done,
                               .message = QStringLiteral("\u2705 Backup updated on Google Drive!")};
    co_return outcome;
  }
  QTimer gate_;
};

// Stands in for the file backups and answers at once: a download reports false and an import is
// declined, so neither touches the store.
class IdleBackups : public BackupFiles {
 public:
  QCoro::Task<bool> downloadBackup() override { co_return false; }
  QCoro::Task<RestoreOutcome> importBackup(QByteArray, RestoreQuestion) override {
    co_return RestoreOutcome{.kind = RestoreOutcome::Kind::declined};
  }
};

// Both dialogs answer with no path, as when the user cancels.
class IdleFiles : public FileDialogs {
 public:
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override { co_return std::nullopt; }
};

class TeamViewsTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentCompany(Company({.id = kCompanyId, .name = QStringLiteral("Acme")}));
    // Both are stored in this order, which is also the order of the cards: row 0 is the acting
    // profile and row 1 is Bo.
    for (const Staff& s : {me, other})
      await(store.addStaff(s));
    store.setCurrentStaff(me);
    window.resize(800, 700);
  }
  // The theme notifier is shared by the whole process. Without this the dark mode chosen in the
  // theme test would leak into the tests after it, and that test itself starts by expecting
  // system.
  void TearDown() override { ui::themeNotifier().setMode(ui::ThemeMode::system); }

  // Takes a page made without a parent and hands it to the window, which then owns it. The page is
  // sized by hand as there is no layout, and the window is activated so that the keyboard tests
  // can give focus.
  template <typename Page>
  Page* show(Page* page) {
    page->setParent(&window);
    page->resize(window.size());
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    return page;
  }
  // Changes the role of the current profile alone. The id and the PIN stay the same, so the acting
  // person still matches the card in row 0, and the stored profile remains an owner.
  void actAs(const QString& role) {
    store.setCurrentStaff(Staff({.id = me.id(), .companyId = kCompanyId, .role = role, .pin = me.pin()}));
  }
  static QVariantList actionsOf(const StaffManagementScreen& page, int row) {
    return page.model().index(row, 0).data(ui::card_role::actions).toList();
  }

  // The owner's PIN is in clear, so the first admin check stores it again.
  Staff me{{.id = QStringLiteral("s1"),
            .companyId = kCompanyId,
            .name = QStringLiteral("Ann"),
            .role = QStringLiteral("owner"),
            .pin = QStringLiteral("2468")}};
  Staff other{{.id = QStringLiteral("m1"),
               .companyId = kCompanyId,
               .name = QStringLiteral("Bo"),
               .role = QStringLiteral("Staff"),
               .pin = hashPin(QStringLiteral("1357"), 1000)}};
  test::RecordingContext context;
  IdleFiles files;
  IdleBackups backups;
  HeldDrive drive;
  // Declared last, so it is destroyed first and takes its pages along while the context, the
  // files, the backups and the drive they were given still exist.
  QWidget window;
};

TEST_F(TeamViewsTest, AdministratorsGetTheAddButtonsAndADeleteButtonOnEveryCardButTheirOwn) {
  for (const char* role : {"Admin", "manager"}) {
    SCOPED_TRACE(role);
    actAs(QString::fromUtf8(role));
    const bool admin = QString::fromUtf8(role) == QStringLiteral("Admin");
    auto* page = show(new StaffManagementScreen(context, store));
    EXPECT_EQ(page->titleBar()->title(), QStringLiteral("Staff Management"));
    ASSERT_EQ(page->model().rowCount(), 2);
    EXPECT_EQ(page->model().index(1, 0).data(ui::card_role::subtitle).toString(), QStringLiteral("Role: Staff"));
    // A manager's page lacks both add buttons entirely, so these accessors return null for it.
    EXPECT_EQ(page->addAction() != nullptr, admin);
    EXPECT_EQ(page->addButton() != nullptr, admin);
    // Row 0 is the acting person's own card. It has no actions for either role, so an
    // administrator can neither remove nor reset themselves from here.
    EXPECT_TRUE(actionsOf(*page, 0).isEmpty());
    // Reset PIN, then Remove.
    EXPECT_EQ(actionsOf(*page, 1).size(), admin ? 2 : 0);
    // The page goes before the role changes, so each round looks at a page built for its own role.
    delete page;
  }
  // The delete button removes at once, without a question.
  actAs(QStringLiteral("owner"));
  auto* page = show(new StaffManagementScreen(context, store));
  // The list's signal is emitted directly instead of clicking at a drawn position. Action 1 is
  // Remove, since Reset PIN takes index 0.
  Q_EMIT page->list()->actionClicked(page->model().index(1, 0), 1);
  // The removal finishes in the event loop, so the row count is awaited rather than read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().rowCount() == 1; }, 5000));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Staff member removed.")});
  // Esc leaves the page, from the cards too.
  page->list()->setFocus();
  QTest::keyClick(page->list(), Qt::Key_Escape);
  ASSERT_FALSE(context.navigations.empty());
  EXPECT_EQ(context.navigations.back().kind, Kind::pop);
}

// Reset PIN asks for the administrator's own PIN and sets the member's new
// one without the old; Enter walks the fields and resets from the last.
TEST_F(TeamViewsTest, ResetPinSetsAMembersNewPinOnceTheAdministratorsPinIsRight) {
  auto* page = show(new StaffManagementScreen(context, store));
  // Action 0 on row 1 is Reset PIN for Bo, whose card is the one with actions.
  Q_EMIT page->list()->actionClicked(page->model().index(1, 0), 0);
  ResetPinDialog* dialog = page->resetPinDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), QStringLiteral("Reset PIN"));
  EXPECT_EQ(dialog->state()->member().id(), other.id());

  dialog->adminPinField()->setText(QStringLiteral("1111"));
  dialog->pinField()->setText(QStringLiteral("9753"));
  dialog->resetButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !context.noticeTexts().isEmpty(); }, 10000));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Invalid Admin PIN")});
  // The wrong PIN must leave the dialog open. The code below goes on using the same pointer, so
  // this has to stop the test if the dialog is gone.
  ASSERT_NE(page->resetPinDialog(), nullptr);

  // Only the administrator's PIN is typed anew. The 9753 entered earlier has to survive the
  // refusal, because the second try and the login at the end depend on it.
  dialog->adminPinField()->setText(QStringLiteral("2468"));
  QTest::keyClick(dialog->adminPinField()->editor(), Qt::Key_Return);
  // Return in the first field must move on and not submit. The reset starts from the last field,
  // with the next key.
  EXPECT_TRUE(dialog->pinField()->editor()->hasFocus());
  QTest::keyClick(dialog->pinField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->resetPinDialog() == nullptr; }, 10000));
  EXPECT_EQ(context.noticeTexts(),
            (QStringList{QStringLiteral("Invalid Admin PIN"), QStringLiteral("PIN reset for Bo.")}));
  // The notice alone would not prove a change, so the new PIN is used to log Bo in.
  EXPECT_EQ(await(store.verifyStaffPin(other.id(), QStringLiteral("9753"))), PinLogin::loggedIn);
}

// A restore under way shows how far it is, and Cancel asks it to stop; the
// dialog goes when the restore ends.
TEST_F(TeamViewsTest, ARestoreShowsItsProgressUntilItEndsAndCancelAsksItToStop) {
  auto* page = show(new SettingsScreen(context, store, &files, &backups, &drive));
  page->driveRestoreButton()->click();
  EXPECT_EQ(page->restoreProgressDialog(), nullptr) << "nothing to show before the restore reports";
  // The held drive reports no progress itself, so the test sends the store's signal in its place.
  // The dialog is expected straight afterwards, without a turn of the event loop.
  Q_EMIT store.restoreProgressed(RestoreProgress{RestoreProgress::Step::hashingPins, 412, 1000});
  RestoreProgressDialog* dialog = page->restoreProgressDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->progressLine()->text(), QStringLiteral("Securing PINs: 412 of 1000"));
  // The next step has another wording and its own total, 1212 instead of 1000. The same dialog
  // must show it rather than a second one opening.
  Q_EMIT store.restoreProgressed(RestoreProgress{RestoreProgress::Step::writing, 500, 1212});
  EXPECT_EQ(dialog->progressLine()->text(), QStringLiteral("Writing records: 500 of 1212"));
  // Esc counts as Cancel here, but it only asks the restore to stop. The line then says so, and
  // the disabled button keeps the request from being made twice.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(page->state()->isCancellingRestore());
  EXPECT_EQ(dialog->progressLine()->text(), QStringLiteral("Cancelling..."));
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_EQ(page->restoreProgressDialog(), dialog) << "open until the restore has stopped";
  drive.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->restoreProgressDialog() == nullptr; }, 5000));
  // The request ends with the restore it was meant for, so a later one does not start out as
  // cancelled.
  EXPECT_FALSE(page->state()->isCancellingRestore());
}

TEST_F(TeamViewsTest, TheAddDialogTakesTheRoleFromItsDropDownAndShowsItsSpinnerWhileSaving) {
  auto* page = show(new StaffManagementScreen(context, store));
  page->addButton()->click();
  AddStaffDialog* dialog = page->dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->roleField()->items(), AddStaffState::roles());
  EXPECT_EQ(dialog->roleField()->currentText(), QStringLiteral("Staff"));
  // Two steps down lead from Staff over Manager to Admin. The keys go to the closed drop-down, and
  // the dialog's state has to follow each change.
  QTest::keyClick(dialog->roleField(), Qt::Key_Down);
  QTest::keyClick(dialog->roleField(), Qt::Key_Down);
  EXPECT_EQ(dialog->state()->role(), QStringLiteral("Admin"));
  dialog->adminPinField()->setText(QStringLiteral("2468"));
  dialog->nameField()->setText(QStringLiteral("Cy"));
  dialog->pinField()->setText(QStringLiteral("4321"));
  EXPECT_FALSE(dialog->showsSpinner());
  dialog->addButton()->click();
  // The owner's PIN in clear is stored again in hash form once it matches,
  // then the new PIN is hashed: both off the UI thread, the dialog waiting.
  EXPECT_FALSE(dialog->addButton()->isEnabled());
  // Accepts a dialog that has already closed, since a fast save could finish between two polls.
  // The order matters: once the page has no dialog, the pointer may dangle, so showsSpinner() must
  // not be called on it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->dialog() == nullptr || dialog->showsSpinner(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->dialog() == nullptr; }, 10000));
  // The page hears of the new member from the store at the next turn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().rowCount() == 3; }, 10000));
  // New members are listed last, so the added one is in row 2 after Ann and Bo.
  EXPECT_EQ(page->model().index(2, 0).data(ui::card_role::subtitle).toString(), QStringLiteral("Role: Admin"));
}

TEST_F(TeamViewsTest, TheDriveCardWaitsWhileDriveWorksAndTheFileButtonsDoNot) {
  auto* page = show(new SettingsScreen(context, store, &files, &backups, &drive));
  EXPECT_TRUE(page->driveSpinner()->isHidden());
  page->driveRestoreButton()->click();
  // The click runs the work up to the held gate before it returns, so the busy look can be checked
  // without turning the event loop.
  EXPECT_FALSE(page->driveSpinner()->isHidden());
  EXPECT_FALSE(page->driveBackupButton()->isEnabled());
  EXPECT_FALSE(page->driveRestoreButton()->isEnabled());
  // The file buttons do not depend on Drive and have to stay usable while it works.
  EXPECT_TRUE(page->downloadButton()->isEnabled());
  EXPECT_TRUE(page->importButton()->isEnabled());
  drive.release();
  // release() only lets the answer through at a later turn of the loop, so the end of the work is
  // awaited before the card is checked again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state()->isBusy(); }, 5000));
  EXPECT_TRUE(page->driveSpinner()->isHidden());
  EXPECT_TRUE(page->driveBackupButton()->isEnabled());
  EXPECT_TRUE(page->driveRestoreButton()->isEnabled());
}

TEST_F(TeamViewsTest, BackupsAreForOwnersAndAdministratorsAndEveryoneElseIsToldWhoToAsk) {
  const struct {
    const char* role;
    bool allowed;
  } cases[] = {{"owner", true}, {"Admin", true}, {"manager", false}, {"Staff", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    actAs(QString::fromUtf8(c.role));
    auto* page = show(new SettingsScreen(context, store, &files, &backups, &drive));
    for (ui::Button* button :
         {page->downloadButton(), page->importButton(), page->driveBackupButton(), page->driveRestoreButton()}) {
      // Those who may not back up still see the buttons, but disabled, together with the line that
      // tells them whom to ask. The text of that line is set for each role, and just its
      // visibility changes.
      EXPECT_EQ(button->isEnabled(), c.allowed) << button->text().toStdString();
    }
    EXPECT_EQ(page->adminsOnlyLine()->isHidden(), c.allowed);
    EXPECT_EQ(page->adminsOnlyLine()->text(), QStringLiteral("Ask an administrator to back up or restore."));
    delete page;
  }
}

TEST_F(TeamViewsTest, TheThemeRowsMoveTheCheckMarkAndEachRoleSeesItsSections) {
  auto* page = show(new SettingsScreen(context, store, &files, &backups, &drive));
  const ui::ThemeMode modes[] = {ui::ThemeMode::dark, ui::ThemeMode::light, ui::ThemeMode::system};
  // Collects each mode that has a check mark. Comparing the result with a list of one shows that
  // the old mark was removed as well as the new one set.
  const auto checked = [&] {
    QList<ui::ThemeMode> out;
    for (ui::ThemeMode mode : modes) {
      if (page->isChecked(mode)) out << mode;
    }
    return out;
  };
  EXPECT_EQ(checked(), QList<ui::ThemeMode>{ui::ThemeMode::system});
  ASSERT_EQ(page->themeRows().size(), 3);
  // The first row is the dark theme. Its click has to reach the shared notifier as well as the
  // page's own check marks.
  page->themeRows()[0]->click();
  EXPECT_EQ(ui::themeNotifier().mode(), ui::ThemeMode::dark);
  EXPECT_EQ(checked(), QList<ui::ThemeMode>{ui::ThemeMode::dark});
  EXPECT_FALSE(page->teamSection()->isHidden());
  page->manageTeamRow()->click();
  ASSERT_EQ(context.navigations.size(), 1u);
  // The route is a variant, so the test asks which alternative it holds instead of comparing
  // names.
  EXPECT_TRUE(std::holds_alternative<routes::StaffManagement>(context.navigations[0].route));

  actAs(QStringLiteral("manager"));
  // The three null pointers are the file dialogs, the file backups and the drive, so the page must
  // cope without any of them.
  auto* member = show(new SettingsScreen(context, store, nullptr, nullptr, nullptr));
  EXPECT_TRUE(member->teamSection()->isHidden());
  // The line sends people to an administrator, which would be no help when the services themselves
  // are absent. It stays hidden even though a manager would otherwise see it.
  EXPECT_TRUE(member->adminsOnlyLine()->isHidden()) << "nobody could back up in this build";
  // A build without the backup services offers none of their buttons.
  for (ui::Button* button :
       {member->downloadButton(), member->importButton(), member->driveBackupButton(), member->driveRestoreButton()}) {
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  }
}

}  // namespace
}  // namespace venquil
