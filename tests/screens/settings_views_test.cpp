// The currency picker, the company settings and the profile views: ICU's
// table, the picker's search and keys, what each role sees, and how the
// deletion's dialogs and the tabs answer the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "screens/settings/company_settings_screen.h"
#include "screens/settings/currency_picker.h"
#include "screens/settings/profile_settings_screen.h"
#include "services/currencies.h"
#include "settings_fixture.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

TEST(Currencies, IcuGivesTheUsualSigns) {
  // Each pair is an ISO code and the sign ICU must give for it. ASSERT_TRUE comes before the
  // dereference because an unknown code gives an empty optional.
  const std::pair<const char*, const char*> signs[] = {{"USD", "$"}, {"EUR", "€"}, {"JPY", "¥"}, {"INR", "₹"}};
  for (const auto& [code, symbol] : signs) {
    const std::optional<Currency> currency = currencyByCode(QString::fromUtf8(code));
    ASSERT_TRUE(currency.has_value()) << code;
    EXPECT_EQ(currency->symbol, QString::fromUtf8(symbol)) << code;
  }
  // The lower-case "eur" must find the euro, so the lookup ignores case. The well-formed but
  // unassigned "XYZ" must give nothing rather than a made-up entry.
  EXPECT_EQ(currencyByCode(QStringLiteral("eur"))->name, u"Euro");
  EXPECT_FALSE(currencyByCode(QStringLiteral("XYZ")).has_value());
  EXPECT_GT(isoCurrencies().size(), 140);
}

TEST(Currencies, SearchFindsCodesFirstThenNames) {
  const auto codes = [](const QList<Currency>& list) {
    QStringList out;
    for (const Currency& c : list)
      out << c.code;
    return out;
  };
  // The blanks and the small letters are part of the check: " eu " has to be trimmed and matched
  // without regard to case. Names may hold "eu" as well, so the test pins just the first result,
  // where the code match EUR belongs.
  const QStringList eu = codes(filterCurrencies(isoCurrencies(), QStringLiteral(" eu ")));
  ASSERT_FALSE(eu.isEmpty());
  EXPECT_EQ(eu.first(), u"EUR");
  EXPECT_TRUE(codes(filterCurrencies(isoCurrencies(), QStringLiteral("rupee"))).contains(u"INR"));
  EXPECT_TRUE(codes(filterCurrencies(isoCurrencies(), QStringLiteral("YEN"))).contains(u"JPY"));
  EXPECT_TRUE(filterCurrencies(isoCurrencies(), QStringLiteral("no such money")).isEmpty());
  // An empty query filters nothing out, which is what lets the picker open on the full list.
  EXPECT_EQ(filterCurrencies(isoCurrencies(), QString()).size(), isoCurrencies().size());
}

class SettingsViewsTest : public test::SettingsFixture {
 protected:
  // The window gets its size before a screen is built, because the tests copy window.size() into
  // each screen they resize.
  void SetUp() override {
    SettingsFixture::SetUp();
    window.resize(900, 800);
  }
  // Qt gives keyboard focus only inside the active window, so without the activation the
  // focusWidget() checks below would find nothing.
  void showWindow() {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
  }
  // The window is the screen's parent and so its owner: a test may delete the screen early, and
  // otherwise it goes with the window. No layout manages it, hence the explicit resize.
  CompanySettingsScreen* companyScreen() {
    auto* screen = new CompanySettingsScreen(context, AuthService(signIn, &google), store, &files, &window);
    screen->resize(window.size());
    showWindow();
    return screen;
  }

  Company acme{{.id = QStringLiteral("c1"),
                .name = QStringLiteral("Acme Ltd"),
                .ownerEmail = kAnn,
                .ownerUid = QStringLiteral("u-ann")}};
  // Declared in the derived class, so it is destroyed before the base fixture's members. The
  // screens it owns therefore go while the context, store and files they were given still exist.
  QWidget window;
};

TEST_F(SettingsViewsTest, ThePickerFiltersAsTypedAndTheKeysPick) {
  // The sheet lives on the stack although it has a parent. It is destroyed at the end of the test,
  // before the fixture's window, and so leaves the parent's child list in time.
  CurrencyPickerSheet sheet(QStringLiteral("USD"), &window);
  std::optional<Currency> picked;
  QObject::connect(&sheet, &CurrencyPickerSheet::picked, [&](const Currency& c) { picked = c; });
  showWindow();
  sheet.open();
  // With no search text the rows match isoCurrencies() one to one, so the index of USD in that
  // list is also the row that must be current on opening.
  ASSERT_EQ(sheet.list()->currentRow(),
            static_cast<int>(isoCurrencies().indexOf(*currencyByCode(QStringLiteral("USD")))));
  QTest::keyClicks(sheet.search()->editor(), QStringLiteral("rupee"));
  // Two rows are the least that lets Down move from row 0 to row 1 below.
  ASSERT_GE(sheet.shown().size(), 2);
  EXPECT_EQ(sheet.list()->currentRow(), 0);
  // The arrow keys go to the search field, not to the list: the sheet has to pass them on so that
  // the user can type and choose without moving the focus.
  QTest::keyClick(sheet.search()->editor(), Qt::Key_Down);
  EXPECT_EQ(sheet.list()->currentRow(), 1);
  // Up goes back from row 1 to row 0, so Return must pick the first currency shown and close the
  // sheet as accepted.
  QTest::keyClick(sheet.search()->editor(), Qt::Key_Up);
  QTest::keyClick(sheet.search()->editor(), Qt::Key_Return);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, sheet.shown().first());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(SettingsViewsTest, ThePickersAnswerChangesTheCurrencyFieldAtOnce) {
  open(acme);
  CompanySettingsScreen* screen = companyScreen();
  // acme is built without a currency, so USD is the default here.
  EXPECT_EQ(screen->currencyField()->text(), u"USD - $");
  CurrencyPickerSheet* sheet = screen->openCurrencyPicker();
  QTest::keyClicks(sheet->search()->editor(), QStringLiteral("JPY"));
  // Key_Enter is the keypad's key, while the picker test above uses Key_Return. Both have to pick.
  QTest::keyClick(sheet->search()->editor(), Qt::Key_Enter);
  EXPECT_EQ(screen->currencyField()->text(), u"JPY - ¥");
  // The pick changes the form alone. The store's company keeps USD, as nothing has been saved.
  EXPECT_EQ(store.currentCompany()->currency(), u"USD");
}

TEST_F(SettingsViewsTest, OnlyTheOwnerHasTheDangerZone) {
  open(acme, admin.id());
  CompanySettingsScreen* asAdmin = companyScreen();
  // The button is absent for an administrator, not merely hidden or disabled, so callers of
  // deleteButton() must expect null.
  EXPECT_EQ(asAdmin->deleteButton(), nullptr);
  EXPECT_NE(asAdmin->saveButton(), nullptr);
  delete asAdmin;
  store.setCurrentStaff(owner);
  EXPECT_NE(companyScreen()->deleteButton(), nullptr);
  // Without a company there is nothing to save, so the next screen has a message in place of the
  // form and its saveButton() is null.
  store.setCurrentCompany(std::nullopt);
  CompanySettingsScreen* empty = companyScreen();
  EXPECT_EQ(empty->saveButton(), nullptr);
  EXPECT_EQ(empty->findChild<ui::Label*>()->text(), u"No active company.");
  // Without a title bar, Esc is the way back.
  QTest::keyClick(empty, Qt::Key_Escape);
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations[0].kind, test::RecordingContext::Kind::pop);
}

TEST_F(SettingsViewsTest, TheDeletionDialogsFollowOneAnother) {
  open(acme);
  CompanySettingsScreen* screen = companyScreen();
  screen->deleteButton()->click();
  // A QPointer turns null once its dialog is destroyed, which the wait after Cancel relies on.
  // Each step asks the screen for its dialog again, since the flow replaces one with the next.
  QPointer<ui::Dialog> first = screen->deleteDialog();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title(), u"Delete Company?");
  // Finds a button by its exact text and gives null when there is none. The cast on the last
  // return is needed because both returns must have the same type for the lambda's to be deduced.
  const auto button = [](ui::Dialog* dialog, const QString& text) {
    for (ui::Button* b : dialog->findChildren<ui::Button*>())
      if (b->text() == text) return b;
    return static_cast<ui::Button*>(nullptr);
  };
  button(first, QStringLiteral("I understand, proceed"))->click();
  QPointer<ui::Dialog> second = screen->deleteDialog();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->title(), u"Type Company Name to Confirm");
  ui::Button* confirm = button(second, QStringLiteral("Confirm"));
  EXPECT_FALSE(confirm->isEnabled());
  auto* field = second->findChild<ui::TextField*>();
  // "Acme Lt" is one letter short of "Acme Ltd": a prefix must not enable Confirm, and the final
  // "d" must.
  QTest::keyClicks(field->editor(), QStringLiteral("Acme Lt"));
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClicks(field->editor(), QStringLiteral("d"));
  EXPECT_TRUE(confirm->isEnabled());
  QTest::keyClick(field->editor(), Qt::Key_Return);
  QPointer<ui::Dialog> third = screen->deleteDialog();
  ASSERT_NE(third, second);
  EXPECT_EQ(third->title(), u"Enter Owner PIN");
  auto* pin = third->findChild<ui::TextField*>();
  EXPECT_TRUE(pin->isObscured());
  EXPECT_TRUE(pin->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), pin->editor());
  // Cancel ends the flow; nothing was deleted and a new one starts at the warning.
  button(third, QStringLiteral("Cancel"))->click();
  // The dialog is not gone as soon as Cancel is clicked, so the event loop has to turn until the
  // pointer clears.
  ASSERT_TRUE(spinUntil([&] { return third.isNull(); }));
  EXPECT_EQ(store.allCompanies().size(), 1);
  screen->deleteButton()->click();
  ASSERT_TRUE(screen->deleteDialog());
  EXPECT_EQ(screen->deleteDialog()->title(), u"Delete Company?");
}

TEST_F(SettingsViewsTest, TheProfileShowsInitialsRoleAndTabs) {
  open(acme);
  auto* screen = new ProfileSettingsScreen(context, store, &files, &window);
  screen->resize(window.size());
  showWindow();
  // With no picture the avatar falls back to the initials, so the text is set and the image is
  // null.
  EXPECT_EQ(screen->avatar()->content().text, u"AO");
  EXPECT_TRUE(screen->avatar()->content().image.isNull());
  EXPECT_EQ(screen->roleLabel()->text(), u"OWNER");
  EXPECT_EQ(screen->currentTab(), 0);
  // With two equal tabs, three quarters of the width is the middle of the second one: x = 675 in a
  // row 900 wide.
  QTest::mouseClick(screen->tabs(), Qt::LeftButton, {}, QPoint(screen->tabs()->width() * 3 / 4, 10));
  EXPECT_EQ(screen->currentTab(), 1);
  // Changing the tab also moves the focus, so the user can type the first PIN straight away.
  EXPECT_EQ(QApplication::focusWidget(), screen->pinFields().first()->editor());
  for (ui::TextField* field : screen->pinFields())
    EXPECT_TRUE(field->isObscured());
  delete screen;

  store.setCurrentStaff(std::nullopt);
  auto* none = new ProfileSettingsScreen(context, store, &files, &window);
  EXPECT_EQ(none->tabs(), nullptr);
  QStringList texts;
  for (const ui::Label* label : none->findChildren<ui::Label*>())
    texts << label->text();
  EXPECT_TRUE(texts.contains(u"No active session.")) << texts.join(u'|').toStdString();
  // The arrow is the page's only way out for the mouse.
  ui::TitleBar* bar = none->findChild<ui::TitleBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->backButton(), nullptr);
  // Cleared so that the count of one below comes from the arrow alone.
  context.navigations.clear();
  bar->backButton()->click();
  ASSERT_EQ(context.navigations.size(), 1U);
  EXPECT_EQ(context.navigations.front().kind, test::RecordingContext::Kind::pop);
}

}  // namespace
}  // namespace venquil
