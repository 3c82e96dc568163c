/*
 * Checks the notices area that belongs to one window: where it places itself, how long a notice
 * stays and what its buttons do. A notice passed to show() becomes the current one, or waits in
 * line while another is up. The area hides once nothing is left. Time and layout changes arrive
 * through the event loop, so the tests poll with QTest::qWaitFor for up to 2000 ms instead of
 * checking at once. The fixture's 800 by 600 window gives the numbers behind the position checks.
 */
#include "ui/notices.h"

#include <gtest/gtest.h>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace venquil::ui {
namespace {

class NoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    notices = Notices::of(&window);
  }
  QWidget window;
  Notices* notices = nullptr;
};

TEST_F(NoticesTest, FourSecondsByDefaultAtTheBottomOfTheWindow) {
  EXPECT_EQ(Notice{}.duration, std::chrono::milliseconds(4000));
  EXPECT_EQ(Notices::of(&window), notices) << "one notices area per window";
  notices->show({.message = QStringLiteral("Saved")});
  ASSERT_NE(notices->current(), nullptr);
  EXPECT_EQ(notices->current()->message, QStringLiteral("Saved"));
  EXPECT_TRUE(notices->isVisible());
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: 600 - 16 - 1 = 583,
  // with rows 584 to 599 left free below.
  EXPECT_EQ(notices->geometry().bottom(), window.height() - 16 - 1);
  EXPECT_LE(notices->width(), 600);
  EXPECT_NEAR(notices->geometry().center().x(), window.width() / 2, 1);
}

TEST_F(NoticesTest, StandsAboveAMainButtonInItsWayAndLeavesItClickable) {
  // A page's main button across the bottom, where the notice would be.
  auto* create = new QPushButton(QStringLiteral("Create Invoice"), &window);
  // Covers rows 536 to 583, the same bottom row the notice would use, so the notice must end at
  // row 528 or higher.
  create->setGeometry(16, window.height() - 16 - 48, window.width() - 32, 48);
  create->show();
  Notices::keepClear(create);
  QSignalSpy clicked(create, &QAbstractButton::clicked);
  notices->show({.message = QStringLiteral("Please select a client")});
  EXPECT_FALSE(notices->geometry().intersects(create->geometry()));
  EXPECT_LE(notices->geometry().bottom(), create->geometry().top() - 8);
  QTest::mouseClick(create, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);

  // The button scrolls away: the notice goes back down to the edge.
  create->move(16, 100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices->geometry().bottom() == window.height() - 16 - 1; }, 2000));
  // A floating button at the corner, under part of the box.
  create->setGeometry(window.width() - 16 - 200, window.height() - 16 - 56, 200, 56);
  // The button now spans x 584 to 783 and y 528 to 583, to the right of the window's centre, so
  // only part of a centred box can overlap it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !notices->geometry().intersects(create->geometry()); }, 2000));
  // A hidden one is not in the way.
  create->hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices->geometry().bottom() == window.height() - 16 - 1; }, 2000));
}

TEST_F(NoticesTest, LeavesAfterItsDurationAndTheNextFollows) {
  QSignalSpy shown(notices, &Notices::shown);
  notices->show({.message = QStringLiteral("first"), .duration = std::chrono::milliseconds(30)});
  notices->show(
      {.message = QStringLiteral("second"), .style = NoticeStyle::error, .duration = std::chrono::milliseconds(30)});
  EXPECT_EQ(notices->current()->message, QStringLiteral("first"));
  // Counts only the notices behind the current one, so two calls to show() give 1.
  EXPECT_EQ(notices->waiting(), 1);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return notices->current() && notices->current()->message == QStringLiteral("second"); }, 2000));
  EXPECT_EQ(notices->current()->style, NoticeStyle::error);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices->current() == nullptr; }, 2000));
  EXPECT_FALSE(notices->isVisible());
  EXPECT_EQ(shown.count(), 2);
}

TEST_F(NoticesTest, ANoticeWithAnActionStaysUntilPressedOrDismissed) {
  int pressed = 0;
  notices->show({.message = QStringLiteral("Could not create the company"),
                 .style = NoticeStyle::error,
                 .duration = std::chrono::milliseconds(10),
                 .action = NoticeAction{.label = QStringLiteral("Details"), .onPressed = [&] { ++pressed; }}});
  // Ten times the notice's duration, long enough for a timer to have removed it.
  QTest::qWait(100);
  ASSERT_NE(notices->current(), nullptr) << "the duration does not apply while an action is offered";

  // Press the action: it runs once and the notice goes.
  ASSERT_FALSE(notices->actionRect().isEmpty());
  // actionRect() is in the coordinates of the notices area, as mouseClick() expects a point inside
  // its widget.
  QTest::mouseClick(notices, Qt::LeftButton, {}, notices->actionRect().center());
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(notices->current(), nullptr);

  notices->show({.message = QStringLiteral("again"),
                 .action = NoticeAction{.label = QStringLiteral("Details"), .onPressed = [&] { ++pressed; }}});
  QTest::mouseClick(notices, Qt::LeftButton, {}, notices->closeRect().center());
  EXPECT_EQ(notices->current(), nullptr);
  EXPECT_EQ(pressed, 1) << "dismissing does not run the action";
}

TEST_F(NoticesTest, ATimedActionLeavesWithItsNoticeAfterTheDuration) {
  notices->show({.message = QStringLiteral("Invoice deleted."),
                 .duration = std::chrono::milliseconds(30),
                 .action = NoticeAction{.label = QStringLiteral("Undo"), .onPressed = [] {}, .timed = true}});
  // Checked while the notice is still up; the timed flag lets the 30 ms apply even though an
  // action is offered, unlike an action without it.
  ASSERT_FALSE(notices->actionRect().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return notices->current() == nullptr; }, 2000));
}

}  // namespace
}  // namespace venquil::ui
