// The ledger's views over their states: what the editor's summary and post
// button show, where Tab goes, the controls each role sees, and the account
// dialog's keys.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

#include "ledger_fixture.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "screens/reports/reports_screen.h"
#include "support/warnings_caught.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/menus.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// Puts real screens into one window and drives them by keys and clicks. What a screen asks of the
// navigation is read back from the recording context, and what it saves from the store.
class LedgerViewsTest : public test::LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    window.resize(900, 700);
  }
  // The window becomes the screen's parent and so its owner; a test deletes a screen itself only
  // to be rid of it sooner. The window is made active because keyboard focus goes only to widgets
  // of an active window.
  template <typename Screen>
  Screen* show(Screen* screen) {
    screen->setParent(&window);
    screen->resize(window.size());
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return screen;
  }
  // Being a member of the derived class, the window is destroyed before the base's context and
  // store, so the screens it still owns go before the things they were built on.
  QWidget window;
};

TEST_F(LedgerViewsTest, TheEditorsSummaryAndPostButtonFollowTheTotals) {
  auto* editor = show(new AddJournalEntryScreen(context, store, std::nullopt, false));
  ui::Button* post = editor->postButton();
  // With both sides at zero this is the one message shown, although no account has been chosen
  // either.
  EXPECT_EQ(editor->statusTexts(), QStringList{u"Entry cannot be zero"_s});
  EXPECT_FALSE(post->isEnabled());
  EXPECT_EQ(post->text(), u"PLEASE BALANCE ENTRY"_s);

  // The first number is the line and the second the account's position: the first line gets Cash.
  editor->state()->chooseAccount(0, 0);
  QTest::keyClicks(editor->debitField(0)->editor(), u"100"_s);
  QTest::keyClicks(editor->creditField(1)->editor(), u"100"_s);
  // 100 against 100 balances, so what remains is the second line, which has an amount but no
  // account. That alone keeps the button disabled.
  EXPECT_EQ(editor->statusTexts(), QStringList{u"\u26A0\uFE0F Account not selected"_s});
  EXPECT_FALSE(post->isEnabled());

  // One more "0" turns the credit into 1000 against a debit of 100, hence the 900.00. Both
  // messages now show, the balance first.
  QTest::keyClicks(editor->creditField(1)->editor(), u"0"_s);
  EXPECT_EQ(editor->statusTexts(), (QStringList{u"Out of Balance: €900.00"_s, u"\u26A0\uFE0F Account not selected"_s}));

  // Set through the state and not typed, so the summary has to follow changes that do not come
  // from the keyboard as well.
  editor->state()->creditText(1)->setText(u"100"_s);
  editor->state()->chooseAccount(1, 2);
  EXPECT_EQ(editor->accountField(1)->currentText(), u"4000 - Sales"_s);
  EXPECT_EQ(editor->statusTexts(), QStringList{u"Balanced"_s});
  EXPECT_TRUE(post->isEnabled());
  EXPECT_EQ(post->text(), u"POST JOURNAL ENTRY"_s);
  // The amount stays as it was typed and is not rewritten as "100.00".
  EXPECT_EQ(editor->debitField(0)->text(), u"100"_s);
}

TEST_F(LedgerViewsTest, AnAmountThatDoesNotReadIsMarkedOnceLeftAndPostingGoesBackToIt) {
  auto* editor = show(new AddJournalEntryScreen(context, store, std::nullopt, false));
  const QString notANumber = u"Not a number: use digits with a point, for example 4.99"_s;
  // A new entry starts with two lines; the third is the one that gets the unreadable amount.
  editor->addLineButton()->click();
  // Each of the three lines gets an account, so a missing account cannot be the reason why posting
  // is refused later.
  editor->state()->chooseAccount(0, 0);
  editor->state()->chooseAccount(1, 2);
  editor->state()->chooseAccount(2, 1);
  // The first two lines balance on their own at 100, which keeps the post button enabled whatever
  // the third contributes.
  editor->state()->debitText(0)->setText(u"100"_s);
  editor->state()->creditText(1)->setText(u"100"_s);
  ui::TextField* debit = editor->debitField(2);
  // The field needs the focus first, since the mark appears on leaving it.
  debit->editor()->setFocus();
  QTest::keyClicks(debit->editor(), u"1,5"_s);
  EXPECT_EQ(debit->errorText(), QString()) << "no mark while typing";
  QTest::keyClick(debit->editor(), Qt::Key_Tab);
  EXPECT_EQ(debit->errorText(), notANumber);
  // The rejected text is kept, so the user can correct it instead of typing it again.
  EXPECT_EQ(debit->text(), u"1,5"_s);
  // Still balanced, as the text counts as nothing: the press is refused at the field.
  ASSERT_TRUE(editor->postButton()->isEnabled());
  editor->postButton()->click();
  // No navigation at all: the page was neither closed nor covered by a dialog.
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_EQ(QApplication::focusWidget(), debit->editor());
  QTest::keyClick(debit->editor(), Qt::Key_Backspace);
  // Editing takes the mark away at once, without waiting for the field to be left again.
  EXPECT_EQ(debit->errorText(), QString());
}

TEST_F(LedgerViewsTest, TabWalksTheLinesInOrderAndANewLineTakesTheFocus) {
  auto* editor = show(new AddJournalEntryScreen(context, store, std::nullopt, false));
  editor->addLineButton()->click();
  ASSERT_EQ(editor->state()->lineCount(), 3);
  EXPECT_TRUE(editor->accountField(2)->hasFocus());

  editor->descriptionField()->setFocus();
  QList<QWidget*> visited;
  // Fourteen presses cover the nine fields of three lines with room for other controls on the way.
  // Each widget is noted before Tab leaves it, so the first is the one focused by the description
  // field.
  for (int i = 0; i < 14; ++i) {
    QWidget* focused = QApplication::focusWidget();
    visited << focused;
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  // The focus may sit on a field's inner editor and not on the field itself. A visit therefore
  // counts for the field, its focus proxy or any widget inside it; -1 means it was never reached.
  const auto at = [&](QWidget* w) {
    for (int i = 0; i < visited.size(); ++i) {
      if (visited.at(i) == w || visited.at(i) == w->focusProxy() || w->isAncestorOf(visited.at(i))) return i;
    }
    return -1;
  };
  // Positions in the expected order, account, debit and credit line by line. They must rise
  // strictly, though other controls may come between.
  QList<int> order;
  for (int row = 0; row < 3; ++row)
    order << at(editor->accountField(row)) << at(editor->debitField(row)) << at(editor->creditField(row));
  for (int i = 0; i < order.size(); ++i) {
    // A field that was not reached has -1 and is reported here by its number.
    EXPECT_GE(order.at(i), 0) << i;
    if (i > 0) {
      EXPECT_GT(order.at(i), order.at(i - 1)) << i;
    }
  }
}

TEST_F(LedgerViewsTest, InTheEditorEscAsksOnlyWhenSomethingChangedAndCtrlEnterPosts) {
  using Kind = test::RecordingContext::Kind;
  auto* untouched = show(new AddJournalEntryScreen(context, store, std::nullopt, false));
  untouched->descriptionField()->editor()->setFocus();
  QTest::keyClick(untouched->descriptionField()->editor(), Qt::Key_Escape);
  ASSERT_EQ(context.navigations.size(), 1U);
  // A single pop and no dialog: with nothing typed there is nothing to ask about.
  EXPECT_EQ(context.navigations[0].kind, Kind::pop);
  delete untouched;

  context.navigations.clear();
  auto* editor = show(new AddJournalEntryScreen(context, store, std::nullopt, false));
  // A description alone is enough to count as a change.
  QTest::keyClicks(editor->descriptionField()->editor(), u"Rent"_s);
  // "Keep Editing": the page stays with what was typed.
  context.dialogAnswers = {false};
  QTest::keyClick(editor->descriptionField()->editor(), Qt::Key_Escape);
  // The question may open after the key press has returned, so the test waits for it and does not
  // read the list at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !context.navigations.empty(); }, 2000));
  ASSERT_EQ(context.navigations.size(), 1U);
  // The dialog is the only navigation. A pop after it would mean that the page had closed in spite
  // of the answer.
  EXPECT_EQ(context.navigations[0].kind, Kind::dialog);
  EXPECT_EQ(editor->descriptionField()->text(), u"Rent"_s);

  editor->state()->chooseAccount(0, 0);
  editor->state()->chooseAccount(1, 2);
  QTest::keyClicks(editor->debitField(0)->editor(), u"5"_s);
  QTest::keyClicks(editor->creditField(1)->editor(), u"5"_s);
  // Sent to an amount field, which shows that the shortcut works while the user is still typing.
  // The amounts, 5 against 5, balance, so posting is allowed.
  QTest::keyClick(editor->creditField(1)->editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.allJournalEntries().size() == 1; }, 5000));
  EXPECT_EQ(store.allJournalEntries().first().description(), u"Rent"_s);
  delete editor;
}

TEST_F(LedgerViewsTest, ViewModeOffersNoWayToChangeTheEntry) {
  auto* editor = show(new AddJournalEntryScreen(context, store, entry(u"e1"_s, DateTime::local(2024, 1, 1)), true));
  // In view mode these buttons are not made at all, so code using them has to expect null.
  EXPECT_EQ(editor->postButton(), nullptr);
  EXPECT_EQ(editor->addLineButton(), nullptr);
  EXPECT_FALSE(editor->accountField(0)->isEnabled());
  // The account is disabled but still readable, by its code and name.
  EXPECT_EQ(editor->accountField(0)->currentText(), u"1000 - Cash"_s);
  EXPECT_FALSE(editor->dateRow()->isClickable());
}

TEST_F(LedgerViewsTest, TheControlsEachRoleSees) {
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2024, 1, 1))));
  for (const bool admin : {true, false}) {
    // The role is set before the screens are built, and both are deleted at the end of the turn,
    // so neither role sees controls made for the other.
    logIn(admin ? u"Admin"_s : u"manager"_s);
    auto* chart = show(new ChartOfAccountsScreen(context, store));
    QStringList tips;
    for (auto* button : chart->titleButtons())
      tips << button->toolTip();
    EXPECT_EQ(tips, admin ? (QStringList{u"View Journal Entries"_s, u"New Journal Entry"_s, u"Add Account"_s})
                          : QStringList{u"View Journal Entries"_s});
    EXPECT_EQ(chart->addButton() != nullptr, admin);
    // Row 0 is the ASSET heading; row 1 is the first account and so has a menu.
    ui::PopupMenu* menu = chart->openMenu(1, QPoint(50, 50));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->entries().size(), admin ? 3 : 1);
    if (admin) {
      // The same place as in the journal's menu: Delete is the second of the three entries.
      EXPECT_TRUE(menu->entries().at(1).destructive) << "Delete in red";
    }
    menu->close();

    auto* journal = show(new JournalEntriesScreen(context, store));
    EXPECT_EQ(journal->addButton() != nullptr, admin);
    EXPECT_FALSE(journal->showsEmptyText());
    // The journal has no headings, so the first row is already an entry.
    menu = journal->openMenu(0, QPoint(50, 50));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->entries().size(), admin ? 3 : 1);
    if (admin) {
      EXPECT_TRUE(menu->entries().at(1).destructive) << "Delete in red";
    }
    menu->close();
    delete chart;
    delete journal;
  }
}

TEST_F(LedgerViewsTest, JournalCardsFoldAndShowTheirLinesInColumns) {
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2024, 1, 1))));
  auto* journal = show(new JournalEntriesScreen(context, store));
  JournalTreeModel* model = journal->model();
  // Cards are the top-level rows and an entry's lines are their children, which is why the lines
  // are asked for with the card as parent.
  const QModelIndex card = model->index(0, 0);
  ASSERT_EQ(model->rowCount(card), 2);
  const QModelIndex debit = model->index(0, 0, card);
  // The name comes from the line, "Name of a1", and not from the account, which is called "Cash".
  EXPECT_EQ(debit.data(Qt::DisplayRole).toString(), u"Name of a1"_s);
  EXPECT_EQ(debit.data(JournalTreeModel::debitText).toString(), u"€25.00"_s);
  EXPECT_EQ(debit.data(JournalTreeModel::creditText).toString(), QString());

  JournalTreeView* list = journal->list();
  // The card's arrow points down while folded and up while unfolded.
  const auto arrow = [&] { return static_cast<ui::Icon>(card.data(ui::card_role::actions).toList().value(0).toInt()); };
  EXPECT_EQ(arrow(), ui::Icon::expandMore);
  list->setCurrentIndex(card);
  list->setFocus();
  // Return works as a switch on the current card: the first press unfolds it and the second folds
  // it again.
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(list->isExpanded(card));
  EXPECT_EQ(arrow(), ui::Icon::expandLess);
  EXPECT_EQ(card.data(ui::card_role::actionTips).toStringList(), QStringList{u"Hide Lines"_s});
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(list->isExpanded(card));
  EXPECT_EQ(arrow(), ui::Icon::expandMore);

  store.setCurrentCompany(std::nullopt);
  // A second screen, built after the company is cleared, so it starts with no entries.
  auto* empty = show(new JournalEntriesScreen(context, store));
  EXPECT_TRUE(empty->showsEmptyText());
}

TEST_F(LedgerViewsTest, TheJournalTreeFollowsTheStoreEntryByEntry) {
  for (int day = 1; day <= 5; ++day)
    await(store.addJournalEntry(entry(u"e%1"_s.arg(day), DateTime::local(2024, 1, day))));
  auto* journal = show(new JournalEntriesScreen(context, store));
  JournalTreeModel* model = journal->model();
  {
    // Declared before the tester, so it is already catching when the tester makes its first checks
    // and still there when the tester is destroyed.
    test::WarningsCaught warnings;
    // Watches the model's signals during the changes below. In this mode a broken rule becomes a
    // warning, which the last check of the block picks up, instead of ending the program.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const auto ids = [model] {
      QStringList out;
      for (int row = 0; row < model->rowCount(); ++row)
        out << model->entryAt(model->index(row, 0))->id();
      return out;
    };
    ASSERT_EQ(ids(), (QStringList{u"e5"_s, u"e4"_s, u"e3"_s, u"e2"_s, u"e1"_s}));
    // The card of e2 is open; it stays open while others come and go.
    const QPersistentModelIndex open(model->index(3, 0));
    journal->list()->expand(open);

    // Noon on 3 January puts e9 between e4 and e3, in the middle of the rows.
    await(store.addJournalEntry(entry(u"e9"_s, DateTime::local(2024, 1, 3, 12))));
    EXPECT_FALSE(await(store.deleteJournalEntry(u"e5"_s)).has_value());
    // Moves e1 from 1 January to 1 February, and so from the last row to the first.
    JournalEntry::Fields moved = entry(u"e1"_s, DateTime::local(2024, 2, 1)).fields();
    EXPECT_FALSE(await(store.updateJournalEntry(JournalEntry(moved))).has_value());

    EXPECT_EQ(ids(), (QStringList{u"e1"_s, u"e4"_s, u"e9"_s, u"e3"_s, u"e2"_s}));
    // e2 starts at row 3, moves to 4 when e9 comes in above it, back to 3 when e5 goes, and to 4
    // again when e1 jumps to the top.
    EXPECT_EQ(open.row(), 4);
    EXPECT_TRUE(journal->list()->isExpanded(open));
    EXPECT_FALSE(journal->showsEmptyText());
    EXPECT_TRUE(test::WarningsCaught::warnings().isEmpty()) << test::WarningsCaught::text();
  }
}

TEST_F(LedgerViewsTest, EnterInTheCodeFieldSavesAndEscCloses) {
  auto* chart = show(new ChartOfAccountsScreen(context, store));
  chart->state()->_showAddAccountDialog();
  // The guarded pointer turns null when the dialog is destroyed, which is how the test sees that
  // it has closed.
  QPointer<AccountDialog> dialog = chart->dialog();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->nameField()->editor(), u"Petty Cash"_s);
  QTest::keyClick(dialog->codeField()->editor(), Qt::Key_Return);
  EXPECT_FALSE(dialog.isNull()) << "a blank code is ignored";
  QTest::keyClicks(dialog->codeField()->editor(), u"1020"_s);
  QTest::keyClick(dialog->codeField()->editor(), Qt::Key_Return);
  // Saving and closing need the event loop, so the dialog may outlive the key press for a moment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
  EXPECT_EQ(store.allAccounts().last().name(), u"Petty Cash"_s);
  // Four accounts and the two headings, ASSET and REVENUE, make six rows.
  EXPECT_EQ(chart->model()->size(), 6);  // under ASSET, after Bank

  // The same dialog opened on an account for viewing only: it has no save button, and Esc closes
  // it.
  chart->state()->_showAddAccountDialog(cash, true);
  dialog = chart->dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->saveButton(), nullptr);
  EXPECT_EQ(dialog->closeButton()->text(), u"Close"_s);
  EXPECT_FALSE(dialog->categoryField()->isEnabled());
  QTest::keyClick(dialog, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
}

// Reports open from both ledger pages, by their button and by Ctrl+R, for
// every member; the page shows the report's rows and check.
TEST_F(LedgerViewsTest, ReportsOpenFromTheLedgerPagesAndShowTheReport) {
  // A manager is not an admin, so this also shows that reports are not kept for admins.
  logIn(u"manager"_s);
  auto* chart = show(new ChartOfAccountsScreen(context, store));
  ASSERT_NE(chart->reportsButton(), nullptr);
  chart->reportsButton()->click();
  // The shortcut is pressed with the focus in the list, where a user of the page would normally
  // be.
  chart->list()->setFocus();
  QTest::keyClick(chart->list(), Qt::Key_R, Qt::ControlModifier);
  delete chart;
  auto* journal = show(new JournalEntriesScreen(context, store));
  journal->reportsButton()->click();
  // Two from the chart, by button and by shortcut, and one from the journal's button.
  ASSERT_EQ(context.navigations.size(), 3U);
  for (const auto& navigation : context.navigations) {
    EXPECT_TRUE(std::holds_alternative<routes::Reports>(navigation.route));
  }
  delete journal;

  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2023, 11, 2))));
  auto* page = show(new ReportsScreen(context, store, nullptr));
  page->state()->setKind(ReportKind::trialBalance);
  // The report is computed apart from the call that asks for it, so the rows are read only once
  // the state says it has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state()->isComputing(); }, 5000));
  // Cash, Bank, Sales and the total.
  ASSERT_EQ(page->model()->rowCount(), 4);
  // Row 0 is Cash, debited with 2500 cents; the last row holds the totals, which reach the same
  // sum because the entry balances.
  EXPECT_EQ(page->model()->index(0, 2).data().toString(), u"€25.00"_s);
  EXPECT_EQ(page->model()->index(3, 3).data().toString(), u"€25.00"_s);
  // isHidden() asks for the field's own setting, which does not depend on whether the page itself
  // is on screen.
  EXPECT_TRUE(page->accountField()->isHidden());
  page->state()->setKind(ReportKind::accountLedger);
  EXPECT_FALSE(page->accountField()->isHidden());
  // The first account is chosen without any action. Here the text has no dash, unlike the editor's
  // "1000 - Cash".
  EXPECT_EQ(page->accountField()->currentText(), u"1000 Cash"_s);
}

}  // namespace
}  // namespace venquil
