// The dialogs screens ask for by route, as the window shows them: over the
// window on a scrim, answering the keys and clicks a user gives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app/route_views.h"
#include "screens/navigator_context.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"

namespace venquil {
namespace {

// The ways a user can answer a dialog without aiming at a particular button.
enum class Gesture { escape, scrim, enter };

// Enter falls out of the switch to the last return, so every path gives a text while the switch
// still names each gesture and needs no default.
const char* gestureName(Gesture g) {
  switch (g) {
    case Gesture::escape:
      return "Esc";
    case Gesture::scrim:
      return "click outside";
    case Gesture::enter:
      break;
  }
  return "Enter";
}

// One dialog, one gesture and what should follow. When closes is false the gesture must be
// ignored, and answer is then what the dialog gives once its button closes it.
struct Case {
  const char* name;
  Route route;
  Gesture gesture;
  bool closes;
  QVariant answer;  // invalid: dismissed, which a question reads as no
};

class RouteDialogs : public testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 700);
    nav = new ui::Navigator(&window);
    // No layout manages the navigator, so it is sized by hand to fill the window. The dialogs are
    // later compared with the same rectangle.
    nav->setGeometry(window.rect());
    // The focus is on the page's second button: a dialog that closes must
    // bring it back there, not to the first one the window's chain offers.
    auto* screen = new QWidget;
    auto* row = new QHBoxLayout(screen);
    row->addWidget(new ui::Button(QStringLiteral("Back")));
    page = new ui::Button(QStringLiteral("Delete"));
    row->addWidget(page);
    (void)nav->push(screen);
    window.show();
    // Widgets report keyboard focus only in the active window. If it does not become active, the
    // failed ASSERT below keeps the test body from running.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->setFocus();
  }

  QWidget window;
  ui::Navigator* nav = nullptr;
  QPointer<QWidget> page;
  // Made with no services at all, so only routes whose views need none can be shown in these
  // tests.
  RouteViews views{RouteServices{}};
};

TEST_F(RouteDialogs, EveryKindCoversTheWindowAndAnswersEscAClickOutsideAndEnter) {
  NavigatorContext context(nav, [this](const Route& route, ScreenContext& c) { return views(route, c); });
  const Route confirm = routes::Confirm{.title = QStringLiteral("Delete Client?"),
                                        .text = QStringLiteral("Are you sure you want to delete \"Birch\"?"),
                                        .confirmLabel = QStringLiteral("Delete"),
                                        .destructive = true};
  const Route message = routes::Message{.title = QStringLiteral("Help & Support"), .text = QStringLiteral("Write.")};
  // The one dialog here that may not be dismissed: Esc and a click outside leave it open, and only
  // its button ends it.
  const Route restored = routes::Message{.title = QStringLiteral("Restore Complete"),
                                         .text = QStringLiteral("Data restored."),
                                         .closeLabel = QStringLiteral("Restart Now"),
                                         .dismissible = false,
                                         .raised = true};
  const Route formats = routes::PdfFormatChoice{};
  // A confirm answers true on Enter and the format choice answers the index of the entry, here 0.
  // A message has nothing to say, so even Enter gives an invalid answer.
  const std::vector<Case> cases{
      {"confirm", confirm, Gesture::escape, true, {}},
      {"confirm", confirm, Gesture::scrim, true, {}},
      {"confirm", confirm, Gesture::enter, true, true},
      {"message", message, Gesture::escape, true, {}},
      {"message", message, Gesture::scrim, true, {}},
      {"message", message, Gesture::enter, true, {}},
      {"restore complete", restored, Gesture::escape, false, {}},
      {"restore complete", restored, Gesture::scrim, false, {}},
      {"restore complete", restored, Gesture::enter, true, {}},
      // Enter chooses the entry with the focus: the first.
      {"pdf format", formats, Gesture::escape, true, {}},
      {"pdf format", formats, Gesture::scrim, true, {}},
      {"pdf format", formats, Gesture::enter, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + gestureName(c.gesture));
    // Each round starts from the focus that the round before gave back, so a loss stops the loop
    // here and does not confuse the next case.
    ASSERT_TRUE(page->hasFocus());
    // The task starts at once and puts the dialog up before it waits, so the dialog can be looked
    // for on the next line.
    QCoro::Task<QVariant> asking = context.showDialog(c.route);
    auto* dialog = window.findChild<ui::Dialog*>();
    ASSERT_NE(dialog, nullptr);
    // In the window, over all of it, not a window of its own.
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_TRUE(dialog->isOverlay());
    EXPECT_EQ(dialog->geometry(), window.rect());
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the focus goes into the dialog";
    const QPointer<ui::Dialog> guard(dialog);
    switch (c.gesture) {
      case Gesture::escape:
        // The key goes to whatever has the focus, as a real one would, so this also checks that
        // the content passes Esc on to the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
      case Gesture::scrim:
        // The dialog widget spans the whole window, so a point 5 pixels from its corner is on the
        // scrim and outside the panel.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        break;
      case Gesture::enter:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    }
    if (!c.closes) {
      EXPECT_TRUE(dialog->isVisible());
      // Still being visible is not enough: the caller's task must be waiting too, or the asker
      // would go on while the dialog is open.
      EXPECT_FALSE(asking.isReady());
      // What does close it: its one button.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(QCoro::waitFor(asking), c.answer);
    EXPECT_TRUE(page->hasFocus()) << "the focus comes back to the page";
    QTest::qWait(0);
    // The closed dialog has to be really deleted before the next round, because findChild would
    // otherwise be able to return it in place of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
  }
}

TEST_F(RouteDialogs, TheFocusComesBackWhenTheContentTookItWhileBeingBuilt) {
  // As a picker with a search field does.
  auto* dialog = new ui::Dialog(page);
  // The close only schedules the deletion, so the pointer can still be asked for its visibility
  // right after Esc.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setTitle(QStringLiteral("Choose"));
  auto* search = new QLineEdit;
  dialog->setContent(search);
  // The field asks for the focus before open() is called. A dialog that noted the previous focus
  // only on opening could miss the page's button and have nothing right to return to.
  search->setFocus();
  dialog->open();
  ASSERT_TRUE(search->hasFocus());
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(page->hasFocus()) << "not the page's first button";
}

TEST_F(RouteDialogs, ThePdfFormatChoiceHasACancel) {
  NavigatorContext context(nav, [this](const Route& route, ScreenContext& c) { return views(route, c); });
  QCoro::Task<QVariant> asking = context.showDialog(routes::PdfFormatChoice{});
  auto* dialog = window.findChild<ui::ListDialog*>();
  ASSERT_NE(dialog, nullptr);
  ui::Button* cancel = nullptr;
  for (ui::Button* b : dialog->findChildren<ui::Button*>()) {
    if (b->text() == QStringLiteral("Cancel")) cancel = b;
  }
  // The search above leaves null when no button has that text, and the click below needs a real
  // widget.
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // Cancel gives an invalid answer and not a number. A caller must test isValid() first, since
  // toInt() would turn it into 0, which is the first format.
  EXPECT_FALSE(QCoro::waitFor(asking).isValid());
}

TEST_F(RouteDialogs, ADialogGoesWithThePageThatAskedForIt) {
  NavigatorContext context(nav, [this](const Route& route, ScreenContext& c) { return views(route, c); });
  (void)nav->push(new QWidget);
  QCoro::Task<QVariant> asking = context.showDialog(routes::Confirm{.title = QStringLiteral("Delete Entry?")});
  // Guarded, because the dialog is destroyed along with the page and the last check needs to see
  // that happen.
  const QPointer<ui::Dialog> dialog = window.findChild<ui::Dialog*>();
  ASSERT_FALSE(dialog.isNull());
  // The page goes while its question is still open.
  nav->pop();
  // The task has to finish as a dismissal even though nobody answered; otherwise the code that
  // asked would wait for ever.
  EXPECT_FALSE(QCoro::waitFor(asking).isValid());
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 1000));
}

}  // namespace
}  // namespace venquil
