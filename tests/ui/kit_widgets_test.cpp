/*
 * Drives the kit's widgets with synthetic key presses and clicks and checks what a user or caller
 * would notice: signals, geometry, selection and painted pixels. Signal spies are attached after
 * the initial state is set, so their counts cover only the steps under test. The dialog tests
 * share a fixture that supplies a visible window to open over. The theme is one object shared by
 * all tests, so those that switch it to dark set it back to light before they end.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QSvgRenderer>
#include <QTest>

#include <memory>

#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/kit_style.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/text_field.h"

#include <QTimer>

namespace venquil::ui {
namespace {

TEST(Icons, EveryIconIsCompiledInAndDrawnAtTheScreensDensity) {
  // Walks the enum by number, so the values must run without gaps from none to work. An icon
  // placed after work would not be visited.
  for (int i = static_cast<int>(Icon::none) + 1; i <= static_cast<int>(Icon::work); ++i) {
    const auto icon = static_cast<Icon>(i);
    SCOPED_TRACE(iconPath(icon).toStdString());
    ASSERT_FALSE(iconPath(icon).isEmpty()) << "icon " << i << " has no file";
    EXPECT_TRUE(QSvgRenderer(iconPath(icon)).isValid());
    if (hasFilledVariant(icon)) {
      EXPECT_TRUE(iconPath(icon, IconStyle::filled).endsWith(QStringLiteral("-fill.svg")));
      EXPECT_TRUE(QSvgRenderer(iconPath(icon, IconStyle::filled)).isValid());
    } else {
      // Asking for the filled style of an icon that has none falls back to its ordinary file.
      EXPECT_EQ(iconPath(icon, IconStyle::filled), iconPath(icon));
    }
  }
  // Vectors rendered for the density: 24 logical pixels at 200 % are 48
  // device pixels, tinted in the asked colour.
  for (const qreal dpr : {1.0, 1.5, 2.0}) {
    const QPixmap pm = iconPixmap(Icon::lock, 24, QColor(0x2e7d32), dpr);
    // At 150 % the 24 logical pixels become 36 device pixels.
    EXPECT_EQ(pm.width(), qRound(24 * dpr));
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), dpr);
    const QImage image = pm.toImage();
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() > 0) ++covered;
        // Only fully opaque pixels must match the tint exactly; smoothed edge pixels are left out,
        // as their colour can shift in rounding.
        if (c.alpha() == 255) {
          EXPECT_EQ(c.rgb(), QColor(0x2e7d32).rgb());
        }
      }
    }
    // At least an eighth must be painted, 72 of 576 pixels at 100 %, so a blank or nearly blank
    // picture fails.
    EXPECT_GT(covered, image.width() * image.height() / 8);
  }
}

// Gives each test its own shown 800 by 600 window. The dialogs lie inside it as overlays, and a
// child widget counts as visible only while its window is shown.
class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
  }
  std::unique_ptr<QWidget> window;
};

TEST_F(DialogTest, CoversTheWindowAndClosesOnEscapeOrAClickOutsideWhenDismissible) {
  // One way of trying to close the dialog, with closes as the expected outcome; byEscape picks the
  // key, and otherwise the mouse is used.
  struct Case {
    const char* name;
    bool dismissible;
    bool byEscape;
    bool closes;
  };
  // The last row sets the rule apart: setDismissible(false) stops clicks outside the card from
  // closing the dialog, but Escape still closes it.
  for (const Case& c : {Case{"esc, dismissible", true, true, true}, Case{"scrim, dismissible", true, false, true},
                        Case{"scrim, not dismissible", false, false, false},
                        Case{"esc, not dismissible by a tap", false, true, true}}) {
    SCOPED_TRACE(c.name);
    auto* dialog = Dialog::confirm(window.get(), QStringLiteral("Delete Client?"), QStringLiteral("Sure?"),
                                   QStringLiteral("Cancel"), QStringLiteral("Delete"), ButtonTone::danger);
    dialog->setDismissible(c.dismissible);
    QSignalSpy finished(dialog, &QDialog::finished);
    dialog->open();
    // The dialog fills the window and the card sits within it, so the area around the card belongs
    // to the dialog and receives the clicks outside.
    EXPECT_EQ(dialog->geometry(), window->rect());
    EXPECT_TRUE(dialog->geometry().contains(dialog->card()->geometry()));
    if (c.byEscape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      // The point near the corner lies outside the card. In the dismissible row the dialog has
      // already finished when the second click arrives, so that click tells something only in the
      // row that stays open.
      QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
      // A click on the card itself never closes it.
      QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->card()->geometry().center());
    }
    EXPECT_EQ(finished.count(), c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    }
    EXPECT_EQ(dialog->isVisible(), !c.closes);
    // Deleted in each round, so that the next dialog does not open over one that stayed visible.
    delete dialog;
  }
}

TEST_F(DialogTest, ActionsAnswerThroughFinished) {
  auto* dialog = Dialog::confirm(window.get(), QStringLiteral("Delete Account?"), QStringLiteral("Sure?"),
                                 QStringLiteral("Cancel"), QStringLiteral("Delete"), ButtonTone::danger);
  QSignalSpy finished(dialog, &QDialog::finished);
  dialog->open();
  auto buttons = dialog->findChildren<Button*>();
  ASSERT_EQ(buttons.size(), 2);
  // The tone confirms that the second button found is the confirming one before it is clicked.
  EXPECT_EQ(buttons.at(1)->tone(), ButtonTone::danger);
  QTest::mouseClick(buttons.at(1), Qt::LeftButton);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
  delete dialog;
}

TEST_F(DialogTest, TabStaysInsideAnOpenDialog) {
  // A focusable sibling behind the dialog, there to catch the focus if Tab should leave the
  // overlay.
  auto* outside = new Button(QStringLiteral("Behind"), ButtonKind::filled, window.get());
  outside->show();
  auto* dialog = Dialog::confirm(window.get(), QStringLiteral("Q"), QStringLiteral("?"), QStringLiteral("No"),
                                 QStringLiteral("Yes"));
  dialog->open();
  // Five steps are more than the dialog's two buttons, so the focus has to go round at least once.
  for (int i = 0; i < 5; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (focus) {
      EXPECT_TRUE(dialog->isAncestorOf(focus)) << "step " << i;
    }
    // With no focused widget the key goes to the dialog itself, and the ancestor check is skipped
    // for that step.
    QTest::keyClick(focus ? focus : dialog, Qt::Key_Tab);
  }
  EXPECT_FALSE(outside->hasFocus());
  delete dialog;
}

TEST_F(DialogTest, ModalSpinnerIgnoresTheUserAndEndsOnlyFromCode) {
  // On the stack although it has a parent: it is destroyed at the end of the test, before the
  // fixture's window, and so is not deleted twice.
  ModalSpinner spinner(window.get());
  QSignalSpy finished(&spinner, &QDialog::finished);
  spinner.open();
  QTest::keyClick(&spinner, Qt::Key_Escape);
  QTest::mouseClick(&spinner, Qt::LeftButton, {}, QPoint(3, 3));
  // Even close() is refused, so code that shows the spinner has to end it with accept(), as below.
  spinner.close();
  EXPECT_TRUE(spinner.isVisible());
  EXPECT_EQ(finished.count(), 0);
  spinner.accept();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_FALSE(spinner.isVisible());
}

TEST_F(DialogTest, ListDialogReportsTheChosenEntry) {
  ListDialog dialog(
      QStringLiteral("Select PDF Format"),
      {{QStringLiteral("Original Copy"), Icon::fileCopy}, {QStringLiteral("Customer Copy"), Icon::person}},
      window.get());
  QSignalSpy chosen(&dialog, &ListDialog::chosen);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.open();
  auto rows = dialog.findChildren<ListRow*>();
  ASSERT_EQ(rows.size(), 2);
  QTest::mouseClick(rows.at(1), Qt::LeftButton);
  ASSERT_EQ(chosen.count(), 1);
  // The signal carries the zero-based position in the list, here 1 for Customer Copy, and
  // chosenIndex() still gives it after the dialog has finished.
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
  EXPECT_EQ(dialog.chosenIndex(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

TEST_F(DialogTest, DatePickerKeepsToItsRangeAndAnswersTheChosenDate) {
  const QDate first(1940, 1, 1);
  const QDate last(2024, 6, 30);
  DatePickerDialog picker(QDate(2030, 1, 1), first, last, window.get());
  EXPECT_EQ(picker.selectedDate(), last) << "an initial date past the last is brought into range";
  picker.open();
  auto* calendar = picker.findChild<QWidget*>(QStringLiteral("calendar"));
  ASSERT_NE(calendar, nullptr);
  QTest::keyClick(calendar, Qt::Key_Right);
  // Right from the last allowed day would be 1 July, so the selection stays put.
  EXPECT_EQ(picker.selectedDate(), last);
  QTest::keyClick(calendar, Qt::Key_Left);
  QTest::keyClick(calendar, Qt::Key_Up);
  // One day back and then one week up: 30 June, 29 June, 22 June.
  EXPECT_EQ(picker.selectedDate(), QDate(2024, 6, 22));
  QTest::keyClick(calendar, Qt::Key_PageUp, Qt::ShiftModifier);
  EXPECT_EQ(picker.selectedDate(), QDate(2023, 6, 22));
  // The shown month is given as its first day, and it follows the selection into the other year.
  EXPECT_EQ(picker.shownMonth(), QDate(2023, 6, 1));
  picker.setSelectedDate(QDate(1900, 5, 5));
  // A date before the range is moved to the first allowed day, not ignored.
  EXPECT_EQ(picker.selectedDate(), first);

  // The year list moves decades at once and keeps the day and month.
  picker.setSelectedDate(QDate(2024, 2, 29));
  auto* monthButton = picker.findChild<Button*>(QStringLiteral("month"));
  ASSERT_NE(monthButton, nullptr);
  QTest::mouseClick(monthButton, Qt::LeftButton);
  ASSERT_TRUE(picker.isShowingYears());
  // Years just outside the range, 1939 and 2025, get no button at all, so they cannot be chosen.
  EXPECT_EQ(picker.findChild<Button*>(QStringLiteral("year1939")), nullptr);
  EXPECT_EQ(picker.findChild<Button*>(QStringLiteral("year2025")), nullptr);
  auto* year = picker.findChild<Button*>(QStringLiteral("year1985"));
  ASSERT_NE(year, nullptr);
  QTest::mouseClick(year, Qt::LeftButton);
  EXPECT_FALSE(picker.isShowingYears());
  // 1985 has no 29 February, so the day drops to the 28th, the last of that month.
  EXPECT_EQ(picker.selectedDate(), QDate(1985, 2, 28));

  QSignalSpy chosen(&picker, &DatePickerDialog::dateChosen);
  QSignalSpy finished(&picker, &QDialog::finished);
  picker.setSelectedDate(QDate(1985, 3, 7));
  // The calendar found before the year list was opened is used again here, so switching views must
  // keep that same widget alive.
  QTest::keyClick(calendar, Qt::Key_Return);
  // A count of one also shows that setSelectedDate() above did not emit dateChosen; only the
  // confirming key does.
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toDate(), QDate(1985, 3, 7));
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

TEST(PopupMenu, ArrowsSkipHeadersAndDividersAndEnterChooses) {
  PopupMenu menu;
  menu.addHeader(QStringLiteral("Corin Halvey"), QStringLiteral("OWNER"));
  menu.addDivider();
  menu.addItem(QStringLiteral("My Profile"), QStringLiteral("profile"), Icon::person);
  menu.addDivider();
  menu.addItem(QStringLiteral("Log Out"), QStringLiteral("logout"), Icon::logout, true);
  QSignalSpy triggered(&menu, &PopupMenu::triggered);
  menu.popup(QPoint(10, 10));
  QTest::keyClick(&menu, Qt::Key_Down);
  // Headers and dividers take up positions too: header 0, divider 1, My Profile 2, divider 3, Log
  // Out 4.
  EXPECT_EQ(menu.highlighted(), 2);
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_EQ(menu.highlighted(), 4);
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_EQ(menu.highlighted(), 2) << "wraps past the header";
  menu.choose(0);
  EXPECT_EQ(triggered.count(), 0) << "a header cannot be chosen";
  // Up from entry 2 has no choosable entry above it and wraps to 4, which is why Return then
  // chooses Log Out.
  QTest::keyClick(&menu, Qt::Key_Up);
  QTest::keyClick(&menu, Qt::Key_Return);
  ASSERT_EQ(triggered.count(), 1);
  // The signal hands over the second string given to addItem, not the label that is shown.
  EXPECT_EQ(triggered.at(0).at(0).toString(), QStringLiteral("logout"));
  EXPECT_FALSE(menu.isVisible());
}

TEST(DropDown, ChoosesFromItsMenuOrTheArrowKeysAndNotWhenDisabled) {
  DropDown role(QStringLiteral("Role"));
  role.setItems({QStringLiteral("Staff"), QStringLiteral("Manager"), QStringLiteral("Admin")});
  role.setCurrentIndex(0);
  role.show();
  QSignalSpy activated(&role, &DropDown::activated);
  QTest::keyClick(&role, Qt::Key_Down);
  // With the menu closed, Down changes the choice directly and already counts as one activation.
  EXPECT_EQ(role.currentText(), QStringLiteral("Manager"));
  QTest::keyClick(&role, Qt::Key_Space);
  ASSERT_TRUE(role.isMenuOpen());
  auto* menu = role.findChild<PopupMenu*>();
  ASSERT_NE(menu, nullptr);
  // A single Down reaches Admin at index 2, so the menu has to open with the current entry,
  // Manager at 1, highlighted.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(role.currentIndex(), 2);
  EXPECT_EQ(activated.count(), 2);

  role.setEnabled(false);
  QTest::mouseClick(&role, Qt::LeftButton);
  EXPECT_FALSE(role.isMenuOpen());
  // Disabling blocks the call from code as well as the click.
  role.openMenu();
  EXPECT_FALSE(role.isMenuOpen());
}

TEST(DropDown, ItsListIsAtLeastAsWideAsTheField) {
  // Two widths, so the list is seen to follow the field and not merely to have a large width of
  // its own.
  for (const int width : {200, 500}) {
    SCOPED_TRACE(width);
    DropDown account(QStringLiteral("Account"));
    account.setItems({QStringLiteral("1000 - Cash"), QStringLiteral("4000 - Sales")});
    account.resize(width, 64);
    account.show();
    account.openMenu();
    auto* menu = account.findChild<PopupMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_GE(menu->width(), width);
    menu->close();
  }
}

TEST(ChoiceChips, ExactlyOneIsChosenAndChoosingItAgainKeepsIt) {
  ChoiceChips chips({QStringLiteral("Owner"), QStringLiteral("Admin"), QStringLiteral("Manager")});
  chips.setCurrentIndex(0);
  QSignalSpy changed(&chips, &ChoiceChips::currentIndexChanged);
  QTest::mouseClick(chips.chip(2), Qt::LeftButton);
  EXPECT_EQ(chips.currentText(), QStringLiteral("Manager"));
  // A second click on a checked chip would normally uncheck a toggle; here it must stay checked
  // and emit nothing, leaving the count at 1.
  QTest::mouseClick(chips.chip(2), Qt::LeftButton);
  EXPECT_EQ(chips.currentIndex(), 2);
  EXPECT_TRUE(chips.chip(2)->isChecked());
  EXPECT_FALSE(chips.chip(0)->isChecked());
  EXPECT_EQ(changed.count(), 1);
}

TEST(ListRow, ATrailingWidgetShownLaterTakesItsPlaceAtTheEndAndHidingItGivesThePlaceBack) {
  ListRow row(QStringLiteral("Dark Theme"));
  auto* other = new IconLabel(Icon::moreVert);
  auto* check = new IconLabel(Icon::checkCircle);
  row.addTrailing(other);
  row.addTrailing(check);
  // Hidden before the row is first shown, so the row starts out with only one trailing widget to
  // place.
  check->hide();
  row.resize(400, 56);
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  const QRect alone = other->geometry();
  // right() is the last pixel inside a rectangle, hence the 1; with 12 pixels of end padding, a
  // row of 400 gives 387.
  EXPECT_EQ(alone.right(), row.width() - 1 - 12) << "the only shown widget is at the end";

  check->show();
  // Read straight after show() with no event processing between, so the row has to lay itself out
  // again at once.
  EXPECT_EQ(check->geometry().right(), alone.right()) << "the shown widget takes the end";
  EXPECT_EQ(check->geometry().center().y(), alone.center().y());
  EXPECT_LT(other->geometry().right(), check->geometry().left());
  check->hide();
  EXPECT_EQ(other->geometry(), alone);
}

TEST(Button, EnterPressesAFocusedButtonAndBusyKeepsItsSize) {
  Button login(QStringLiteral("Login"));
  QSignalSpy clicked(&login, &QAbstractButton::clicked);
  QTest::keyClick(&login, Qt::Key_Return);
  // The click can come after the key event has returned, so the event loop runs for a while. The
  // same wait further down gives an unwanted click from the disabled button time to appear.
  QTest::qWait(200);
  EXPECT_EQ(clicked.count(), 1);
  const QSize idle = login.sizeHint();
  login.setBusy(true);
  EXPECT_EQ(login.sizeHint(), idle) << "the spinner takes the label's place, not more room";
  login.setEnabled(false);
  QTest::keyClick(&login, Qt::Key_Return);
  QTest::qWait(200);
  EXPECT_EQ(clicked.count(), 1);
}

// How many pixels of a picture are near white.
int whitePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The limit of 225 leaves room for smoothed edges, which are not pure white.
      if (c.red() > 225 && c.green() > 225 && c.blue() > 225) ++n;
    }
  }
  return n;
}

TEST(Button, AGreenButtonsTextAndABusyFilledButtonsSpinnerAreWhiteInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    Theme::instance().setBrightness(brightness);
    Button post(QStringLiteral("POST JOURNAL ENTRY"));
    post.setTone(ButtonTone::success);
    post.resize(300, 50);
    EXPECT_GT(whitePixels(post.grab().toImage()), 20);

    Button create(QStringLiteral("Create Invoice"));
    create.resize(300, 48);
    create.setBusy(true);
    // Disabled as well as busy: the spinner must stay white even then, and any white pixel is
    // enough to show it.
    create.setEnabled(false);
    EXPECT_GT(whitePixels(create.grab().toImage()), 0);
  }
  Theme::instance().setBrightness(Brightness::light);
}

TEST(OnColor, LightFillsTakeADarkToneOfTheirHueAndDarkOnesWhite) {
  // A fill colour, and whether dark content is expected on it.
  struct Case {
    QRgb fill;
    bool dark;
  };
  // The account types' colours: green, red, blue, amber, orange.
  for (const Case& c : {Case{0x4CAF50, false}, Case{0xF44336, false}, Case{0x2196F3, false}, Case{0xFFC107, true},
                        Case{0xFF9800, true}}) {
    SCOPED_TRACE(QColor(c.fill).name().toStdString());
    const QColor on = onColorFor(QColor(c.fill));
    if (!c.dark) {
      EXPECT_EQ(on, QColor(Qt::white));
      continue;
    }
    EXPECT_LT(on.lightnessF(), 0.25);
    // Hue is measured from 0 to 1 here, so 0.08 allows about 29 degrees.
    EXPECT_NEAR(on.hsvHueF(), QColor(c.fill).hsvHueF(), 0.08) << "the fill's own hue";
  }
}

TEST(Theme, SwitchingToDarkRepaintsWithTheDarkScheme) {
  Button button(QStringLiteral("Filled"));
  button.resize(120, 40);
  Theme::instance().setBrightness(Brightness::light);
  // The point is centred across the button but near its top, above the label, so it shows the
  // plain fill.
  const QColor light = button.grab().toImage().pixelColor(60, 8);
  EXPECT_EQ(light.rgb(), colors().primary.rgb());
  Theme::instance().setBrightness(Brightness::dark);
  // The same button is grabbed again, so it must look up its colours when it paints and not keep
  // those it was created with.
  const QColor dark = button.grab().toImage().pixelColor(60, 8);
  EXPECT_EQ(dark.rgb(), colors().primary.rgb());
  EXPECT_NE(light, dark);
  Theme::instance().setBrightness(Brightness::light);
}

}  // namespace
}  // namespace venquil::ui

namespace venquil::ui {
namespace {

TEST_F(DialogTest, ExecReturnsTheAnswerOfAnOverlayDialog) {
  auto* dialog = Dialog::message(window.get(), QStringLiteral("Help & Support"), QStringLiteral("Write to us."),
                                 QStringLiteral("Close"));
  // exec() blocks in its own event loop, so the click is queued beforehand and fires once that
  // loop runs. With the dialog as context, the timer is dropped if the dialog goes away first.
  QTimer::singleShot(0, dialog, [dialog] {
    auto* close = dialog->findChild<Button*>();
    ASSERT_NE(close, nullptr);
    close->click();
  });
  EXPECT_EQ(dialog->exec(), QDialog::Accepted);
  delete dialog;
}

TEST(ScrollColumn, KeepsItsColumnToTheMaximumWidthAndCentresIt) {
  ScrollColumn page(400, 16);
  auto* field = new TextField(QStringLiteral("Email Address"));
  page.addWidget(field);
  page.resize(1000, 600);
  page.show();
  QApplication::processEvents();
  EXPECT_EQ(field->width(), 400);
  const QPoint left = field->mapTo(page.viewport(), QPoint(0, 0));
  // Measured in the viewport, so a scroll bar's width does not count. A viewport of 1000 would put
  // the field at 300, and the tolerance of 1 covers odd widths.
  EXPECT_NEAR(left.x(), (page.viewport()->width() - 400) / 2, 1);
  page.resize(300, 600);
  QApplication::processEvents();
  EXPECT_EQ(field->width(), 300 - 2 * 16) << "narrow windows keep the padding";
}

// How many pixels across the bar a painted handle covers, halfway down it.
int handleThickness(const QImage& image, int y, const QColor& background) {
  int covered = 0;
  for (int x = 0; x < image.width(); ++x)
    covered += image.pixelColor(x, y) != background ? 1 : 0;
  return covered;
}

TEST(ScrollBars, ThinRoundedHandleInTheSchemeWithoutArrowsThatWidensUnderThePointer) {
  ScrollColumn page(400, 16);
  auto* tall = new QWidget;
  // Far taller than the page's 400 pixels, so a scroll bar is needed.
  tall->setFixedHeight(3000);
  page.addWidget(tall);
  page.resize(500, 400);
  page.show();
  // The first turn lays the column out, the second shows the bar it needs.
  QApplication::processEvents();
  QApplication::processEvents();
  QScrollBar* bar = page.verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->width(), kScrollBarExtent);

  // Painted straight through the style, so the pointer's state can be set.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.sliderPosition = option.sliderValue = 0;
  option.subControls = QStyle::SC_All;
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  EXPECT_EQ(handle.top(), 0) << "no arrow button above the handle";
  EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
  // Works on a copy of the option, so the added state does not leak into later pictures. The
  // background is read from the scheme on each call and therefore follows the theme switch below.
  const auto paint = [&](QStyle::State extra) {
    QStyleOptionSlider o = option;
    o.state |= extra;
    QImage image(bar->size(), QImage::Format_ARGB32);
    image.fill(colors().surface);
    QPainter p(&image);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &p, bar);
    return image;
  };
  const QImage rest = paint({});
  EXPECT_EQ(handleThickness(rest, handle.center().y(), colors().surface), kScrollHandleThin);
  EXPECT_EQ(handleThickness(paint(QStyle::State_MouseOver), handle.center().y(), colors().surface), kScrollHandleWide);
  // Rounded: a corner of the handle is only partly covered.
  const int left = kScrollBarExtent - 2 - kScrollHandleThin;
  // Both samples come from the handle's leftmost column, one 2 pixels below its top and one
  // halfway down; with square corners they would be equal.
  EXPECT_NE(rest.pixelColor(left, handle.top() + 2), rest.pixelColor(left, handle.center().y()));
  // Half-strength on-surface-variant over the surface, in either theme.
  const auto near = [](const QColor& a, const QColor& b) {
    // Allows a difference of 2 per channel for rounding in the blend.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
  };
  // This column lies inside the handle, clear of its smoothed right edge, so it shows the full
  // handle colour.
  const QColor lightHandle = rest.pixelColor(kScrollBarExtent - 4, handle.center().y());
  EXPECT_TRUE(near(lightHandle, blend(colors().surface, colors().onSurfaceVariant, 0.5)))
      << lightHandle.name().toStdString();
  Theme::instance().setBrightness(Brightness::dark);
  const QColor darkHandle = paint({}).pixelColor(kScrollBarExtent - 4, handle.center().y());
  EXPECT_TRUE(near(darkHandle, blend(colors().surface, colors().onSurfaceVariant, 0.5)))
      << darkHandle.name().toStdString();
  Theme::instance().setBrightness(Brightness::light);

  // A click at the bar's end pages, where an arrow button would step.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(kScrollBarExtent / 2, bar->height() - 3));
  // The bar starts at 0, so one page lands exactly on pageStep, where a single arrow step would
  // move it less.
  EXPECT_EQ(bar->value(), bar->pageStep());
}

TEST(Navigation, ArrowKeysMoveTheFocusAndEnterChooses) {
  NavigationBar bar({{QStringLiteral("Invoices"), Icon::dashboard},
                     {QStringLiteral("Clients"), Icon::group},
                     {QStringLiteral("Products"), Icon::inventoryBox}});
  QSignalSpy changed(&bar, &Navigation::currentChanged);
  QTest::keyClick(&bar, Qt::Key_Right);
  QTest::keyClick(&bar, Qt::Key_Right);
  QTest::keyClick(&bar, Qt::Key_Right);
  EXPECT_EQ(bar.currentIndex(), 0) << "moving the focus chooses nothing";
  QTest::keyClick(&bar, Qt::Key_Return);
  // Three presses from entry 0 go to 1, then 2, then stay at 2: the focus stops at the last entry,
  // as wrapping would have chosen 0.
  EXPECT_EQ(bar.currentIndex(), 2);
  ASSERT_EQ(changed.count(), 1);
  bar.setCurrentIndex(2);
  EXPECT_EQ(changed.count(), 1) << "choosing the current destination again is no change";
}

}  // namespace
}  // namespace venquil::ui
