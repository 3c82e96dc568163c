// The ledger through the real window on the embedded engine: accounts made
// in the chart, an entry posted, listed, edited and deleted, a used account
// kept, and all of it found again after a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "screens/company/company_selection_screen.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "support/async.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

// Used for the sign-in and again as the address given to createCompany, so the company is made
// under the same address that signed in.
const QString kAddress = QStringLiteral("owner@example.com");

// Gives null while a screen of another type is on top, so the same call serves as the condition of
// a wait and afterwards to fetch the screen.
template <typename T>
T* top(test::AppRun& app) {
  return qobject_cast<T*>(app.nav()->top());
}

// Index 3 is the ledger area. The page is read straight after select(), with no wait between. The
// result is null when the shell is not shown or its page is another type, so a caller checks it
// before use.
ChartOfAccountsScreen* chartOf(test::AppRun& app) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (!shell) return nullptr;
  shell->state()->select(3);
  return qobject_cast<ChartOfAccountsScreen*>(shell->page());
}

// No current notice gives an empty string, so a comparison inside a wait simply stays false until
// the notice arrives.
QString lastNotice(test::AppRun& app) {
  const ui::Notice* notice = ui::Notices::of(app.nav())->current();
  return notice ? notice->message : QString();
}

// Chooses the menu item with `label`, as a click on it.
void choose(ui::PopupMenu* menu, const QString& label) {
  // A fatal assertion leaves just this helper, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE: that stops the test as well.
  ASSERT_NE(menu, nullptr);
  const auto& entries = menu->entries();
  for (int i = 0; i < entries.size(); ++i) {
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
  // The dialog may open some turns of the event loop after the click that asked for it, so the
  // search is repeated until a visible one turns up.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          for (auto* d : w->findChildren<ui::Dialog*>()) {
            if (d->isVisible()) dialog = d;
          }
          // findChildren() leaves out the widget it is called on, so a dialog that is itself a
          // top-level window needs this separate look.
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

// Adds one account through the chart's dialog and returns once the dialog is gone and the chart
// has grown. Growth is tested with "more than before" because the first account of a type brings
// its heading along: Cash and Sales, of two types, end as four rows.
void addAccount(ChartOfAccountsScreen* chart, const QString& name, const QString& code, AccountType type) {
  const int before = chart->model()->size();
  chart->addButton()->click();
  // A QPointer turns null when the dialog is destroyed, so the wait below can test for its end
  // without touching a deleted object.
  QPointer<AccountDialog> dialog = chart->dialog();
  ASSERT_NE(dialog, nullptr);
  // Qualified because the parameter `type` hides the helper of the same name.
  test::type(dialog->nameField(), name);
  test::type(dialog->codeField(), code);
  dialog->state()->setType(type);
  // Return in the code field submits the dialog; no button is pressed.
  QTest::keyClick(dialog->codeField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull() && chart->model()->size() > before; }, 10000));
}

TEST(LedgerJourney, AccountsAndAnEntryGoThroughTheChartAndTheJournalAndSurviveARestart) {
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
    MockDbService& store = app.backend.store();
    // Creating the user also signs them in, and the window answers by moving from the login to the
    // company selection, which the next line waits for.
    test::await(app.backend.signIn().createUserWithEmailAndPassword(kAddress, QStringLiteral("secret12")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
    const Company company = test::await(store.createCompany(QStringLiteral("Harbour Supplies"), kAddress));
    const Staff owner = test::await(store.addStaff(Staff({.id = QStringLiteral("s1"),
                                                          .companyId = company.id(),
                                                          .name = QStringLiteral("Corin Halvey"),
                                                          .role = QStringLiteral("owner"),
                                                          .pin = QStringLiteral("2468")})));
    store.setCurrentCompany(company);
    store.setCurrentStaff(owner);
    // Saved after the company and the staff member are set, since the second block relies on this
    // session to start in the shell without a login.
    test::await(store.saveSession());
    (void)app.window.context().replaceAll(routes::MainShell{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));

    ChartOfAccountsScreen* chart = chartOf(app);
    ASSERT_NE(chart, nullptr);
    // Guards the positions used below: button 0 opens the journal, button 1 a new entry.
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
    // With 100.00 debited and nothing credited the difference is 100.00, and posting stays
    // disabled until it is zero.
    EXPECT_FALSE(editor->postButton()->isEnabled());
    EXPECT_EQ(editor->statusTexts(), QStringList{QStringLiteral("Out of Balance: $100.00")});
    // Typed without decimals on purpose to differ from the debit's "100.00": the sides balance by
    // amount, not by text.
    type(editor->creditField(1), QStringLiteral("100"));
    EXPECT_EQ(editor->statusTexts(), QStringList{QStringLiteral("Balanced")});
    ASSERT_TRUE(editor->postButton()->isEnabled());
    editor->postButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    EXPECT_EQ(lastNotice(app), QStringLiteral("Journal Entry Posted!"));

    // Cash is used by the entry: the store keeps it.
    chart = chartOf(app);
    // Row 0 is a heading, so Cash, the first account, is row 1.
    ui::PopupMenu* menu = chart->openMenu(1, QPoint(100, 100));
    ASSERT_NO_FATAL_FAILURE(choose(menu, QStringLiteral("Delete")));
    ASSERT_NO_FATAL_FAILURE(answerDialog(QStringLiteral("Delete")));
    // The refusal comes after the confirmation, as a notice, and the chart must still hold its
    // four rows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lastNotice(app) == u"Cannot delete account. This account has active journal entries."; }, 5000));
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
    // The amount comes back from the stored number, not from the typed text, so "100.00" reads
    // "100.0" here.
    EXPECT_EQ(editor->debitField(0)->text(), QStringLiteral("100.0"));
    editor->descriptionField()->editor()->setFocus();
    // End puts the cursor behind the existing text, so the typing appends to "Opening sale"
    // instead of landing elsewhere in it.
    QTest::keyClick(editor->descriptionField()->editor(), Qt::Key_End);
    type(editor->descriptionField(), QStringLiteral(", corrected"));
    editor->postButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // Comparing with `journal` checks that the editor gave way to the same list screen as
          // before, and that this list took up the new description without being reopened.
          return top<JournalEntriesScreen>(app) == journal &&
                 journal->model()->index(0, 0).data(ui::card_role::title).toString() == u"Opening sale, corrected";
        },
        10000));
  }
  {
    // The first block's screen pointers belong to the run that ends here; the separate scopes keep
    // them from being used after it.
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    // The company's records load behind the shell.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // One entry and two accounts are what the first run left. Waiting for both keeps the row
          // counts below from being read from a half-loaded company.
          return app.backend.store().allJournalEntries().size() == 1 && app.backend.store().allAccounts().size() == 2;
        },
        10000));
    ChartOfAccountsScreen* chart = chartOf(app);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->model()->size(), 4);
    chart->titleButtons().at(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return top<JournalEntriesScreen>(app) != nullptr; }, 5000));
    JournalEntriesScreen* journal = top<JournalEntriesScreen>(app);
    ASSERT_EQ(journal->model()->rowCount(), 1);
    EXPECT_EQ(journal->model()->index(0, 0).data(ui::card_role::title).toString(),
              QStringLiteral("Opening sale, corrected"));

    ASSERT_NO_FATAL_FAILURE(choose(journal->openMenu(0, QPoint(100, 100)), QStringLiteral("Delete")));
    ASSERT_NO_FATAL_FAILURE(answerDialog(QStringLiteral("Delete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal->showsEmptyText(); }, 5000));
    EXPECT_EQ(lastNotice(app), QStringLiteral("Journal Entry deleted."));
    // The empty text speaks for the list alone; this checks that the entry has left the store too.
    EXPECT_TRUE(app.backend.store().allJournalEntries().isEmpty());
  }
}

}  // namespace
}  // namespace venquil
