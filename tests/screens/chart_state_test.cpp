// The chart of accounts on its state: the groups, the account dialog, deleting
// and what each role may do.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ledger_fixture.h"
#include "screens/ledger/chart_of_accounts_screen_state.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;

// The tests count on three accounts being in the store at the start: a1 Cash and a2 Bank, both
// assets, and a3 Sales, a revenue account.
class ChartTest : public test::LedgerFixture {
 protected:
  // Makes a new state on the fixture's store at each call, so a test that needs another role logs
  // in first and calls this afterwards.
  std::unique_ptr<ChartOfAccountsState> chart() { return std::make_unique<ChartOfAccountsState>(context, store); }
  // "ASSET", "a1", "a2", "REVENUE", "a3": headings by their text, accounts by id.
  static QStringList shown(const ChartOfAccountsState& state) {
    QStringList out;
    // A row without an account is a heading and carries just the type.
    for (const ChartRow& row : state.rows())
      out << (row.account ? row.account->id() : ChartOfAccountsState::typeText(row.type));
    return out;
  }
};

// The expense is added before the liability but must be shown after it, so the order of the groups
// comes from the type and not from the adding.
TEST_F(ChartTest, GroupsFollowTheTypeOrderAndEmptyTypesShowNothing) {
  auto state = chart();
  EXPECT_EQ(shown(*state), (QStringList{u"ASSET"_s, u"a1"_s, u"a2"_s, u"REVENUE"_s, u"a3"_s}));
  await(store.addAccount(account(u"x1"_s, u"5000"_s, u"Rent"_s, AccountType::expense)));
  await(store.addAccount(account(u"l1"_s, u"2000"_s, u"Loan"_s, AccountType::liability)));
  EXPECT_EQ(shown(*state), (QStringList{u"ASSET"_s, u"a1"_s, u"a2"_s, u"LIABILITY"_s, u"l1"_s, u"REVENUE"_s, u"a3"_s,
                                        u"EXPENSE"_s, u"x1"_s}));
  // Without an open company the chart has no rows at all, headings included, though the accounts
  // were never deleted.
  store.setCurrentCompany(std::nullopt);
  EXPECT_TRUE(state->rows().isEmpty());
}

TEST_F(ChartTest, TheDialogIgnoresABlankNameOrCodeAndKeepsSpacesAsTyped) {
  auto state = chart();
  QSignalSpy changed(state.get(), &ChartOfAccountsState::changed);
  // Both empty, then the code alone, then the name alone: either one missing must be enough to
  // stop the save.
  const struct {
    const char* name;
    const char* code;
  } blanks[] = {{"", ""}, {"Petty Cash", ""}, {"", "1020"}};
  // The same dialog goes through all the tries, since a save that is ignored leaves it open.
  AccountDialogState* dialog = state->_showAddAccountDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), u"Add New Account"_s);
  EXPECT_EQ(dialog->closeLabel(), u"Cancel"_s);
  EXPECT_EQ(dialog->saveLabel(), u"Create"_s);
  for (const auto& b : blanks) {
    dialog->name()->setText(QString::fromUtf8(b.name));
    dialog->code()->setText(QString::fromUtf8(b.code));
    await(dialog->_save());
    EXPECT_FALSE(dialog->isClosed()) << b.name << "/" << b.code;
  }
  EXPECT_EQ(store.allAccounts().size(), 3);
  EXPECT_TRUE(context.notices.empty());

  // Spaces count as text: nothing is trimmed, neither when the dialog decides whether to save nor
  // in what it stores.
  dialog->name()->setText(u"  "_s);
  dialog->code()->setText(u" "_s);
  dialog->setType(AccountType::equity);
  await(dialog->_save());
  EXPECT_TRUE(dialog->isClosed());
  // The new account goes last, takes the clock's milliseconds as its id and belongs to the open
  // company. Comparing with clock.ms() here works as long as the fixture's clock has not moved
  // since the save.
  EXPECT_EQ(store.allAccounts().last(), Account({.id = QString::number(clock.ms()),
                                                 .code = u" "_s,
                                                 .name = u"  "_s,
                                                 .type = AccountType::equity,
                                                 .companyId = u"c1"_s}));
  // The spy was there from the start, so the three ignored saves sent no signal and the one that
  // stored an account sent one.
  EXPECT_EQ(changed.size(), 1);
}

TEST_F(ChartTest, EditingKeepsTheIdAndThePlaceAmongTheAccounts) {
  auto state = chart();
  // Given an account, the dialog opens filled in with it, and saving changes that account instead
  // of adding a new one.
  AccountDialogState* dialog = state->_showAddAccountDialog(cash);
  EXPECT_EQ(dialog->title(), u"Edit Account"_s);
  EXPECT_EQ(dialog->saveLabel(), u"Update"_s);
  EXPECT_EQ(dialog->name()->text(), u"Cash"_s);
  dialog->name()->setText(u"Cash on hand"_s);
  dialog->setType(AccountType::revenue);
  await(dialog->_save());
  // Cash stood before Sales in the store, so it does in its new group too.
  EXPECT_EQ(shown(*state), (QStringList{u"ASSET"_s, u"a2"_s, u"REVENUE"_s, u"a1"_s, u"a3"_s}));
  // Still first in the store: the edit replaces the account where it stands. Taking it out and
  // adding it again would put it last, behind a3.
  EXPECT_EQ(store.allAccounts().first().name(), u"Cash on hand"_s);
}

TEST_F(ChartTest, ViewDetailsIsReadOnly) {
  // Staff may not edit, yet the read-only dialog must open for them. The role is set before the
  // state is made.
  logIn(u"staff"_s);
  auto state = chart();
  AccountDialogState* dialog = state->_showAddAccountDialog(cash, true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), u"Edit Account"_s);
  EXPECT_EQ(dialog->closeLabel(), u"Close"_s);
  EXPECT_EQ(dialog->saveLabel(), QString());
  // A read-only dialog ignores the new type, so type() still says asset below.
  dialog->setType(AccountType::expense);
  dialog->name()->setText(u"Changed"_s);
  // The save must do nothing, even with the name changed: the dialog stays open and the stored
  // account equals cash in all its fields.
  await(dialog->_save());
  EXPECT_EQ(dialog->type(), AccountType::asset);
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(store.allAccounts().first(), cash);
}

TEST_F(ChartTest, AFailedSaveKeepsTheDialogOpenWithItsTexts) {
  auto state = chart();
  AccountDialogState* dialog = state->_showAddAccountDialog();
  dialog->name()->setText(u"Petty Cash"_s);
  dialog->code()->setText(u"1020"_s);
  // Makes the write of the account fail, so the save gets past the blank check and breaks at the
  // database.
  database.failOn = u"set accounts"_s;
  await(dialog->_save());
  EXPECT_FALSE(dialog->isClosed());
  // Open and no longer saving: the failed try is over, and the texts are still there for another
  // one.
  EXPECT_FALSE(dialog->isSaving());
  EXPECT_EQ(dialog->name()->text(), u"Petty Cash"_s);
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, u"Error saving account: The database is unreachable."_s);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
}

TEST_F(ChartTest, DeletingAsksFirstAndShowsTheStoresRefusal) {
  // The entry uses Cash on its first line and Sales on its credit line. Bank is on neither, so it
  // is the one account here that can be deleted.
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2024, 1, 1))));
  auto state = chart();
  QSignalSpy changed(state.get(), &ChartOfAccountsState::changed);
  const QString del = QString::fromLatin1(ChartOfAccountsState::kDelete);

  // An empty answer stands for a question closed without a choice, and the account must stay.
  context.dialogAnswers.push_back(QVariant());
  await(state->_menuChosen(bank, del));
  EXPECT_EQ(store.allAccounts().size(), 3);

  context.dialogAnswers.push_back(true);
  await(state->_menuChosen(cash, del));  // used by the entry's first line
  context.dialogAnswers.push_back(true);
  await(state->_menuChosen(bank, del));

  EXPECT_EQ(shown(*state), (QStringList{u"ASSET"_s, u"a1"_s, u"REVENUE"_s, u"a3"_s}));
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, u"Cannot delete account. This account has active journal entries."_s);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(changed.size(), 1) << "only the account that went changes the chart";
  // A question is recorded as a navigation. The first one is from the try that was turned down,
  // which was about Bank.
  const auto* question = std::get_if<routes::Confirm>(&context.navigations.front().route);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->title, u"Delete Account?"_s);
  EXPECT_EQ(question->text, u"Are you sure you want to delete \"Bank\"? This may affect ledger balances."_s);
}

TEST_F(ChartTest, AnAccountOnAJournalLineIsRefusedBeforeAnyoneIsAsked) {
  await(store.addJournalEntry(entry(u"e1"_s, DateTime::local(2024, 1, 1))));
  auto state = chart();
  const QString del = QString::fromLatin1(ChartOfAccountsState::kDelete);
  // The refusal comes without a question, so this answer is not used up. It waits in the queue and
  // answers the question that the second try asks below.
  context.dialogAnswers.push_back(true);
  await(state->_menuChosen(sales, del));  // the entry's credit line
  EXPECT_TRUE(context.navigations.empty());
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, u"Cannot delete account. This account has active journal entries."_s);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(store.allAccounts().size(), 3);

  // Once no line uses it, the question comes as before.
  await(store.deleteJournalEntry(u"e1"_s));
  await(state->_menuChosen(sales, del));
  ASSERT_EQ(context.navigations.size(), 1u);
  EXPECT_EQ(store.allAccounts().size(), 2);
}

// A manager gets no more than staff here: View Details, the read-only dialog and the journal.
TEST_F(ChartTest, WhatEachRoleMayDo) {
  const struct {
    const char* role;
    bool admin;
  } cases[] = {{"owner", true}, {"Admin", true}, {"manager", false}, {"Staff", false}};
  for (const auto& c : cases) {
    logIn(QString::fromUtf8(c.role));
    // The context is shared by all the roles, so the list is emptied to make the counts below
    // belong to one role.
    context.navigations.clear();
    auto state = chart();
    QStringList labels;
    for (const auto& [label, value] : state->menuItems())
      labels << label;
    const QStringList expected =
        c.admin ? QStringList{u"Edit"_s, u"Delete"_s, u"View Details"_s} : QStringList{u"View Details"_s};
    EXPECT_EQ(labels, expected) << c.role;
    // The dialog call itself refuses with nullptr, so the rule holds even when the call does not
    // come from the menu.
    EXPECT_EQ(state->_showAddAccountDialog() != nullptr, c.admin) << c.role;
    EXPECT_EQ(state->_showAddAccountDialog(cash) != nullptr, c.admin) << c.role;
    EXPECT_NE(state->_showAddAccountDialog(cash, true), nullptr) << c.role;
    // A new entry opens for an admin alone and the journal for everyone: two navigations or one,
    // with the journal last either way.
    await(state->_newJournalEntry());
    await(state->_openJournal());
    ASSERT_FALSE(context.navigations.empty());
    EXPECT_EQ(context.navigations.size(), c.admin ? 2u : 1u) << c.role;
    EXPECT_TRUE(std::holds_alternative<routes::JournalEntries>(context.navigations.back().route)) << c.role;
  }
}

}  // namespace
}  // namespace venquil
