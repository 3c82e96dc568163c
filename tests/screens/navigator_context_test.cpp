/*
 * Checks two ways of serving a screen's navigation requests. In the first test a factory turns
 * each route into a widget and a navigator stacks it; a push stays pending as a task until a pop
 * hands it a result, so the pop has to come before that task is waited for. In the second test
 * requests are only recorded, and the answers come from queues filled beforehand.
 */
#include "screens/navigator_context.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QLabel>

#include "ui/notices.h"

namespace venquil {
namespace {

// Pages named after their route; dialogs answer with their title at once.
QWidget* makeView(const Route& route, ScreenContext& /*context*/) {
  if (const auto* message = std::get_if<routes::Message>(&route)) {
    auto* dialog = new QDialog;
    dialog->setWindowTitle(message->title);
    // Queued, so the dialog closes only when the event loop next runs, after this function has
    // returned it to the caller. Closing it here directly would answer before anyone could wait
    // for it.
    QMetaObject::invokeMethod(
        dialog, [dialog] { ui::closeDialog(dialog, dialog->windowTitle()); }, Qt::QueuedConnection);
    return dialog;
  }
  if (const auto* selection = std::get_if<routes::CompanySelection>(&route)) {
    return new QLabel(QStringLiteral("companies of ") + selection->userEmail);
  }
  return new QLabel(QStringLiteral("page %1").arg(route.index()));
}

TEST(NavigatorContext, TurnsRoutesIntoViewsOnTheNavigator) {
  QWidget window;
  auto* nav = new ui::Navigator(&window);
  NavigatorContext context(nav, makeView);
  (void)context.replaceAll(routes::Login{});
  // The task is kept, not waited for: its result comes with the pop further down, and waiting here
  // would block the test.
  QCoro::Task<QVariant> selection = context.push(routes::CompanySelection{.userEmail = QStringLiteral("a@b.c")});
  ASSERT_EQ(nav->depth(), 2);
  EXPECT_EQ(qobject_cast<QLabel*>(nav->top())->text(), QStringLiteral("companies of a@b.c"));

  EXPECT_EQ(QCoro::waitFor(context.showDialog(routes::Message{.title = QStringLiteral("Hello")})),
            QVariant(QStringLiteral("Hello")));

  context.showNotice(QStringLiteral("Saved"));
  context.showError(QStringLiteral("Refused"));
  ASSERT_NE(ui::Notices::of(nav)->current(), nullptr);
  EXPECT_EQ(ui::Notices::of(nav)->current()->message, QStringLiteral("Saved"));
  // The second notice queues behind the first, so "Saved" is still the current one and one is
  // waiting.
  EXPECT_EQ(ui::Notices::of(nav)->waiting(), 1);

  context.pop(true);
  EXPECT_EQ(QCoro::waitFor(selection), QVariant(true));
  EXPECT_EQ(nav->depth(), 1);
}

}  // namespace
}  // namespace venquil

#include "support/recording_context.h"

namespace venquil {
namespace {

TEST(RecordingContext, RecordsAndAnswersFromItsQueues) {
  test::RecordingContext context;
  context.dialogAnswers.push_back(true);
  EXPECT_EQ(QCoro::waitFor(context.showDialog(routes::Confirm{.title = QStringLiteral("Delete?")})), QVariant(true));
  // No page answer was queued, so the push comes back with an invalid QVariant.
  EXPECT_FALSE(QCoro::waitFor(context.push(routes::MainShell{})).isValid());
  context.showError(QStringLiteral("No"));
  // Dialogs and pushes share one list in call order, so the confirm question is entry 0 and the
  // shell entry 1.
  ASSERT_EQ(context.navigations.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<routes::Confirm>(context.navigations[0].route));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("No")});
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
}

}  // namespace
}  // namespace venquil
