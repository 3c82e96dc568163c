/*
 * Checks a page stack whose push returns a coroutine task that finishes when that page leaves the
 * stack, with the value it was popped or replaced with, or an invalid QVariant when there is none.
 * The fixture puts a root page on a shown navigator, so each test starts at depth 1. Tests keep
 * the task, make the page leave and read the answer through QCoro::waitFor, which runs an event
 * loop until the task finishes. Dialogs follow the same pattern. Pages and dialogs are deleted
 * through the event queue, so deletion is checked only after settle().
 */
#include "ui/navigator.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace venquil::ui {
namespace {

QWidget* page(const char* name) {
  auto* label = new QLabel(QString::fromLatin1(name));
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Lets queued completions and deferred deletions run.
void settle() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  // processEvents() leaves DeferredDelete events in the queue, so deleteLater() takes effect here
  // only by sending them explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nav = new Navigator;
    nav->resize(400, 300);
    nav->show();
    (void)nav->push(page("root"));
  }
  void TearDown() override { delete nav; }
  Navigator* nav = nullptr;
};

TEST_F(NavigatorTest, PushGivesBackWhatThePageIsPoppedWith) {
  QCoro::Task<QVariant> result = nav->push(page("editor"));
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_EQ(nav->top()->objectName(), QStringLiteral("editor"));
  EXPECT_FALSE(result.isReady());

  // Taken before the pop, because top() gives the root page afterwards.
  QPointer<QWidget> editor = nav->top();
  EXPECT_TRUE(nav->pop(true));
  EXPECT_EQ(QCoro::waitFor(result), QVariant(true));
  EXPECT_EQ(nav->top()->objectName(), QStringLiteral("root"));
  settle();
  EXPECT_TRUE(editor.isNull()) << "a popped page is deleted";

  // A pop without a value answers nothing; the root page is never popped.
  QCoro::Task<QVariant> second = nav->push(page("viewer"));
  nav->pop();
  EXPECT_FALSE(QCoro::waitFor(second).isValid());
  EXPECT_FALSE(nav->pop(1));
  EXPECT_EQ(nav->depth(), 1);
}

TEST_F(NavigatorTest, APushedPageKeepsTheFieldItFocusedElseTakesTheKeysItself) {
  // QApplication::focusWidget() only reports a widget in the active window, so the focus checks
  // need an active navigator first.
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
  // The page beneath holds the focus, as after a click on its add button.
  auto* list = new QWidget;
  auto* add = new QPushButton(QStringLiteral("Add"), list);
  (void)nav->push(list);
  add->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), add);

  auto* form = new QWidget;
  form->setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(form);
  layout->addWidget(new QPushButton(QStringLiteral("Back")));
  auto* first = new QLineEdit;
  layout->addWidget(first);
  layout->addWidget(new QLineEdit);
  // Focus is asked for before the form is shown, so Qt only remembers it. The Back button comes
  // earlier in the layout, so merely focusing the first child would land on the wrong widget.
  first->setFocus();
  (void)nav->push(form);
  EXPECT_EQ(QApplication::focusWidget(), first);

  // No child here has asked for focus, so the page itself gets it; a QLabel's default policy is
  // NoFocus, hence the explicit one.
  QWidget* plain = page("plain");
  plain->setFocusPolicy(Qt::ClickFocus);
  (void)nav->push(plain);
  EXPECT_EQ(QApplication::focusWidget(), plain);
}

TEST_F(NavigatorTest, ReplacementAnswersTheReplacedPageAndTheNewOneWaitsItsTurn) {
  QCoro::Task<QVariant> first = nav->push(page("first"));
  QCoro::Task<QVariant> second = nav->pushReplacement(page("second"), QStringLiteral("replaced"));
  EXPECT_EQ(QCoro::waitFor(first), QVariant(QStringLiteral("replaced")));
  // Still 2: the new page takes the place of the replaced one, where a push would give 3.
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_EQ(nav->top()->objectName(), QStringLiteral("second"));
  nav->pop(42);
  EXPECT_EQ(QCoro::waitFor(second), QVariant(42));
}

TEST_F(NavigatorTest, ReplacingTheWholeStackEndsEveryWaitQuietly) {
  QCoro::Task<QVariant> a = nav->push(page("a"));
  QCoro::Task<QVariant> b = nav->push(page("b"));
  QPointer<QWidget> pageA = nav->top();
  (void)nav->replaceAll(page("shell"));
  // Were a task left unfinished, waitFor would block here instead of failing the check.
  EXPECT_FALSE(QCoro::waitFor(a).isValid());
  EXPECT_FALSE(QCoro::waitFor(b).isValid());
  EXPECT_EQ(nav->depth(), 1);
  EXPECT_EQ(nav->top()->objectName(), QStringLiteral("shell"));
  EXPECT_FALSE(nav->canPop()) << "no way back to the pages before";
  settle();
  EXPECT_TRUE(pageA.isNull());
}

TEST_F(NavigatorTest, NavigatorOfFindsTheStackAPageIsOn) {
  QWidget* inner = new QLabel(QStringLiteral("inner"));
  auto* holder = new QWidget;
  inner->setParent(holder);
  (void)nav->push(holder);
  EXPECT_EQ(Navigator::of(inner), nav);
  QLabel loose;
  EXPECT_EQ(Navigator::of(&loose), nullptr);
}

TEST_F(NavigatorTest, DialogsAnswerWithTheirValueOrNothing) {
  auto* dialog = new QDialog;
  QPointer<QDialog> guard(dialog);
  QCoro::Task<QVariant> answered = nav->showDialog(dialog);
  EXPECT_TRUE(dialog->isVisible());
  closeDialog(dialog, QStringLiteral("1234"));
  EXPECT_EQ(QCoro::waitFor(answered), QVariant(QStringLiteral("1234")));
  settle();
  EXPECT_TRUE(guard.isNull()) << "a closed dialog is deleted";

  auto* dismissed = new QDialog;
  QCoro::Task<QVariant> nothing = nav->showDialog(dismissed);
  // QDialog rejects itself on Escape, so no value is given and the answer is an invalid QVariant.
  QTest::keyClick(dismissed, Qt::Key_Escape);
  EXPECT_FALSE(QCoro::waitFor(nothing).isValid());
}

TEST_F(NavigatorTest, ADialogGoesWithThePageThatAskedForIt) {
  (void)nav->push(page("asking"));
  auto* dialog = new QDialog;
  QPointer<QDialog> guard(dialog);
  QCoro::Task<QVariant> pending = nav->showDialog(dialog);
  (void)nav->replaceAll(page("elsewhere"));
  EXPECT_FALSE(QCoro::waitFor(pending).isValid());
  settle();
  EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace venquil::ui
