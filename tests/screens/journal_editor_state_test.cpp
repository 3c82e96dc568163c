// The journal entry editor on its state: amounts typed as text, the totals
// that gate posting, and what reaches the store.
#include <gtest/gtest.h>

#include <functional>

#include "ledger_fixture.h"
#include "screens/ledger/journal_entry_editor_state.h"

namespace venquil {
namespace {

using namespace Qt::StringLiterals;
using test::await;
using Kind = test::RecordingContext::Kind;
using Mode = JournalEntryEditorState::Mode;

// Exercises the journal entry editor through its state object, without widgets. Tests put text
// into a row's debit and credit controllers, from which the state derives lines in cents and
// totals. Posting checks that each amount reads and that the totals balance, drops lines without
// an account or amount, writes to the store and then closes with true; a refusal or failure leaves
// the editor open with its text. The fixture's store, context, clock and database are shared by
// the editors of one test, so tests that loop over cases clear the recorded navigations or count
// entries relative to a start value.
class JournalEditorTest : public test::LedgerFixture {
 protected:
  // No entry opens a new one, an entry opens it for editing, and an entry with readOnly opens the
  // view mode. The caller owns the state, which works on the fixture's context and store and must
  // not outlive them.
  std::unique_ptr<JournalEntryEditorState> editor(std::optional<JournalEntry> entry = std::nullopt,
                                                  bool readOnly = false) {
    return std::make_unique<JournalEntryEditorState>(context, store, std::move(entry), readOnly);
  }
  // Account `index` of the company (0 cash, 1 bank, 2 sales) with amounts typed as given.
  static void fill(JournalEntryEditorState& state, int row, int index, const QString& debit, const QString& credit) {
    // A negative index leaves the row without an account, which is how a test makes an amount that
    // has none.
    if (index >= 0) state.chooseAccount(row, index);
    // Both sides are written on each call, so an empty string clears that side of the row.
    state.debitText(row)->setText(debit);
    state.creditText(row)->setText(credit);
  }
  // Compares the last navigation only: true stands for a posted entry, and an empty QVariant for
  // leaving without a result. Earlier records, such as a dialog, are ignored.
  [[nodiscard]] bool popped(const QVariant& result) const {
    return !context.navigations.empty() && context.navigations.back().kind == Kind::pop &&
           context.navigations.back().result == result;
  }
};

TEST_F(JournalEditorTest, TypedAmountsBecomeCentsWhileTheTextStaysAsTyped) {
  // Cents are the value times 100, rounded. Cutting off would lose a cent: as doubles, 0.29 x 100
  // is slightly under 29 and 19.99 x 100 slightly under 1999. Text that is blank or does not read
  // counts as 0, while an exponent is accepted, so "1e2" is 100.00.
  const struct {
    const char* typed;
    std::int64_t cents;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"1,000", 0},
      {"1e2", 10000},
      {"12.5", 1250},
      {"19.99", 1999},
      {"0.29", 29},
      {" 1.15 ", 115},
      {"-5", -500},
      {"inf", 0},
      // 1234.5 cents: halves go away from zero.
      {"12.345", 1235},
  };
  auto state = editor();
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf8(c.typed);
    // The debit goes to row 0 and the credit to row 1, so both sides are converted and neither can
    // stand in for the other. One editor serves all cases, and each overwrites the text of the one
    // before.
    state->debitText(0)->setText(typed);
    state->creditText(1)->setText(typed);
    EXPECT_EQ(state->lines().at(0).debitCents(), c.cents) << c.typed;
    EXPECT_EQ(state->lines().at(1).creditCents(), c.cents) << c.typed;
    EXPECT_EQ(state->debitText(0)->text(), typed);
    EXPECT_EQ(state->creditText(1)->text(), typed);
  }
}

TEST_F(JournalEditorTest, ANewEntryStartsWithTwoBlankLinesThatCannotBePosted) {
  auto state = editor();
  EXPECT_EQ(state->mode(), Mode::create);
  EXPECT_EQ(state->title(), u"New Journal Entry"_s);
  ASSERT_EQ(state->lineCount(), 2);
  // The two blank lines are equal in content, so only their keys tell the rows apart.
  EXPECT_NE(state->rowKey(0), state->rowKey(1));
  EXPECT_EQ(state->lines().at(0), JournalLine());
  const auto totals = state->totals();
  EXPECT_EQ(state->money(totals.debits), u"€0.00"_s);
  EXPECT_TRUE(totals.isZero());
  // A line without an account is a problem only once it carries an amount.
  EXPECT_FALSE(totals.accountMissing);
  // Debits equal credits here, at 0, but an entry has to be above zero to count as balanced.
  EXPECT_FALSE(totals.isBalanced());
  // Posting gives up without storing or closing.
  await(state->_post());
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(store.allJournalEntries().isEmpty());
}

TEST_F(JournalEditorTest, TotalsAreBalancedOnlyWhenEqualAboveZeroAndEveryAmountHasAnAccount) {
  // The account is an index for fill(), with -1 for a line that gets none.
  struct Line {
    int account;
    const char* debit;
    const char* credit;
  };
  // Each row gives the expected sums in cents and the two verdicts. A missing account spoils an
  // otherwise equal 10000 against 10000. A negative credit lowers its own side, so 105 and -5 make
  // 100, and two sides equal at -100 are still not balanced.
  const struct {
    const char* name;
    std::vector<Line> lines;
    std::int64_t debits, credits;
    bool accountMissing, balanced;
  } cases[] = {
      {"debit and credit on two accounts", {{0, "100.00", ""}, {2, "", "100"}}, 10000, 10000, false, true},
      {"equal, one amount without account", {{0, "100", ""}, {-1, "", "100"}}, 10000, 10000, true, false},
      {"out of balance", {{0, "100", ""}, {2, "", "60"}}, 10000, 6000, false, false},
      {"both sides on one line", {{1, "7", "7"}}, 700, 700, false, true},
      {"negative amounts count", {{0, "100", ""}, {2, "", "105"}, {1, "", "-5"}}, 10000, 10000, false, true},
      {"equal below zero", {{0, "-1", ""}, {2, "", "-1"}}, -100, -100, false, false},
  };
  for (const auto& c : cases) {
    auto state = editor();
    // Clears the two lines a new editor starts with, so that the totals come from the table's
    // lines alone.
    while (state->lineCount() > 0)
      state->removeLine(0);
    for (const Line& l : c.lines) {
      state->addLine();
      fill(*state, state->lineCount() - 1, l.account, QString::fromUtf8(l.debit), QString::fromUtf8(l.credit));
    }
    const auto totals = state->totals();
    EXPECT_EQ(totals.debits, c.debits) << c.name;
    EXPECT_EQ(totals.credits, c.credits) << c.name;
    EXPECT_EQ(totals.accountMissing, c.accountMissing) << c.name;
    EXPECT_EQ(totals.isBalanced(), c.balanced) << c.name;
  }
}

TEST_F(JournalEditorTest, PostingStoresOnlyLinesWithAnAccountAndAnAmountAndClosesWithTrue) {
  auto state = editor();
  state->description()->setText(QStringLiteral("  Opening cash  "));
  // Makes three lines, of which 0 and 2 are filled. The blank one between them must be missing
  // from the stored entry without upsetting the order of the others.
  state->addLine();
  fill(*state, 0, 0, QStringLiteral("100.00"), QString());
  fill(*state, 2, 2, QString(), QStringLiteral("100"));
  state->pickDate(QDate(2024, 3, 5));
  ASSERT_TRUE(state->totals().isBalanced());
  await(state->_post());

  const QList<JournalEntry> stored = store.allJournalEntries();
  ASSERT_EQ(stored.size(), 1);
  const JournalEntry& saved = stored.first();
  // A new entry takes its id from the clock, as milliseconds in decimal digits, which the
  // fixture's clock makes predictable.
  EXPECT_EQ(saved.id(), QString::number(clock.ms()));
  EXPECT_EQ(saved.companyId(), u"c1"_s);
  // The spaces typed around the description are trimmed when it is stored.
  EXPECT_EQ(saved.description(), u"Opening cash"_s);
  EXPECT_EQ(saved.date(), DateTime::local(2024, 3, 5));
  EXPECT_EQ(saved.reference(), std::nullopt);
  EXPECT_EQ(saved.lines(), (QList<JournalLine>{
                               JournalLine({.accountId = u"a1"_s, .accountName = u"Cash"_s, .debitCents = 10000}),
                               JournalLine({.accountId = u"a3"_s, .accountName = u"Sales"_s, .creditCents = 10000}),
                           }));
  EXPECT_EQ(context.noticeTexts(), QStringList{u"Journal Entry Posted!"_s});
  EXPECT_TRUE(popped(true));
}

TEST_F(JournalEditorTest, AnAmountThatDoesNotReadStopsPostingAndIsMarked) {
  const QString notANumber = u"Not a number: use digits with a point, for example 4.99"_s;
  // Empty text is accepted, since a line normally fills just one side. "inf", "nan" and "1e999",
  // which is too large for a double, are refused like letters or a decimal comma.
  const struct {
    const char* typed;
    bool reads;
  } cases[] = {
      {"4.99", true}, {" 12 ", true},    {"-3", true},   {"1e2", true},  {"", true},       {"4,99", false},
      {"abc", false}, {"12.3.4", false}, {"inf", false}, {"nan", false}, {"1e999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // popped() looks at the last navigation, so a pop left by an earlier case would pass for one
    // of this case.
    context.navigations.clear();
    auto state = editor();
    // Collects where posting was refused; the signal hands over the controller of the offending
    // text, so a view can go to that field.
    QList<ui::TextController*> refusedAt;
    QObject::connect(state.get(), &JournalEntryEditorState::postRefusedAt,
                     [&refusedAt](ui::TextController* text) { refusedAt << text; });
    state->addLine();
    fill(*state, 0, 0, u"100"_s, QString());
    fill(*state, 1, 2, QString(), u"100"_s);
    // The same text on both sides of one line keeps the entry balanced whatever it reads as.
    fill(*state, 2, 1, QString::fromUtf8(c.typed), QString::fromUtf8(c.typed));
    ASSERT_TRUE(state->totals().isBalanced());
    // Entries posted by earlier cases stay in the store, so the check is on growth, not on a fixed
    // size.
    const qsizetype before = store.allJournalEntries().size();
    await(state->_post());
    EXPECT_EQ(store.allJournalEntries().size(), before + (c.reads ? 1 : 0));
    EXPECT_EQ(popped(true), c.reads);
    EXPECT_EQ(state->amountError(state->debitText(2)), c.reads ? QString() : notANumber);
    EXPECT_EQ(state->amountError(state->creditText(2)), c.reads ? QString() : notANumber);
    // Both sides are marked, but the refusal is reported once, at the first bad text, which is the
    // debit.
    EXPECT_EQ(refusedAt, c.reads ? QList<ui::TextController*>{} : QList{state->debitText(2)});
    // A posted entry closes the page, which stays in its saving state.
    EXPECT_EQ(state->isSaving(), c.reads);
    if (c.reads) continue;
    // The text stays as typed; typing into it takes the mark away, and leaving the field judges it again.
    EXPECT_EQ(state->debitText(2)->text(), QString::fromUtf8(c.typed));
    state->debitText(2)->setText(u"5"_s);
    EXPECT_EQ(state->amountError(state->debitText(2)), QString());
    state->debitText(2)->setText(u"5,"_s);
    // Setting the text only cleared the mark; checkAmounts() on the row is the step that judges
    // "5," and marks it again.
    state->checkAmounts(2);
    EXPECT_EQ(state->amountError(state->debitText(2)), notANumber);
  }
}

TEST_F(JournalEditorTest, EditingShowsTheStoredAmountsAndKeepsIdReferenceAndLines) {
  JournalEntry::Fields fields = entry(QStringLiteral("e1"), DateTime::local(2024, 1, 10)).fields();
  fields.reference = QStringLiteral("INV-7");
  // The amounts are in cents, so the first line's 100 shows as "1.0" below and its zero credit as
  // empty text. The second line names an account that is not among the company's.
  fields.lines = {line(u"a1"_s, 100, 0), line(u"gone"_s, 0, 100)};
  const JournalEntry original(fields);
  await(store.addJournalEntry(original));

  auto state = editor(original);
  EXPECT_EQ(state->title(), u"Edit Journal Entry"_s);
  EXPECT_EQ(state->debitText(0)->text(), u"1.0"_s);
  EXPECT_EQ(state->creditText(0)->text(), u""_s);
  // An account the company no longer has shows no choice but still counts.
  EXPECT_EQ(state->accountIndex(1), -1);
  EXPECT_TRUE(state->totals().isBalanced());
  await(state->_post());

  ASSERT_EQ(store.allJournalEntries().size(), 1);
  // Comparing the whole entry covers what the editor does not offer for choice as well: the id,
  // the reference "INV-7" and the line with the unknown account all survive the save.
  EXPECT_EQ(store.allJournalEntries().first(), original);
  EXPECT_EQ(context.noticeTexts(), QStringList{u"Journal Entry Updated!"_s});
  EXPECT_TRUE(popped(true));
}

TEST_F(JournalEditorTest, RefusalsAndFailuresAreShownAndEverythingTypedStays) {
  // The dropped line leaves the stored entry unbalanced though the editor's
  // totals were even.
  auto unbalanced = editor();
  // The editor sees 100 against 105 - 5 = 100 and lets the post through. The -5 line is not kept,
  // so the store is handed 100 against 105 and refuses it.
  fill(*unbalanced, 0, 0, QStringLiteral("100"), QString());
  fill(*unbalanced, 1, 2, QString(), QStringLiteral("105"));
  unbalanced->addLine();
  fill(*unbalanced, 2, 1, QString(), QStringLiteral("-5"));
  await(unbalanced->_post());

  // An entry deleted elsewhere meanwhile.
  auto missing = editor(entry(QStringLiteral("e9"), DateTime::local(2024, 1, 1)));
  await(missing->_post());

  auto failing = editor();
  fill(*failing, 0, 0, QStringLiteral("1"), QString());
  fill(*failing, 1, 2, QString(), QStringLiteral("1"));
  // Set after the first two attempts, so that the simulated failure hits this write alone.
  database.failOn = QStringLiteral("set journalEntries");
  await(failing->_post());

  EXPECT_EQ(context.noticeTexts(), (QStringList{
                                       u"Error: Journal entry is not balanced (Debits must equal Credits)."_s,
                                       u"Journal entry not found."_s,
                                       u"Error saving entry: The database is unreachable."_s,
                                   }));
  for (const auto& notice : context.notices)
    EXPECT_EQ(notice.style, ui::NoticeStyle::error);
  EXPECT_TRUE(context.navigations.empty());
  // After a refusal the saving state must be off again, or the user could not retry.
  for (auto* state : {unbalanced.get(), missing.get(), failing.get()})
    EXPECT_FALSE(state->isSaving());
  EXPECT_EQ(unbalanced->creditText(2)->text(), u"-5"_s);
  EXPECT_EQ(unbalanced->lineCount(), 3);
}

TEST_F(JournalEditorTest, ViewModeChangesNothing) {
  const JournalEntry shown = entry(QStringLiteral("e1"), DateTime::local(2024, 1, 10));
  await(store.addJournalEntry(shown));
  auto state = editor(shown, true);
  EXPECT_EQ(state->title(), u"Journal Entry Details"_s);
  // Tries each way of changing the entry in turn; lines, date and totals must still be those of
  // the entry shown, and posting must neither store nor close.
  state->chooseAccount(0, 1);
  state->debitText(0)->setText(QStringLiteral("99"));
  state->addLine();
  state->removeLine(1);
  state->pickDate(QDate(2025, 1, 1));
  await(state->_post());
  EXPECT_EQ(state->lines(), shown.lines());
  EXPECT_EQ(state->date(), shown.date());
  EXPECT_EQ(state->totals().debits, 2500);
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_EQ(store.allJournalEntries(), QList<JournalEntry>{shown});
}

TEST_F(JournalEditorTest, RemovingEveryLineLeavesZeroTotals) {
  auto state = editor();
  fill(*state, 0, 0, QStringLiteral("5"), QString());
  // Index 0 twice: once the first line is gone, the second one has moved into its place.
  state->removeLine(0);
  state->removeLine(0);
  EXPECT_EQ(state->lineCount(), 0);
  EXPECT_TRUE(state->totals().isZero());
  EXPECT_EQ(state->totals().credits, 0);
}

TEST_F(JournalEditorTest, EscLeavesAtOnceWithoutChangesAndAsksBeforeLosingThem) {
  const JournalEntry stored = entry(QStringLiteral("e1"), DateTime::local(2024, 1, 10));
  await(store.addJournalEntry(stored));
  using Edit = std::function<void(JournalEntryEditorState&)>;
  // Changes are judged by value against the stored entry, not by whether something was typed: "25"
  // equals the stored 25.00, and a description put back to "Sale" is no change.
  const struct {
    const char* what;
    Edit edit;
    bool changes;
  } cases[] = {
      {"nothing", [](JournalEntryEditorState&) {}, false},
      {"the same amount written otherwise", [](JournalEntryEditorState& s) { s.debitText(0)->setText(u"25"_s); },
       false},
      {"a description typed and taken back",
       [](JournalEntryEditorState& s) {
         s.description()->setText(u"Sale!"_s);
         s.description()->setText(u"Sale"_s);
       },
       false},
      {"the description", [](JournalEntryEditorState& s) { s.description()->setText(u"Refund"_s); }, true},
      {"the date", [](JournalEntryEditorState& s) { s.pickDate(QDate(2024, 1, 11)); }, true},
      {"an account", [](JournalEntryEditorState& s) { s.chooseAccount(0, 1); }, true},
      {"an amount", [](JournalEntryEditorState& s) { s.debitText(0)->setText(u"26"_s); }, true},
      // It counts as 0, as the empty credit did, but what was typed is lost.
      {"an amount that does not read", [](JournalEntryEditorState& s) { s.creditText(0)->setText(u"abc"_s); }, true},
      {"a line added", [](JournalEntryEditorState& s) { s.addLine(); }, true},
      {"a line removed", [](JournalEntryEditorState& s) { s.removeLine(1); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    context.navigations.clear();
    // Each case edits a fresh editor on the same stored entry, so changes do not add up from one
    // case to the next.
    auto state = editor(stored);
    c.edit(*state);
    EXPECT_EQ(state->hasChanges(), c.changes);
    if (!c.changes) {
      await(state->_leaveAsking());
      // A single record that is the pop shows that no question was asked.
      ASSERT_EQ(context.navigations.size(), 1U);
      EXPECT_TRUE(popped(QVariant()));
      continue;
    }
    // "Keep Editing" stays; "Discard" leaves without a result, nothing stored.
    context.dialogAnswers = {false};
    // Answering no leaves just the dialog on record: nothing closed, and the editor can be asked
    // again.
    await(state->_leaveAsking());
    ASSERT_EQ(context.navigations.size(), 1U);
    EXPECT_EQ(context.navigations[0].kind, Kind::dialog);
    // Points into the recorded navigation, so it is read before the next attempt to leave adds
    // more records.
    const auto* question = std::get_if<routes::Confirm>(&context.navigations[0].route);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title, u"Discard changes?"_s);
    context.dialogAnswers = {true};
    await(state->_leaveAsking());
    EXPECT_TRUE(popped(QVariant()));
    EXPECT_EQ(store.allJournalEntries(), QList<JournalEntry>{stored});
  }

  // A new entry: the first change counts; one only shown never asks.
  context.navigations.clear();
  auto fresh = editor();
  EXPECT_FALSE(fresh->hasChanges());
  // An amount alone is enough for a new entry to count as changed, compared with its blank start.
  fill(*fresh, 0, 0, u"5"_s, QString());
  EXPECT_TRUE(fresh->hasChanges());
  auto shown = editor(stored, true);
  // The text controller itself takes the text, but in view mode there is nothing to lose, so the
  // page closes without a dialog.
  shown->description()->setText(u"typed"_s);
  await(shown->_leaveAsking());
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_TRUE(popped(QVariant()));
}

}  // namespace
}  // namespace venquil
