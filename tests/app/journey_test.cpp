// Whole journeys through the real window, offscreen, on a temporary embedded
// engine: from the sign-up or the guest entry to the main shell, across a
// restart of the application object; and the ledger: accounts made in the
// chart, an entry posted, listed, edited and deleted, a used account kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "support/async.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

// Used at sign-up and again at the login after the restart; both must name the same account, or
// the company made in the first run would not be found.
const QString kAddress = QStringLiteral("owner@example.com");
const QString kPassword = QStringLiteral("secret12");

int companyCount(CompanySelectionScreen* screen) { return screen->companyModel().rowCount(); }

QString companyTitle(CompanySelectionScreen* screen, int row) {
  return screen->companyModel().index(row).data(ui::card_role::title).toString();
}

void clickCompany(CompanySelectionScreen* screen, int row) {
  ui::CardListView* list = screen->companyList();
  // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
  // the list widget around it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->companyModel().index(row)).center());
}

// Waits for the company list to settle and creates a company with its first
// profile through the dialog, as a user types it.
void createCompany(CompanySelectionScreen* screen, const QString& company, const QString& name, const QString& pin) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 10000));
  // Counted only after loading has ended; a count taken earlier could miss companies and make the
  // check for one more wrong.
  const int before = companyCount(screen);
  screen->newCompanyButton()->click();
  CreateCompanyDialog* dialog = screen->createDialog();
  ASSERT_NE(dialog, nullptr);
  // The typing below begins with the company's name, which is step 0. The helper therefore suits
  // only an account that has no company yet.
  ASSERT_EQ(dialog->state()->step(), 0) << "no authorisation without companies";
  type(dialog->companyNameField(), company);
  // Enter takes the dialog to its next step, so each field is filled in the order the steps come;
  // the last step is sent with the main button.
  QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
  type(dialog->fullNameField(), name);
  QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Return);
  type(dialog->pinField(), pin);
  type(dialog->confirmPinField(), pin);
  // Becomes null when the dialog is deleted, so the wait can ask whether it is gone without
  // touching a dead object.
  QPointer<CreateCompanyDialog> open(dialog);
  dialog->mainButton()->click();
  // The new row alone is not enough: the company is listed while its first profile is still being
  // made, and only the closed dialog marks the end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() && companyCount(screen) == before + 1; }, 10000));
  const ui::Notice* notice = ui::Notices::of(screen)->current();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->message, QStringLiteral("\u2705 \"") + company + QStringLiteral("\" created! You can now log in."));
}

// From the company list through the staff login into the shell.
void logIn(test::AppRun& app, CompanySelectionScreen* screen, const QString& pin) {
  ASSERT_GT(companyCount(screen), 0);
  // The first row is taken without looking at its name, which is enough as each journey here makes
  // a single company.
  clickCompany(screen, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  // Just the profile made along with the company is expected, and its maker holds the owner role.
  ASSERT_EQ(staff->staffModel().rowCount(), 1);
  EXPECT_EQ(staff->staffModel().index(0).data(ui::card_role::subtitle).toString(), QStringLiteral("Role: owner"));
  ui::CardListView* profiles = staff->staffList();
  QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                    profiles->visualRect(staff->staffModel().index(0)).center());
  // Checked without a wait: the click itself must open the PIN dialog.
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), pin);
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
  // Nothing to go back to.
  EXPECT_EQ(app.nav()->depth(), 1);
}

// The first run makes account, company and profile; the second relies on what was saved, logs out
// and comes in again by hand. The driver lives through both, so restart() finds the same data.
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
    // An ASSERT that fails inside a helper returns from the helper alone. The wrapper ends the
    // test as well, before later steps use screens that never came.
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
    // The initials come from the first letters of the name's first two words: Corin Halvey gives
    // CH. They also show that the staff member, not just the company, was restored.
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
    // The company still belongs to the account after the log-out; only the saved session was
    // dropped.
    ASSERT_EQ(companyCount(companies), 1);
    EXPECT_EQ(companyTitle(companies, 0), QStringLiteral("Harbour Supplies"));
    // The PIN typed in the first run must still open the profile, so it was stored with it.
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("2468")));
  }
}

TEST(Journey, TheGuestFindsTheirCompanyAfterARestart) {
  test::WindowDriver driver;
  // ASSERT macros need a function that returns nothing, so this lambda reports a screen that did
  // not come by returning null, and the callers assert on that.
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
    // A guest has to enter by the button again after the restart, but what the guest made must
    // still be there.
    CompanySelectionScreen* companies = enterAsGuest(app);
    ASSERT_NE(companies, nullptr);
    // An empty list that is still loading looks like a lost company, so the count waits for the
    // loading to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
    ASSERT_EQ(companyCount(companies), 1);
    EXPECT_EQ(companyTitle(companies, 0), QStringLiteral("Demo Traders"));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, QStringLiteral("1111")));
  }
}

// ---- the ledger ----

const QString kLedgerOwner = QStringLiteral("ledger@example.com");
const QString kLedgerPin = QStringLiteral("1357");

template <typename T>
T* top(test::AppRun& app) {
  // Gives null while another kind of screen is on top, so a wait can simply repeat the call until
  // the wanted one arrives.
  return qobject_cast<T*>(app.nav()->top());
}

ChartOfAccountsScreen* chartOf(test::AppRun& app) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (!shell) return nullptr;
  // Area 3 is the chart. The events are not run here, so the page must be in place when select()
  // returns; a page of another type gives null.
  shell->state()->select(3);
  return qobject_cast<ChartOfAccountsScreen*>(shell->page());
}

// Notices queue behind each other: a step that checks its own clears those before it.
void clearNotices(test::AppRun& app) { ui::Notices::of(app.nav())->clear(); }

QString lastNotice(test::AppRun& app) {
  const ui::Notice* notice = ui::Notices::of(app.nav())->current();
  // An empty text means that no notice is shown, which lets the waits compare texts without a null
  // check.
  return notice ? notice->message : QString();
}

// Chooses the menu item with `label`, as a click on it.
void choose(ui::PopupMenu* menu, const QString& label) {
  ASSERT_NE(menu, nullptr);
  const auto& entries = menu->entries();
  for (int i = 0; i < entries.size(); ++i) {
    // Entries are matched by the text the user sees and chosen by position; the first match wins.
    // A label that is not there marks the test as failed without stopping it.
    if (entries.at(i).text == label) {
      menu->choose(i);
      return;
    }
  }
  ADD_FAILURE() << "no menu item " << label.toStdString();
}

// Presses the button with `label` of the dialog shown now.
void answerDialog(const QString& label) {
  ui::Dialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          // A dialog can be a child of a window or a top-level widget itself, so both are
          // searched. Hidden ones are passed over, and the last visible one found is answered.
          for (auto* d : w->findChildren<ui::Dialog*>()) {
            if (d->isVisible()) dialog = d;
          }
          if (auto* d = qobject_cast<ui::Dialog*>(w); d && d->isVisible()) dialog = d;
        }
        return dialog != nullptr;
      },
      5000));
  for (auto* button : dialog->findChildren<ui::Button*>()) {
    if (button->text() == label) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << label.toStdString();
}

void addAccount(ChartOfAccountsScreen* chart, const QString& name, const QString& code, AccountType type) {
  // The rows include headings, so the wait below asks for growth and not for exactly one more:
  // Cash brings its heading along and takes the chart from 0 rows to 2.
  const int before = chart->model()->size();
  chart->addButton()->click();
  QPointer<AccountDialog> dialog = chart->dialog();
  ASSERT_NE(dialog, nullptr);
  // Written with its namespace because the parameter `type` hides the helper of that name here.
  test::type(dialog->nameField(), name);
  test::type(dialog->codeField(), code);
  // Has to come before the Enter below, which saves the account with whatever type is set by then.
  dialog->state()->setType(type);
  QTest::keyClick(dialog->codeField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() && chart->model()->size() > before; }, 10000));
}

// The first run builds two accounts and an entry, tries to delete a used account and edits the
// entry; the second finds it all loaded again and deletes the entry. Account deletion and entry
// deletion are both covered because they differ: one is refused, the other asks first.
TEST(LedgerJourney, AccountsAndAnEntryGoThroughTheChartAndTheJournalAndSurviveARestart) {
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
    test::routedLogin(app.nav())->signupButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
    SignupScreen* signup = shown<SignupScreen>(app.nav());
    type(signup->emailField(), kLedgerOwner);
    type(signup->passwordField(), kPassword);
    type(signup->confirmField(), kPassword);
    QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
    CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
    ASSERT_NO_FATAL_FAILURE(
        createCompany(companies, QStringLiteral("Harbour Supplies"), QStringLiteral("Corin Halvey"), kLedgerPin));
    ASSERT_NO_FATAL_FAILURE(logIn(app, companies, kLedgerPin));

    ChartOfAccountsScreen* chart = chartOf(app);
    ASSERT_NE(chart, nullptr);
    // The buttons are pressed by position below, 0 for the journal and 1 for a new entry, so a
    // changed number of them should stop the test here.
    ASSERT_EQ(chart->titleButtons().size(), 3);
    ASSERT_NO_FATAL_FAILURE(addAccount(chart, QStringLiteral("Cash"), QStringLiteral("1000"), AccountType::asset));
    ASSERT_NO_FATAL_FAILURE(addAccount(chart, QStringLiteral("Sales"), QStringLiteral("4000"), AccountType::revenue));
    ASSERT_EQ(chart->model()->size(), 4);  // two headings, two accounts

    // A balanced entry from the chart's quill button.
    chart->titleButtons().at(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<AddJournalEntryScreen>(app) != nullptr; }, 5000));
    AddJournalEntryScreen* editor = top<AddJournalEntryScreen>(app);
    type(editor->descriptionField(), QStringLiteral("Opening sale"));
    editor->state()->chooseAccount(0, 0);
    editor->state()->chooseAccount(1, 1);
    type(editor->debitField(0), QStringLiteral("100.00"));
    // With 100.00 debited and nothing credited the difference is 100.00, and an entry out of
    // balance cannot be posted.
    EXPECT_FALSE(editor->postButton()->isEnabled());
    EXPECT_EQ(editor->statusTexts(), QStringList{QStringLiteral("Out of Balance: $100.00")});
    // Typed without decimals on purpose: the sides are compared as amounts, so 100 balances
    // 100.00.
    type(editor->creditField(1), QStringLiteral("100"));
    EXPECT_EQ(editor->statusTexts(), QStringList{QStringLiteral("Balanced")});
    ASSERT_TRUE(editor->postButton()->isEnabled());
    // Cleared before the click and not after it, or the notice the click brings could be wiped as
    // well.
    clearNotices(app);
    editor->postButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    EXPECT_EQ(lastNotice(app), QStringLiteral("Journal Entry Posted!"));

    // Cash is used by the entry: refused at once, without asking first.
    chart = chartOf(app);
    clearNotices(app);
    // Row 0 is the heading above the assets, so Cash is row 1; the rows run heading, Cash,
    // heading, Sales.
    ui::PopupMenu* menu = chart->openMenu(1, QPoint(100, 100));
    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Delete")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lastNotice(app) == u"Cannot delete account. This account has active journal entries."; }, 5000));
    // The refusal has already been shown, so a question asked on the way would be visible by now,
    // in a window or on its own.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      for (const auto* d : w->findChildren<ui::Dialog*>())
        EXPECT_FALSE(d->isVisible()) << "no question was asked";
    }
    EXPECT_EQ(chart->model()->size(), 4);

    // The journal lists it; an edit changes its description.
    chart->titleButtons().at(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<JournalEntriesScreen>(app) != nullptr; }, 5000));
    JournalEntriesScreen* journal = top<JournalEntriesScreen>(app);
    ASSERT_EQ(journal->model()->rowCount(), 1);
    EXPECT_EQ(journal->model()->index(0, 0).data(ui::card_role::title).toString(), QStringLiteral("Opening sale"));
    ASSERT_NO_FATAL_FAILURE(choose(journal->openMenu(0, QPoint(100, 100)), QStringLiteral("Edit")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<AddJournalEntryScreen>(app) != nullptr; }, 5000));
    editor = top<AddJournalEntryScreen>(app);
    // The editor fills the field from the stored number, so the typed 100.00 comes back as 100.0.
    EXPECT_EQ(editor->debitField(0)->text(), QStringLiteral("100.0"));
    editor->descriptionField()->editor()->setFocus();
    // End puts the cursor behind the existing text, so the typing adds to it and gives "Opening
    // sale, corrected".
    QTest::keyClick(editor->descriptionField()->editor(), Qt::Key_End);
    type(editor->descriptionField(), QStringLiteral(", corrected"));
    clearNotices(app);
    editor->postButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The same journal screen must come back on top with its row updated in place. The
          // pointer is compared first, so the row is read only once the editor has closed.
          return top<JournalEntriesScreen>(app) == journal &&
                 journal->model()->index(0, 0).data(ui::card_role::title).toString() == u"Opening sale, corrected";
        },
        10000));
    EXPECT_EQ(lastNotice(app), QStringLiteral("Journal Entry Updated!"));
  }
  {
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    // The company's records load behind the shell.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Entries and accounts are both awaited, since the shell shows before they are loaded
          // and the chart's rows are counted next.
          return app.backend.store().allJournalEntries().size() == 1 && app.backend.store().allAccounts().size() == 2;
        },
        10000));
    ChartOfAccountsScreen* chart = chartOf(app);
    ASSERT_NE(chart, nullptr);
    // Two accounts of different types under two headings give the same 4 rows as before the
    // restart.
    EXPECT_EQ(chart->model()->size(), 4);
    chart->titleButtons().at(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<JournalEntriesScreen>(app) != nullptr; }, 5000));
    JournalEntriesScreen* journal = top<JournalEntriesScreen>(app);
    ASSERT_EQ(journal->model()->rowCount(), 1);
    EXPECT_EQ(journal->model()->index(0, 0).data(ui::card_role::title).toString(),
              QStringLiteral("Opening sale, corrected"));

    ASSERT_NO_FATAL_FAILURE(choose(journal->openMenu(0, QPoint(100, 100)), QStringLiteral("Delete")));
    // Unlike the used account, an entry is deleted only after a question; the menu item and the
    // dialog's button carry the same label.
    ASSERT_NO_FATAL_FAILURE(answerDialog(QStringLiteral("Delete")));
    // The card goes with the store's notice, the page's own notice once the write is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->showsEmptyText() && !lastNotice(app).isEmpty(); }, 5000));
    EXPECT_EQ(lastNotice(app), QStringLiteral("Journal Entry deleted."));
    // The store is asked too, so the entry is gone from the data and not just from the list.
    EXPECT_TRUE(app.backend.store().allJournalEntries().isEmpty());
  }
}

}  // namespace
}  // namespace venquil
