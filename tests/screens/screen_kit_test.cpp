// The screen kit's state bases: launching, attempting, asking and closing,
// a store call's outcome and the delete flow, on a small state of their own
// with a recording context.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QSignalSpy>
#include <memory>

#include "backend/backend_error.h"
#include "core/log.h"
#include "screens/dialog_state.h"
#include "screens/kit/delete_flow.h"
#include "screens/kit/store_outcome.h"
#include "support/async.h"
#include "support/recording_context.h"

namespace venquil {
namespace {

using namespace std::chrono_literals;
using test::await;

// Each helper below that fails throws with this text, so an expected notice is the caller's prefix
// followed by it, and the log test can look for it in the lines.
const QString kLocked = QStringLiteral("the data file is locked by another program.");

// A QCoro task starts running when it is called, so this one gets as far as the sleep and then
// waits. That gap lets a test delete the state before the value or the exception arrives.
QCoro::Task<int> answerLater(int value, bool fail) {
  co_await QCoro::sleepFor(1ms);
  if (fail) throw backend::BackendError(backend::codes::kUnavailable, kLocked);
  co_return value;
}

// The counterpart without a value, for the overloads of attempt and outcomeOf that can only work
// or fail.
QCoro::Task<> workLater(bool fail) {
  co_await QCoro::sleepFor(1ms);
  if (fail) throw backend::BackendError(backend::codes::kUnavailable, kLocked);
}

// What a store call answers: nothing (done), a refusal, or a failure.
enum class Answer { done, refuse, fail };
// A refusal is shown as it stands, whereas a failure gets the caller's prefix; the expected
// notices below differ in just that.
const QString kInUse = QStringLiteral("Cannot delete item. It is used in existing invoices.");

// A failure travels as an exception, a refusal as the returned value. A Refusal left empty means
// the store did what was asked.
QCoro::Task<Refusal> storeAnswerLater(Answer answer) {
  co_await QCoro::sleepFor(1ms);
  if (answer == Answer::fail) throw backend::BackendError(backend::codes::kUnavailable, kLocked);
  Refusal refusal;
  if (answer == Answer::refuse) refusal = kInUse;
  co_return refusal;
}

// Opens the kit's protected helpers to the tests.
class ProbeState : public ScreenState {
 public:
  explicit ProbeState(ScreenContext& context) : ScreenState(context) {}
  using ScreenState::attempt;
  using ScreenState::confirm;
  using ScreenState::setBusy;

  // Ends itself before its first wait, as a screen does when a sign-in
  // answers at once and the router replaces it; then fails.
  QCoro::Task<> endItselfThenFail() {
    // The state must come from new and have no other owner. After this line no member may be
    // touched: the remaining steps use a free function and a local in the coroutine's own frame,
    // which outlives the object.
    delete this;
    auto work = workLater(true);
    co_await std::move(work);
  }
  // Fails while the state still exists, so launch is tested with a live state as well as with one
  // that has ended itself.
  QCoro::Task<> failAfterWait() {
    auto work = workLater(true);
    co_await std::move(work);
  }
};

// Tests create it with new and do not delete it themselves: closing it schedules its deletion, and
// the end of its screen takes it along.
class ProbeDialog : public DialogState {
 public:
  explicit ProbeDialog(ScreenState& screen) : DialogState(screen) {}
  using DialogState::finish;
  using DialogState::setSaving;
};

// The tests' own code runs outside an event loop, where an object passed to deleteLater would
// stay. A null receiver delivers the pending deletions of every object in this thread.
void processDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ScreenKitTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ensureApplication(); }

  // Shared by all the cases of a test's table, so each loop clears the notices or navigations it
  // is about to check.
  test::RecordingContext context;
};

// Crosses failing with the state ending early. The value reaches the caller even when the state
// has gone, as the last row's 7 shows; the notice needs both a failure and a living state.
TEST_F(ScreenKitTest, AttemptGivesTheValueOrTurnsTheFailureIntoOneRedNotice) {
  struct Case {
    bool fail;
    bool endStateMidway;
    std::optional<int> answer;
    QStringList notices;
  };
  const Case cases[] = {
      {false, false, 7, {}},
      {true, false, std::nullopt, {QStringLiteral("Error saving entry: ") + kLocked}},
      // Nothing is shown for a screen that has gone.
      {true, true, std::nullopt, {}},
      {false, true, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fail " << c.fail << ", ended " << c.endStateMidway);
    context.notices.clear();
    auto* state = new ProbeState(context);
    // Becomes null when a case deletes the state midway, so the clean-up at the end of the loop
    // deletes either the living state or a null pointer, which does nothing.
    QPointer<ProbeState> alive(state);
    // By the time attempt returns, the work is waiting in its sleep. The deletion on the next line
    // therefore falls between the start of the work and its answer.
    auto running = state->attempt(answerLater(7, c.fail), QStringLiteral("Error saving entry: "));
    if (c.endStateMidway) delete state;
    const std::optional<int> answer = await(std::move(running));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(context.noticeTexts(), c.notices);
    for (const ui::Notice& notice : context.notices)
      EXPECT_EQ(notice.style, ui::NoticeStyle::error);
    delete alive.data();
  }
}

// With no value to hand back, the result is a bool: true and silent when the work ends normally,
// false with one prefixed notice when it throws.
TEST_F(ScreenKitTest, AttemptWithoutValueSaysWhetherItWorked) {
  ProbeState state(context);
  EXPECT_TRUE(await(state.attempt(workLater(false), QStringLiteral("Could not log out: "))));
  EXPECT_TRUE(context.notices.empty());
  EXPECT_FALSE(await(state.attempt(workLater(true), QStringLiteral("Could not log out: "))));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Could not log out: ") + kLocked});

  // Work that ends the state before its first wait (a step that takes its page away):
  // started only after the state was noted, and nothing is said for it.
  context.notices.clear();
  auto* ending = new ProbeState(context);
  // Passes a callable and not a task. A task would start while the argument is evaluated, and the
  // state would be deleted before attempt was even entered on it.
  EXPECT_FALSE(await(ending->attempt([ending] { return ending->endItselfThenFail(); }, QStringLiteral("Oops: "))));
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(ScreenKitTest, LaunchedWorkThatFailsIsLoggedNotLost) {
  // Has to exist before the launches, so that it is in place when their failures are logged.
  const LogCapture log;
  ProbeState state(context);
  state.launch(&ProbeState::failAfterWait);
  // Also a state that the work ends before its first wait: launch touches
  // nothing of it afterwards (the sanitizer build would see it).
  auto* ending = new ProbeState(context);
  ending->launch(&ProbeState::endItselfThenFail);
  // launch hands back nothing to await. Both pieces of work fail after about 1 ms, so 20 ms of
  // running event loop leaves room for both log lines.
  await(QCoro::sleepFor(20ms));
  ASSERT_EQ(log.lines().size(), 2);
  for (const QString& line : log.lines()) {
    EXPECT_TRUE(line.contains(kLocked)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"ProbeState") || line.contains(u"ScreenState")) << line.toStdString();
  }
}

TEST_F(ScreenKitTest, ConfirmIsTrueOnlyForTheConfirmingButton) {
  struct Case {
    QVariant answer;
    bool confirmed;
  };
  // The empty QVariant stands for a dialog closed without choosing a button, which must count as a
  // no.
  const Case cases[] = {{true, true}, {false, false}, {QVariant(), false}};
  for (const Case& c : cases) {
    context.navigations.clear();
    // Queued before confirm runs, because the context answers the question from this list.
    context.dialogAnswers.push_back(c.answer);
    ProbeState state(context);
    const bool confirmed =
        await(state.confirm(routes::Confirm{.title = QStringLiteral("Delete Account?"), .destructive = true}));
    EXPECT_EQ(confirmed, c.confirmed) << c.answer.toString().toStdString();
    ASSERT_EQ(context.navigations.size(), 1U);
    const auto* asked = std::get_if<routes::Confirm>(&context.navigations[0].route);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->title, QStringLiteral("Delete Account?"));
    EXPECT_TRUE(asked->destructive);
  }
}

TEST_F(ScreenKitTest, AStoreCallsOutcomeSaysHowItWentAndShowsRefusalsAndFailuresOnce) {
  using enum StoreOutcome::Kind;
  struct Case {
    Answer answer;
    bool endStateMidway;
    StoreOutcome outcome;
    QStringList notices;
  };
  // The outcome's text leaves out the prefix that the notice carries. When the state has gone, the
  // kind is gone but the text still tells what the store said, and the third member records that
  // the store did the work.
  const Case cases[] = {
      {Answer::done, false, {done, {}}, {}},
      {Answer::refuse, false, {refused, kInUse}, {kInUse}},
      {Answer::fail, false, {failed, kLocked}, {QStringLiteral("Error saving product: ") + kLocked}},
      // A screen that went hears of nothing, whatever the store said.
      {Answer::done, true, {gone, {}, true}, {}},
      {Answer::refuse, true, {gone, kInUse}, {}},
      {Answer::fail, true, {gone, kLocked}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "answer " << int(c.answer) << ", ended " << c.endStateMidway);
    context.notices.clear();
    auto* state = new ProbeState(context);
    QPointer<ProbeState> alive(state);
    auto running = outcomeOf(*state, storeAnswerLater(c.answer), QStringLiteral("Error saving product: "));
    if (c.endStateMidway) delete state;
    const StoreOutcome outcome = await(std::move(running));
    EXPECT_EQ(outcome.kind, c.outcome.kind);
    EXPECT_EQ(outcome.text, c.outcome.text);
    // Independent of the screen: the row with done and an ended state has the kind gone, yet
    // storeDidIt() must still be true.
    EXPECT_EQ(outcome.storeDidIt(), c.answer == Answer::done);
    EXPECT_EQ(context.noticeTexts(), c.notices);
    for (const ui::Notice& notice : context.notices)
      EXPECT_EQ(notice.style, ui::NoticeStyle::error);
    delete alive.data();
  }
  // A call that cannot refuse: done or failed.
  ProbeState state(context);
  context.notices.clear();
  EXPECT_EQ(await(outcomeOf(state, workLater(false), QStringLiteral("Oops: "))).kind, done);
  EXPECT_EQ(await(outcomeOf(state, workLater(true), QStringLiteral("Oops: "))).kind, failed);
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Oops: ") + kLocked});
}

// The order under test is a known refusal first, then the question, then the store call; whichever
// step stops the flow decides the outcome and the one notice, if there is one.
TEST_F(ScreenKitTest, EveryDeleteAsksFirstUnlessItIsKnownToBeRefusedAndTellsOnlyWhatHappened) {
  using enum StoreOutcome::Kind;
  const QString deleted = QStringLiteral("Product deleted.");
  struct Case {
    const char* name;
    bool refusedBeforeAsking;
    bool asks;
    QVariant reply;  // to the question
    Answer answer;
    StoreOutcome::Kind outcome;
    int storeCalls;
    QStringList notices;
  };
  const Case cases[] = {
      {"yes", false, true, true, Answer::done, done, 1, {deleted}},
      {"no", false, true, false, Answer::done, declined, 0, {}},
      {"dismissed", false, true, QVariant(), Answer::done, declined, 0, {}},
      {"known refusal", true, true, true, Answer::done, refused, 0, {kInUse}},
      {"store refuses", false, true, true, Answer::refuse, refused, 1, {kInUse}},
      {"store fails",
       false,
       true,
       true,
       Answer::fail,
       failed,
       1,
       {QStringLiteral("Error deleting product: ") + kLocked}},
      {"no question", false, false, QVariant(), Answer::done, done, 1, {deleted}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.notices.clear();
    context.navigations.clear();
    // Assigned, not appended: the known refusal leaves its answer unused, and that leftover must
    // not answer the question of the next case.
    context.dialogAnswers = {c.reply};
    ProbeState state(context);
    int calls = 0;
    const Answer answer = c.answer;
    Deletion deletion{
        .erase =
            [&calls, answer] {
              ++calls;
              return storeAnswerLater(answer);
            },
        .failurePrefix = QStringLiteral("Error deleting product: "),
        .deleted = ui::Notice{.message = deleted},
    };
    // Both members are optional. Without a refusal the flow goes on to the question, and without a
    // question it goes straight to the store.
    if (c.refusedBeforeAsking) deletion.refusal = kInUse;
    if (c.asks) deletion.question = deleteQuestion(QStringLiteral("Delete Product?"), QStringLiteral("Sure?"));
    const StoreOutcome outcome = await(confirmThenDelete(state, std::move(deletion)));
    EXPECT_EQ(outcome.kind, c.outcome);
    EXPECT_EQ(calls, c.storeCalls);
    EXPECT_EQ(context.noticeTexts(), c.notices);
    // The known refusal also carries a question, but it must end the flow before that is shown,
    // hence no navigation in that case.
    EXPECT_EQ(context.navigations.size(), c.asks && !c.refusedBeforeAsking ? 1U : 0U);
  }
}

TEST_F(ScreenKitTest, BusyAndSavingFlagsSignalOnlyChanges) {
  ProbeState screen(context);
  auto* dialog = new ProbeDialog(screen);
  QSignalSpy busy(&screen, &ScreenState::busyChanged);
  QSignalSpy saving(dialog, &DialogState::savingChanged);
  screen.setBusy(true);
  screen.setBusy(true);
  screen.setBusy(false);
  dialog->setSaving(true);
  dialog->setSaving(true);
  // The calls true, true, false change the flag twice, and the repeated true is silent. For
  // saving, true, true is a single change.
  EXPECT_EQ(busy.count(), 2);
  EXPECT_EQ(saving.count(), 1);
  EXPECT_TRUE(dialog->isSaving());
}

TEST_F(ScreenKitTest, ADialogStateClosesOnceWhateverClosesItAndGoesWithItsScreen) {
  // Held by pointer so that the test can end the screen at a chosen moment, while a dialog is
  // still open.
  auto screen = std::make_unique<ProbeState>(context);
  // Finished with success: announced once, closed, gone after the loop turns.
  QPointer<ProbeDialog> done(new ProbeDialog(*screen));
  QSignalSpy finished(done.data(), &DialogState::finished);
  done->finish();
  done->close();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(done->isClosed());
  // Closing only schedules the deletion, which is why isClosed() could still be read above. The
  // pointer turns null once the deferred deletion is delivered.
  processDeferredDeletes();
  EXPECT_TRUE(done.isNull());

  // Closed twice (Cancel, then the dialog's own finished signal).
  QPointer<ProbeDialog> cancelled(new ProbeDialog(*screen));
  cancelled->close();
  cancelled->close();
  processDeferredDeletes();
  EXPECT_TRUE(cancelled.isNull());

  // Left open when the screen goes.
  QPointer<ProbeDialog> open(new ProbeDialog(*screen));
  // No deferred deletions are processed here: an open dialog has to be gone as soon as its screen
  // is destroyed.
  screen.reset();
  EXPECT_TRUE(open.isNull());
}

}  // namespace
}  // namespace venquil
