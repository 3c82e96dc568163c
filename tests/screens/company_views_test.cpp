// The company selection and staff login views' binding to their states:
// keys, headings, the dialog's buttons and pages.
#include <gtest/gtest.h>

#include <QTest>

#include "core/json.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/card.h"
#include "ui/card_list.h"
#include "ui/selection.h"
#include "ui/spinner.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

// Drives the company selection and staff login screens with simulated keys and clicks, over a
// store built on fakes, and checks what they show and which routes and notices they ask for. Tests
// that need records write them straight into the fake database before the screen or the store
// loads. A screen is then built as a child of the shared window, and loading must have ended
// before its rows are read. Navigation changes nothing on screen here: the recording context
// collects routes and notices, so one screen can be driven through several openings in a row.
const QString kAnn = QStringLiteral("ann@example.com");

// Holds what the tests share: the faked store from the base class, the recording context and one
// window. A new fixture is built for each test, so seeded companies do not pass from one test to
// the next, though they do stay from one loop pass to the next inside a test.
class CompanyViewsTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    // The signed-in user has the same address and uid that seedCompany gives as owner, so the
    // seeded companies belong to this user's list.
    signIn.setUser(backend::User(QStringLiteral("u-ann"), kAnn));
    // The height matters to the card test, which wants over 200 pixels left under as many as three
    // cards.
    window.resize(900, 700);
  }

  // Writes a company and its owner's staff record as JSON into the fake database, past the store.
  // It has to run before the screen loads, or the rows will not be there. The staff id comes from
  // the company id: "c1" gives "s-c1", so several companies can be seeded without one owner
  // replacing another.
  void seedCompany(const QString& id = QStringLiteral("c1"), const QString& name = QStringLiteral("Acme")) {
    const Company company({.id = id, .name = name, .ownerEmail = kAnn, .ownerUid = QStringLiteral("u-ann")});
    const Staff owner({.id = QStringLiteral("s-") + id,
                       .companyId = id,
                       .name = QStringLiteral("ann lee"),
                       .role = QStringLiteral("owner"),
                       .pin = QStringLiteral("1234")});
    json::Document doc;
    doc.CopyFrom(company.toJson(doc.GetAllocator()), doc.GetAllocator());
    database.data[QStringLiteral("companies")][company.id()] = json::toCompact(doc);
    // The same document is used again, which replaces the company in it; that is why the company
    // was turned into text on the line before.
    doc.CopyFrom(owner.toJson(doc.GetAllocator()), doc.GetAllocator());
    database.data[QStringLiteral("staff")][owner.id()] = json::toCompact(doc);
  }

  // Returns while the list may still be loading, so callers wait for isLoading to turn false. The
  // window is the parent: a test that does not delete the screen leaves it to the window.
  CompanySelectionScreen* showSelection() {
    auto* screen = new CompanySelectionScreen(context, AuthService(signIn, nullptr), store, kAnn, &window);
    // The window has no layout that would size its child, so the screen is given the window's size
    // by hand.
    screen->resize(window.size());
    showWindow();
    return screen;
  }

  // Focus shows only in the active window.
  void showWindow() {
    window.show();
    window.activateWindow();
    // activateWindow only asks the platform, which may refuse or answer later. This call makes the
    // window active within Qt at once, so the hasFocus checks can hold.
    QApplication::setActiveWindow(&window);
  }

  test::RecordingContext context;
  // Declared after the context so that it is destroyed first: screens still parented to it go
  // while the context and the base class's store are alive.
  QWidget window;
};

TEST_F(CompanyViewsTest, TheListAreaShowsLoadingThenCardsOrTheEmptyState) {
  // The empty pass has to come first, because a seeded company stays in the database for the rest
  // of the test.
  for (const bool withCompany : {false, true}) {
    SCOPED_TRACE(withCompany);
    if (withCompany) seedCompany();
    CompanySelectionScreen* screen = showSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
    // Page 1 holds the cards and page 2 the empty state.
    EXPECT_EQ(screen->listPage(), withCompany ? 1 : 2);
    const RecordListModel<Company>& companies = screen->companyModel();
    ASSERT_EQ(companies.rowCount(), withCompany ? 1 : 0);
    if (withCompany) {
      EXPECT_EQ(companies.index(0).data(ui::card_role::title).toString(), QStringLiteral("Acme"));
      EXPECT_EQ(companies.index(0).data(ui::card_role::subtitle).toString(), QStringLiteral("Owner: ") + kAnn);
    }
    delete screen;
  }
}

TEST_F(CompanyViewsTest, ACompanyCardKeepsItsHeightHoweverFewThereAreWithTheFreeSpaceBelow) {
  // Set in the first pass, with one card, and compared with the height found in the later ones.
  std::optional<int> cardHeight;
  for (const int count : {1, 2, 3}) {
    SCOPED_TRACE(count);
    // Adds one company to those of the earlier passes, so pass 3 lists c1, c2 and c3.
    seedCompany(QStringLiteral("c") + QString::number(count), QStringLiteral("Company ") + QString::number(count));
    // A store of its own each time, so the list is read from the cloud again.
    MockDbService fresh{signIn, cloud, preferences};
    auto* screen = new CompanySelectionScreen(context, AuthService(signIn, nullptr), fresh, kAnn, &window);
    screen->resize(window.size());
    showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
    // Lets pending layout work run before any geometry is read.
    QCoreApplication::processEvents();
    ui::CardListView* list = screen->companyList();
    ASSERT_EQ(screen->companyModel().rowCount(), count);
    const int rowHeight = list->visualRect(screen->companyModel().index(0)).height();
    if (!cardHeight) cardHeight = rowHeight;
    EXPECT_EQ(rowHeight, *cardHeight);
    for (int row = 0; row < count; ++row)
      EXPECT_EQ(list->visualRect(screen->companyModel().index(row)).height(), rowHeight);
    // The list is as tall as its cards; what the page has left stays under it.
    EXPECT_EQ(list->height(), count * rowHeight);
    // Maps the list's bottom edge into the screen's coordinates and measures what is left below
    // it.
    EXPECT_GT(screen->height() - list->mapTo(screen, QPoint(0, list->height())).y(), 200);
    // The screen refers to `fresh`, which ends with this pass, so the screen must go first.
    delete screen;
  }
  // The comparisons between passes would also hold for cards that are equally too tall each time;
  // this bound rules that out.
  EXPECT_LT(*cardHeight, 100);
}

TEST_F(CompanyViewsTest, AClickOrEnterOnACardOpensThatCompany) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("Acme"));
  seedCompany(QStringLiteral("c2"), QStringLiteral("Birch"));
  CompanySelectionScreen* screen = showSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
  ui::CardListView* list = screen->companyList();
  const QModelIndex second = screen->companyModel().index(1);
  // An item view takes its mouse events on the viewport, and visualRect is in viewport coordinates
  // too.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !context.navigations.empty(); }, 5000));
  const auto* staff = std::get_if<routes::StaffLogin>(&context.navigations[0].route);
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->company.name(), QStringLiteral("Birch"));

  // Opening a company keeps the state busy for a while; Enter is sent once it is free again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isBusy() && !screen->state()->isLoading(); }, 5000));
  list->setFocus();
  list->setCurrentIndex(screen->companyModel().index(0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return context.navigations.size() == 2; }, 5000));
  // Fetched anew rather than reused: the list of navigations has grown, and its elements may have
  // moved.
  staff = std::get_if<routes::StaffLogin>(&context.navigations[1].route);
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->company.name(), QStringLiteral("Acme"));
  delete screen;
}

TEST_F(CompanyViewsTest, TheFilterMarksNoMatchesAndEnterOrDownGoesOnToTheRowsLikeEveryListsFilter) {
  seedCompany(QStringLiteral("c1"), QStringLiteral("Acme"));
  seedCompany(QStringLiteral("c2"), QStringLiteral("Birch"));
  CompanySelectionScreen* screen = showSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
  ui::TextField* filter = screen->filterField();
  ui::CardListView* list = screen->companyList();
  // Both keys go through the same steps: no match, cleared with Esc, then one match.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Down}) {
    SCOPED_TRACE(key);
    // Sent to the window, not to the field, so the shortcut itself has to bring the focus to the
    // filter.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(filter->editor()->hasFocus());
    QTest::keyClicks(filter->editor(), QStringLiteral("zz"));
    EXPECT_TRUE(screen->showsNoMatches());
    EXPECT_EQ(screen->companyModel().rowCount(), 0);
    QTest::keyClick(filter->editor(), key);  // nowhere to go: the focus stays
    EXPECT_TRUE(filter->editor()->hasFocus());
    QTest::keyClick(filter->editor(), Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_FALSE(screen->showsNoMatches());
    EXPECT_EQ(screen->listPage(), 1);

    // Capitals still find "Birch": the filter ignores case.
    QTest::keyClicks(filter->editor(), QStringLiteral("BIR"));
    ASSERT_EQ(screen->companyModel().rowCount(), 1);
    QTest::keyClick(filter->editor(), key);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(context.navigations.empty()) << "the key only moved the focus";
    filter->setText(QString());
  }
  // Drops the current row left by the loop, so the company opened below must come from the
  // filter's move to the list. The first Return moves there and the second opens the row.
  list->setCurrentIndex(QModelIndex());
  QTest::keyClicks(filter->editor(), QStringLiteral("bir"));
  QTest::keyClick(filter->editor(), Qt::Key_Return);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !context.navigations.empty(); }, 5000));
  const auto* staff = std::get_if<routes::StaffLogin>(&context.navigations[0].route);
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->company.name(), QStringLiteral("Birch"));
  delete screen;
}

TEST_F(CompanyViewsTest, TheDialogFollowsItsStepsWithHeadingsAsTyped) {
  CompanySelectionScreen* screen = showSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
  screen->newCompanyButton()->click();
  CreateCompanyDialog* dialog = screen->createDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
  EXPECT_EQ(dialog->dots()->count(), 3);
  EXPECT_EQ(dialog->title()->text(), QStringLiteral("New Company"));
  // isVisibleTo asks about the button relative to the dialog, whatever the state of the window
  // around it.
  EXPECT_FALSE(dialog->backButton()->isVisibleTo(dialog));
  EXPECT_EQ(dialog->mainButton()->text(), QStringLiteral("Next \u2192"));
  EXPECT_EQ(dialog->shownPage(), 0);

  // Enter moves on as the main button does; the heading keeps the blanks.
  QTest::keyClicks(dialog->companyNameField()->editor(), QStringLiteral("  Acme"));
  QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
  EXPECT_EQ(dialog->shownPage(), 1);
  EXPECT_EQ(dialog->dots()->current(), 1);
  EXPECT_EQ(dialog->profileHeading()->text(), QStringLiteral("Setting up \"  Acme\""));
  EXPECT_TRUE(dialog->backButton()->isVisibleTo(dialog));
  EXPECT_TRUE(dialog->fullNameField()->editor()->hasFocus());

  dialog->roleChips()->chip(2)->click();
  EXPECT_EQ(dialog->state()->role(), QStringLiteral("Manager"));
  QTest::keyClicks(dialog->fullNameField()->editor(), QStringLiteral("Ann Lee "));
  dialog->mainButton()->click();
  EXPECT_EQ(dialog->shownPage(), 2);
  // The blank typed after "Lee" is still there before the exclamation mark.
  EXPECT_EQ(dialog->pinHeading()->text(), QStringLiteral("Welcome, Ann Lee !"));
  EXPECT_EQ(dialog->mainButton()->text(), QStringLiteral("Create Company"));
  // The PIN fields take at most 8 characters.
  QTest::keyClicks(dialog->pinField()->editor(), QStringLiteral("1234567890"));
  EXPECT_EQ(dialog->state()->pin()->text(), QStringLiteral("12345678"));

  dialog->backButton()->click();
  EXPECT_EQ(dialog->shownPage(), 1);
  EXPECT_EQ(dialog->roleChips()->currentText(), QStringLiteral("Manager"));

  // A click on the scrim leaves it open; Esc closes it and ends its state.
  QPointer<CreateCompanyState> state(dialog->state());
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(dialog->isVisible());
  // The key goes to the field and has to reach the dialog from there.
  QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.isNull(); }, 5000));
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(CompanyViewsTest, ADialogOverTheWindowGoesWhenItsScreenEnds) {
  CompanySelectionScreen* screen = showSelection();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->state()->isLoading(); }, 5000));
  screen->newCompanyButton()->click();
  // The dialog must vanish once the states have ended, while the screen object still exists; the
  // guarded pointer shows that moment.
  QPointer<CreateCompanyDialog> dialog(screen->createDialog());
  ASSERT_FALSE(dialog.isNull());
  // As the router does when the sign-in changes: the state first, the view later.
  endScreenStates(screen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
  delete screen;
}

TEST_F(CompanyViewsTest, ThePinDialogLogsInOnEnterAsOnItsButtonAndStartsEmptyEachTime) {
  seedCompany();
  // Runs the event loop until the load is done. The rows are read right after the screen is built,
  // so the store must be filled beforehand.
  QCoro::waitFor(store.loadCloudData(kAnn));
  const Company company = store.getCompaniesForUser(kAnn).value(0);
  auto* screen = new StaffLoginScreen(context, store, company, &window);
  screen->resize(window.size());
  showWindow();
  ASSERT_EQ(screen->staffModel().rowCount(), 1);
  EXPECT_EQ(screen->staffModel().index(0).data(ui::card_role::subtitle).toString(), QStringLiteral("Role: owner"));
  // The avatar takes the first letter of "ann lee" in upper case.
  EXPECT_EQ(screen->staffModel().index(0).data(ui::card_role::avatarText).toString(), QStringLiteral("A"));

  // The second pass opens the dialog again on the same screen, which shows that the PIN typed in
  // the first is gone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    context.notices.clear();
    ui::CardListView* list = screen->staffList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(screen->staffModel().index(0)).center());
    StaffPinDialog* dialog = screen->pinDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->title(), QStringLiteral("Login as ann lee"));
    EXPECT_TRUE(dialog->pinField()->text().isEmpty());
    EXPECT_TRUE(dialog->pinField()->editor()->hasFocus());
    QTest::keyClicks(dialog->pinField()->editor(), QStringLiteral("9999"));
    // Four digits alone start nothing; it takes Enter or the button. The stored PIN is 1234, so
    // 9999 is then refused.
    EXPECT_TRUE(context.notices.empty());
    QPointer<StaffPinDialog> shown(dialog);
    if (attempt == 0) {
      QTest::keyClick(dialog->pinField()->editor(), Qt::Key_Return);
    } else {
      dialog->loginButton()->click();
    }
    // The dialog may be deleted or merely hidden when it closes; either will do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isNull() || !shown->isVisible(); }, 5000));
    EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Invalid PIN! Please try again.")});
  }
}

}  // namespace
}  // namespace venquil
