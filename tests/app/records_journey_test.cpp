// Clients and products through the real window, offscreen, on a temporary
// embedded engine: an owner adds, edits and deletes them and finds them after
// a restart; a member without admin rights only looks at them.
#include <gtest/gtest.h>

#include <QTest>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "screens/auth/signup_screen.h"
#include "screens/auth/staff_login_screen.h"
#include "screens/company/company_selection_screen.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "support/async.h"
#include "support/window_driver.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/notices.h"
#include "ui/scaffold.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::shown;
using test::type;

constexpr int kClientsArea = 1;
constexpr int kProductsArea = 2;

// Signs up, creates a company with its owner's profile and logs in with the PIN.
void openNewCompany(test::AppRun& app) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::routedLogin(app.nav()) != nullptr; }, 5000));
  test::routedLogin(app.nav())->signupButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<SignupScreen>(app.nav()) != nullptr; }, 5000));
  SignupScreen* signup = shown<SignupScreen>(app.nav());
  type(signup->emailField(), QStringLiteral("owner@example.com"));
  type(signup->passwordField(), QStringLiteral("secret12"));
  type(signup->confirmField(), QStringLiteral("secret12"));
  QTest::keyClick(signup->confirmField()->editor(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<CompanySelectionScreen>(app.nav()) != nullptr; }, 10000));
  CompanySelectionScreen* companies = shown<CompanySelectionScreen>(app.nav());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !companies->state()->isLoading(); }, 10000));
  companies->newCompanyButton()->click();
  CreateCompanyDialog* dialog = companies->createDialog();
  ASSERT_NE(dialog, nullptr);
  type(dialog->companyNameField(), QStringLiteral("Harbour Supplies"));
  QTest::keyClick(dialog->companyNameField()->editor(), Qt::Key_Return);
  type(dialog->fullNameField(), QStringLiteral("Corin Halvey"));
  QTest::keyClick(dialog->fullNameField()->editor(), Qt::Key_Return);
  type(dialog->pinField(), QStringLiteral("2468"));
  type(dialog->confirmPinField(), QStringLiteral("2468"));
  dialog->mainButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return companies->companyModel().rowCount() == 1; }, 10000));
  ui::CardListView* list = companies->companyList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(companies->companyModel().index(0)).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<StaffLoginScreen>(app.nav()) != nullptr; }, 10000));
  StaffLoginScreen* staff = shown<StaffLoginScreen>(app.nav());
  ui::CardListView* profiles = staff->staffList();
  QTest::mouseClick(profiles->viewport(), Qt::LeftButton, {},
                    profiles->visualRect(staff->staffModel().index(0)).center());
  ASSERT_NE(staff->pinDialog(), nullptr);
  type(staff->pinDialog()->pinField(), QStringLiteral("2468"));
  staff->pinDialog()->loginButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

// The shell's page for the area, once it shows.
template <typename Page>
Page* openArea(test::AppRun& app, int area) {
  MainShell* shell = shown<MainShell>(app.nav());
  if (shell == nullptr) return nullptr;
  shell->state()->select(area);
  QCoreApplication::processEvents();
  return qobject_cast<Page*>(shell->page());
}

// Notices wait their turn behind the one shown; the journey wants to read
// the one its next step gives at once.
void clearNotices(test::AppRun& app) { ui::Notices::of(app.nav())->clear(); }

QString notice(test::AppRun& app) {
  const ui::Notice* current = ui::Notices::of(app.nav())->current();
  return current != nullptr ? current->message : QString();
}

// Chooses the row menu's entry with `text` for `row`.
void chooseInRowMenu(RecordListPage* page, int row, const QString& text) {
  page->openRowMenu(row);
  const auto& entries = page->rowMenu()->entries();
  for (int i = 0; i < entries.size(); ++i) {
    if (entries.at(i).text == text) {
      page->rowMenu()->choose(i);
      return;
    }
  }
  ADD_FAILURE() << "no row menu entry " << text.toStdString();
}

// Fills the editor on top field by field, as typed (replacing what is there), and saves.
template <typename Editor>
void fillAndSave(test::AppRun& app, const QStringList& texts) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<Editor>(app.nav()) != nullptr; }, 5000));
  Editor* editor = shown<Editor>(app.nav());
  clearNotices(app);
  for (int i = 0; i < texts.size(); ++i) {
    if (texts[i].isNull()) continue;
    editor->fields()[i]->setText(QString());
    type(editor->fields()[i], texts[i]);
  }
  editor->saveButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
}

// Answers the open delete question with "Delete".
void confirmDelete(test::AppRun& app) {
  clearNotices(app);
  ui::Dialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = app.window.findChild<ui::Dialog*>();
        return dialog != nullptr && dialog->isVisible();
      },
      5000));
  for (ui::Button* button : dialog->findChildren<ui::Button*>()) {
    if (button->text() == QStringLiteral("Delete")) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no Delete button";
}

QString titleOf(const QAbstractItemModel& model, int row) {
  return model.index(row, 0).data(ui::card_role::title).toString();
}

TEST(RecordsJourney, TheOwnerKeepsClientsAndProductsAndAMemberWithoutAdminRightsOnlyViewsThem) {
  test::WindowDriver driver;
  {
    test::AppRun& app = driver.app();
    ASSERT_NO_FATAL_FAILURE(openNewCompany(app));

    ClientsScreen* clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    EXPECT_TRUE(clients->showsEmpty());
    for (const QString& name : {QStringLiteral("Birch Traders"), QStringLiteral("Short Lived")}) {
      clients->addButton()->click();
      ASSERT_NO_FATAL_FAILURE(
          fillAndSave<AddClientScreen>(app, {name, QStringLiteral("Cy Dale"), QStringLiteral("cy@birch.test"),
                                             QStringLiteral("555"), QStringLiteral("1 Road")}));
      EXPECT_EQ(notice(app), QStringLiteral("Client added successfully."));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !clients->state()->isBusy(); }, 5000));
    }
    ASSERT_EQ(clients->model().rowCount(), 2);
    chooseInRowMenu(clients, 0, QStringLiteral("Edit"));
    ASSERT_NO_FATAL_FAILURE(fillAndSave<AddClientScreen>(app, {QStringLiteral("Birch & Sons")}));
    EXPECT_EQ(notice(app), QStringLiteral("Client updated successfully."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clients->state()->isBusy(); }, 5000));
    EXPECT_EQ(titleOf(clients->model(), 0), QStringLiteral("Birch & Sons"));
    chooseInRowMenu(clients, 1, QStringLiteral("Delete"));
    ASSERT_NO_FATAL_FAILURE(confirmDelete(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients->model().rowCount() == 1; }, 10000));
    EXPECT_EQ(notice(app), QStringLiteral("Client deleted."));

    InventoryScreen* items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->showsEmpty());
    for (const QString& name : {QStringLiteral("Bolt"), QStringLiteral("Washer")}) {
      items->addButton()->click();
      ASSERT_NO_FATAL_FAILURE(fillAndSave<AddCatalogItemScreen>(app, {name, QString(), QStringLiteral("12.5")}));
      EXPECT_EQ(notice(app), QStringLiteral("Product added successfully."));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !items->state()->isBusy(); }, 5000));
    }
    chooseInRowMenu(items, 0, QStringLiteral("Edit"));
    ASSERT_NO_FATAL_FAILURE(
        fillAndSave<AddCatalogItemScreen>(app, {QString(), QStringLiteral("B-1"), QStringLiteral("abc")}));
    EXPECT_EQ(notice(app), QStringLiteral("Product updated successfully."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !items->state()->isBusy(); }, 5000));
    chooseInRowMenu(items, 1, QStringLiteral("Delete"));
    ASSERT_NO_FATAL_FAILURE(confirmDelete(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items->model().rowCount() == 1; }, 10000));
    EXPECT_EQ(notice(app), QStringLiteral("Product deleted."));
  }
  {
    test::AppRun& app = driver.restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    MockDbService& store = app.backend.store();
    const QString companyId = store.currentCompany()->id();
    // The rest of the company's records load behind the shell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.getCatalogItemsForCompany(companyId).size() == 1; }, 10000));
    ClientsScreen* clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    ASSERT_EQ(clients->model().rowCount(), 1);
    EXPECT_EQ(titleOf(clients->model(), 0), QStringLiteral("Birch & Sons"));
    InventoryScreen* items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->model().rowCount(), 1);
    EXPECT_EQ(titleOf(items->model(), 0), QStringLiteral("Bolt"));
    EXPECT_EQ(items->model().index(0, 0).data(ui::card_role::subtitle).toString(), QStringLiteral("SKU: B-1"));
    EXPECT_EQ(items->model().index(0, 0).data(ui::card_role::trailingText).toString(), QStringLiteral("$0.00"));

    // A member without admin rights, added as the staff page would add one.
    const Staff member({.id = QStringLiteral("m1"),
                        .companyId = companyId,
                        .name = QStringLiteral("Dee Member"),
                        .role = QStringLiteral("Staff"),
                        .pin = QStringLiteral("1357")});
    test::await(store.addStaff(member));
    store.setCurrentStaff(member);
    shown<MainShell>(app.nav())->rebuild();
    clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    EXPECT_EQ(clients->addButton(), nullptr);
    clients->openRowMenu(0);
    ASSERT_EQ(clients->rowMenu()->entries().size(), 1);
    EXPECT_EQ(clients->rowMenu()->entries()[0].text, QStringLiteral("View Details"));
    clients->rowMenu()->choose(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddClientScreen>(app.nav()) != nullptr; }, 5000));
    AddClientScreen* details = shown<AddClientScreen>(app.nav());
    EXPECT_EQ(details->titleBar()->title(), QStringLiteral("Client Details"));
    EXPECT_EQ(details->saveButton(), nullptr);
    EXPECT_EQ(details->fields()[0]->text(), QStringLiteral("Birch & Sons"));
    details->titleBar()->backButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr && !clients->state()->isBusy(); }, 5000));
    items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->addButton(), nullptr);
    items->openRowMenu(0);
    ASSERT_EQ(items->rowMenu()->entries().size(), 1);
    EXPECT_EQ(items->rowMenu()->entries()[0].text, QStringLiteral("View Details"));
    items->rowMenu()->close();
  }
}

}  // namespace
}  // namespace venquil
