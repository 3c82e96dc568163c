// The company and profile settings through the real window, offscreen, on a
// temporary embedded engine: the owner renames the company, changes its
// currency and logo and sees the new sign in the ledger; changes their
// picture and PIN and logs in with the new PIN; then deletes the company
// through its three dialogs, and it is gone from the data file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/main_shell.h"
#include "journey_steps.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entry_editor_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "screens/settings/currency_picker.h"
#include "screens/settings/profile_settings_screen.h"
#include "support/window_driver.h"
#include "ui/avatar.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::answerFileDialog;
using test::clearNotices;
using test::notice;
using test::openNewCompany;
using test::shown;
using test::type;

// Drives one long journey in which each step builds on the one before, so the order of the blocks
// matters. The helpers find the page now on show, act on it with clicks and keys, and poll until
// the next page or notice appears. The test reads results from two places: the widgets, for what
// the user sees, and the store of the running app, for what was saved. The driver outlives a
// restart of the app, which lets the last block look at the same data again in a fresh run.
constexpr int kLedgerArea = 3;
// The test signs in again by hand with this pair, so it must match the account that
// openNewCompany() registers.
const QString kEmail = QStringLiteral("owner@example.com");
const QString kPassword = QStringLiteral("secret12");

// Keeps the event loop running while it polls, which the pages need in order to load, and returns
// at once when `done` already holds. False means that `ms` ran out.
bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

// Searches the whole widget tree under `parent` and compares the full text, so a reworded button
// gives null.
ui::Button* buttonIn(QWidget* parent, const QString& text) {
  for (ui::Button* button : parent->findChildren<ui::Button*>())
    if (button->text() == text) return button;
  return nullptr;
}

// Picks the company on the selection page and logs in with `pin`.
void logInTo(test::AppRun& app, const QString& pin) {
  // A failed ASSERT leaves only this helper, not the test that called it; callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop there too.
  ASSERT_TRUE(waitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  // The page can be on show before its list has loaded. Waiting for exactly one row also makes
  // sure that row 0 is the company meant.
  ASSERT_TRUE(waitFor([&] { return companies->companyModel().rowCount() == 1; }));
  ui::CardListView* list = companies->companyList();
  // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates,
  // so the click goes there and not to the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(companies->companyModel().index(0)).center());
  ASSERT_TRUE(waitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  ui::CardListView* profiles = staff->staffList();
  // Takes the first profile without looking at its name, which is enough while the owner is the
  // only staff member.
  QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                    profiles->visualRect(staff->staffModel().index(0)).center());
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), pin);
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(waitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }));
}

// Signs up, creates a company with its owner's profile (PIN 2468) and logs in.
template <typename Page>
Page* openFromMenu(test::AppRun& app, const QString& entry) {
  // Fatal assertions need a void function, so this one reports a missing shell or a page that
  // never opens as null, and the caller asserts on that. `Page` appears only in the return type
  // and must be named at the call.
  MainShell* shell = shown<MainShell>(app.nav());
  if (shell == nullptr) return nullptr;
  test::chooseInMenu(shell->avatar(), entry);
  if (!waitFor([&] { return shown<Page>(app.nav()) != nullptr; })) return nullptr;
  return shown<Page>(app.nav());
}

// Works for any page with a title bar, and returns once the shell is on show again. Callers don't
// touch `page` afterwards; they open or look up the next one afresh.
void goBack(test::AppRun& app, QWidget* page) {
  page->findChild<ui::TitleBar*>()->backButton()->click();
  ASSERT_TRUE(waitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }));
}

// The colour fills the whole picture, so the file needs no test data beside it. It lives in `dir`,
// which must last until the app has read it. A failed save is recorded, but the path is still
// returned.
QString pngFile(const QTemporaryDir& dir, const QString& name, QColor color) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(color);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

TEST(SettingsJourney, TheOwnerChangesTheCompanyAndProfileThenDeletesTheCompany) {
  // The folder and the driver stand outside the two blocks because both runs of the app share the
  // driver. References into the first run end with its block, before restart() replaces that run.
  QTemporaryDir pictures;
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_NO_FATAL_FAILURE(openNewCompany(app));
    MockDbService& store = app.backend.store();

    // The company: a new name, the euro and a logo, saved together.
    auto* company = openFromMenu<CompanySettingsScreen>(app, QStringLiteral("company"));
    ASSERT_NE(company, nullptr);
    ui::TextField* name = company->fields().first();
    // The old name is emptied first, so that the field ends up holding the typed one alone.
    name->setText(QString());
    type(name, QStringLiteral("Harbour Supplies Ltd"));
    CurrencyPickerSheet* sheet = company->openCurrencyPicker();
    type(sheet->search(), QStringLiteral("EUR"));
    // Enter in the search field takes the match: "EUR" typed here becomes "EUR - €" in the page's
    // currency field.
    QTest::keyClick(sheet->search()->editor(), Qt::Key_Return);
    EXPECT_EQ(company->currencyField()->text(), QStringLiteral("EUR - €"));
    company->logoBox()->click();
    const QString logo = pngFile(pictures, QStringLiteral("logo.png"), QColor(0x1E, 0x3A, 0x5F));
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(logo));
    // The picture arrives in the page's state some time after the dialog is answered, so the box
    // is checked only after this wait.
    ASSERT_TRUE(waitFor([&] { return company->state()->logo().has_value(); }));
    EXPECT_FALSE(company->logoBox()->image().isNull());
    // The picked currency is still only in the page: the store keeps USD until the save button is
    // pressed.
    EXPECT_EQ(store.currentCompany()->currency(), QStringLiteral("USD"));
    // Earlier notices are dropped so that the text awaited next can only come from this save.
    clearNotices(app);
    company->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return notice(app) == QStringLiteral("✅ Company settings saved."); }));
    ASSERT_NO_FATAL_FAILURE(goBack(app, company));
    EXPECT_EQ(store.currentCompany()->name(), QStringLiteral("Harbour Supplies Ltd"));
    EXPECT_EQ(store.currentCompany()->currencySymbol(), QStringLiteral("€"));
    // The logo is stored as its contents, not as a path, so it doesn't depend on the temporary
    // file.
    EXPECT_TRUE(store.currentCompany()->logoPath()->startsWith(u"base64:"));

    // The ledger's new entry totals in the new currency.
    MainShell* shell = shown<MainShell>(app.nav());
    shell->state()->select(kLedgerArea);
    // Lets the shell act on the new selection before page() is read; the cast below gives null if
    // another page is still there.
    QCoreApplication::processEvents();
    auto* chart = qobject_cast<ChartOfAccountsScreen*>(shell->page());
    ASSERT_NE(chart, nullptr);
    chart->titleButtons().at(1)->click();
    ASSERT_TRUE(waitFor([&] { return shown<AddJournalEntryScreen>(app.nav()) != nullptr; }));
    auto* entry = shown<AddJournalEntryScreen>(app.nav());
    // The total has no accessor used here, so every label's text is gathered and one must equal
    // the expected string in full. On failure the whole list is printed, joined by bars.
    QStringList labels;
    for (ui::Label* label : entry->findChildren<ui::Label*>())
      labels << label->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Total Debits: €0.00"))) << labels.join(u'|').toStdString();
    ASSERT_NO_FATAL_FAILURE(goBack(app, entry));

    // The profile: a picture, saved, and a new PIN.
    auto* profile = openFromMenu<ProfileSettingsScreen>(app, QStringLiteral("profile"));
    ASSERT_NE(profile, nullptr);
    profile->avatar()->click();
    const QString portrait = pngFile(pictures, QStringLiteral("me.png"), QColor(0xC0, 0x6A, 0x3B));
    ASSERT_NO_FATAL_FAILURE(answerFileDialog(portrait));
    // Waits for the picture to reach the avatar on the page, so that the save which follows
    // includes it.
    ASSERT_TRUE(waitFor([&] { return !profile->avatar()->content().image.isNull(); }));
    clearNotices(app);
    profile->saveButton()->click();
    ASSERT_TRUE(waitFor([&] { return notice(app) == QStringLiteral("✅ Profile updated successfully!"); }));
    profile->showTab(1);
    // In field order: the current PIN, then the new one twice. The first must be the PIN that
    // openNewCompany() gave the owner.
    const QStringList pins{QStringLiteral("2468"), QStringLiteral("1357"), QStringLiteral("1357")};
    for (int i = 0; i < 3; ++i)
      type(profile->pinFields()[i], pins[i]);
    clearNotices(app);
    // Enter in the last field submits the form, so this step covers the keyboard path where the
    // profile save used its button.
    QTest::keyClick(profile->pinFields()[2]->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return notice(app) == QStringLiteral("✅ PIN changed successfully!"); }));
    // A successful change empties the form; the field of the old PIN stands for all three.
    EXPECT_TRUE(profile->pinFields()[0]->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(goBack(app, profile));
    shell = shown<MainShell>(app.nav());
    // The shell's avatar follows the saved profile.
    EXPECT_TRUE(waitFor([&] { return !shell->avatar()->content().image.isNull(); }));

    // Out and in again with the new PIN.
    test::chooseInMenu(shell->avatar(), QStringLiteral("logout"));
    ASSERT_TRUE(waitFor([&] { return test::routedLogin(app.nav()) != nullptr; }));
    LoginScreen* login = test::routedLogin(app.nav());
    type(login->emailField(), kEmail);
    type(login->passwordField(), kPassword);
    login->loginButton()->click();
    // Reaching the shell with 1357 shows that the change was stored and not merely announced.
    ASSERT_NO_FATAL_FAILURE(logInTo(app, QStringLiteral("1357")));

    // The deletion, through its three dialogs.
    company = openFromMenu<CompanySettingsScreen>(app, QStringLiteral("company"));
    ASSERT_NE(company, nullptr);
    company->deleteButton()->click();
    // deleteDialog() gives whichever dialog of the sequence is current, so it is asked again after
    // each step. The title checks below prove that the sequence has moved on before anything is
    // typed.
    ASSERT_NE(company->deleteDialog(), nullptr);
    buttonIn(company->deleteDialog(), QStringLiteral("I understand, proceed"))->click();
    ui::Dialog* typeName = company->deleteDialog();
    ASSERT_EQ(typeName->title(), QStringLiteral("Type Company Name to Confirm"));
    // The name asked for is the one saved earlier in this journey, not the one the company was
    // created with.
    type(typeName->findChild<ui::TextField*>(), QStringLiteral("Harbour Supplies Ltd"));
    buttonIn(typeName, QStringLiteral("Confirm"))->click();
    ui::Dialog* pin = company->deleteDialog();
    ASSERT_EQ(pin->title(), QStringLiteral("Enter Owner PIN"));
    type(pin->findChild<ui::TextField*>(), QStringLiteral("1357"));
    clearNotices(app);
    buttonIn(pin, QStringLiteral("Delete Forever"))->click();
    // Deleting the company also ends the session, so the window comes back to the login screen and
    // not to the company list.
    ASSERT_TRUE(waitFor([&] { return test::routedLogin(app.nav()) != nullptr; }));
    EXPECT_EQ(notice(app), QStringLiteral("Company permanently deleted."));
    EXPECT_FALSE(store.currentCompany().has_value());
  }
  {
    // The data file no longer holds it.
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(waitFor([&] { return test::routedLogin(app.nav()) != nullptr; }));
    LoginScreen* login = test::routedLogin(app.nav());
    type(login->emailField(), kEmail);
    type(login->passwordField(), kPassword);
    login->loginButton()->click();
    ASSERT_TRUE(waitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }));
    CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
    // An unloaded list is empty too, so the check for no companies means something only once
    // loading is over.
    ASSERT_TRUE(waitFor([&] { return !companies->state()->isLoading(); }));
    EXPECT_TRUE(companies->state()->companies().isEmpty());
    // The owner's profile went with the company, while the account itself remains: the login just
    // above still worked.
    EXPECT_TRUE(app.backend.store().allStaff().isEmpty());
  }
}

}  // namespace
}  // namespace venquil
