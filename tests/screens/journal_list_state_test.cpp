// The journal list on its state: order, texts, the menu by role, deleting,
// and when the list is read again.
#include <gtest/gtest.h>

#include "ledger_fixture.h"
#include "screens/ledger/journal_entries_screen_state.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using Kind = test::RecordingContext::Kind;

// Two stored entries start each test: january has an empty description and march the default
// "Sale", so there is an order to check and one entry with no text of its own for a title.
class JournalListTest : public test::LedgerFixture {
 protected:
  void SetUp() override {
    // Must run before the adds: it makes c1 the current company and adds the accounts that the
    // entries' lines name.
    LedgerFixture::SetUp();
    await(store.addJournalEntry(january));
    await(store.addJournalEntry(march));
  }
  // Builds a new state at each call, so a test can change the role or the company first and then
  // see what a page opened afterwards shows.
  std::unique_ptr<JournalEntriesState> list() { return std::make_unique<JournalEntriesState>(context, store); }
  // Collects the ids by row number, so the result keeps the list's order and one comparison checks
  // both content and order.
  static QStringList ids(const JournalEntriesState::Shown& entries) {
    QStringList out;
    for (qsizetype row = 0; row < entries.size(); ++row)
      out << entries.at(row).id();
    return out;
  }

  // The empty description is passed on purpose, as leaving it out would give "Sale". entry() reads
  // company.id(), which is ready because base members are built before these.
  JournalEntry january = entry(u"jan"_s, DateTime::local(2024, 1, 10), QString());
  JournalEntry march = entry(u"mar"_s, DateTime::local(2024, 3, 1));
};

TEST_F(JournalListTest, ShowsNewestFirstWithItsTexts) {
  // Noon UTC on 1 February lies between 10 January and 1 March in any time zone, so the expected
  // place does not depend on the machine's settings.
  await(store.addJournalEntry(entry(u"utc"_s, DateTime::utc(2024, 2, 1, 12))));
  // Minutes apart within one hour still order.
  await(store.addJournalEntry(entry(u"10:05"_s, DateTime::local(2024, 3, 1, 10, 5))));
  // Added after 10:05 and expected above it, while "mar", given no time, comes below both on the
  // same day.
  await(store.addJournalEntry(entry(u"10:10"_s, DateTime::local(2024, 3, 1, 10, 10))));
  auto state = list();
  EXPECT_EQ(ids(state->entries()), (QStringList{u"10:10"_s, u"10:05"_s, u"mar"_s, u"utc"_s, u"jan"_s}));
  EXPECT_EQ(JournalEntriesState::titleOf(january), u"Journal Entry"_s);
  EXPECT_EQ(JournalEntriesState::titleOf(march), u"Sale"_s);
  // Amounts are counted in cents: 2500 becomes 25.00 behind the company's currency symbol.
  EXPECT_EQ(state->amountText(2500), u"€25.00"_s);
  // Zero and negative amounts give an empty text and not "€0.00", which leaves the unused side of
  // a line blank.
  EXPECT_EQ(state->amountText(0), QString());
  EXPECT_EQ(state->amountText(-100), QString());
}

TEST_F(JournalListTest, WithoutACompanyTheListIsEmpty) {
  store.setCurrentCompany(std::nullopt);
  // The state is built after the company is cleared; the two entries of c1 are still in the store
  // but do not show.
  EXPECT_TRUE(list()->entries().isEmpty());
}

TEST_F(JournalListTest, TheMenuFollowsTheRole) {
  // The mixed spellings matter: "ADMIN" and "Admin" must count as admin just as the lower-case
  // "owner" does, so the role is compared without regard to case.
  const struct {
    const char* role;
    bool admin;
  } cases[] = {{"owner", true}, {"ADMIN", true}, {"Admin", true}, {"manager", false}, {"Staff", false}};
  for (const auto& c : cases) {
    // The role is set before the state is built, so each case looks at a list opened by that
    // member.
    logIn(QString::fromUtf8(c.role));
    auto state = list();
    QStringList labels;
    for (const auto& [label, value] : state->menuItems())
      labels << label;
    EXPECT_EQ(state->isAdmin(), c.admin) << c.role;
    // The order is part of the check, since the lists are compared item by item.
    const QStringList expected =
        c.admin ? QStringList{u"Edit"_s, u"Delete"_s, u"View Details"_s} : QStringList{u"View Details"_s};
    EXPECT_EQ(labels, expected) << c.role;
    // What the view does not offer is not done either.
    await(state->_menuChosen(march, QString::fromLatin1(JournalEntriesState::kDelete)));
    await(state->_newEntry());
    if (!c.admin) {
      // Not even the delete question may have been opened for these roles. For an admin nothing is
      // checked here, as navigating is then expected.
      EXPECT_TRUE(context.navigations.empty()) << c.role;
    }
    // The context is shared by the cases. Pages and dialogs recorded for an admin would otherwise
    // fail the emptiness check of the manager's turn.
    context.navigations.clear();
    context.dialogAnswers.clear();
  }
}

TEST_F(JournalListTest, DeletingAsksFirstAndReportsTheOutcome) {
  auto state = list();
  const QString del = QString::fromLatin1(JournalEntriesState::kDelete);

  context.dialogAnswers.push_back(QVariant());  // closed by a click outside
  await(state->_menuChosen(march, del));
  // A null answer counts as "no": both entries of the set-up are still there.
  EXPECT_EQ(store.allJournalEntries().size(), 2);

  context.dialogAnswers.push_back(true);
  await(state->_menuChosen(march, del));
  EXPECT_EQ(ids(state->entries()), QStringList{u"jan"_s});

  // Deleted elsewhere meanwhile: the store's word, and the list as it was.
  context.dialogAnswers.push_back(true);
  await(state->_menuChosen(march, del));
  EXPECT_EQ(ids(state->entries()), QStringList{u"jan"_s});

  // Three attempts leave two notices, because the dismissed question reports nothing. Stopping
  // here on a mismatch also protects the indexing below.
  ASSERT_EQ(context.notices.size(), 2u);
  EXPECT_EQ(context.notices[0].message, u"Journal Entry deleted."_s);
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::standard);
  EXPECT_EQ(context.notices[1].message, u"Journal entry not found."_s);
  EXPECT_EQ(context.notices[1].style, ui::NoticeStyle::error);
  // The first navigation is the question of the first attempt. get_if gives null for any other
  // kind of route, so the pointer is checked before its fields are read.
  const auto* question = std::get_if<routes::Confirm>(&context.navigations.front().route);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->title, u"Delete Entry?"_s);
  EXPECT_EQ(question->confirmLabel, u"Delete"_s);
  EXPECT_TRUE(question->destructive);
}

TEST_F(JournalListTest, EntriesWrittenElsewhereShowWhileThePageIsOpenWhateverTheEditorAnswers) {
  // The answer is null after leaving the editor and true after posting. The list must show the
  // extra entry in either case, so it cannot depend on that answer to be up to date.
  const struct {
    const char* name;
    const char* menu;  // nullptr: the floating button
    QVariant pageAnswer;
  } cases[] = {
      {"new entry, back arrow", nullptr, QVariant()},
      {"new entry, posted", nullptr, true},
      {"edit, back arrow", JournalEntriesState::kEdit, QVariant()},
      {"view", JournalEntriesState::kView, QVariant()},
  };
  // Counts up across the cases, giving 1 to 4 January 2025. Extras of earlier cases stay in the
  // store, so each new one has to be later to come first.
  int day = 0;
  for (const auto& c : cases) {
    auto state = list();
    // Written elsewhere while the page was open, newest of all.
    const QString extra = QString::fromUtf8(c.name);
    await(store.addJournalEntry(entry(extra, DateTime::local(2025, 1, ++day))));
    // The state was built before the entry was added, so finding it here shows that an open list
    // follows the store by itself.
    EXPECT_EQ(state->entries().first().id(), extra) << c.name;
    // Queued before the menu or button is used, so that the answer is waiting when the editor page
    // is opened.
    context.pageAnswers.push_back(c.pageAnswer);
    if (c.menu) {
      await(state->_menuChosen(march, QString::fromLatin1(c.menu)));
    } else {
      await(state->_newEntry());
    }
    EXPECT_EQ(state->entries().first().id(), extra) << c.name;
    // The navigations are not cleared between cases, so the last one is the page this case opened.
    const auto* editor = std::get_if<routes::JournalEntryEditor>(&context.navigations.back().route);
    ASSERT_NE(editor, nullptr) << c.name;
    // Edit and view hand the entry to the editor; the floating button opens it without one.
    EXPECT_EQ(editor->entry.has_value(), c.menu != nullptr) << c.name;
    // This compares pointers, not texts. It works because the table holds the constant itself; a
    // copy of the same text would not compare equal.
    EXPECT_EQ(editor->readOnly, c.menu == JournalEntriesState::kView) << c.name;
  }
}

}  // namespace
}  // namespace venquil
