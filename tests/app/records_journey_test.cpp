// Clients and products through the real window, offscreen, on a temporary
// embedded engine: an owner adds, edits and deletes them and finds them after
// a restart; a member without admin rights only looks at them.
#include <gtest/gtest.h>

#include <QTest>

#include "app/app_backend.h"
#include "app/main_shell.h"
#include "app/venquil_accounts_app.h"
#include "journey_steps.h"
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

using test::chooseInRowMenu;
using test::clearNotices;
using test::fillAndSave;
using test::notice;
using test::openArea;
using test::openNewCompany;
using test::shown;
using test::type;

// Positions in the shell's order of areas, counted from 0 with the invoices first. They must
// change along with that order.
constexpr int kClientsArea = 1;
constexpr int kProductsArea = 2;

// Answers the open delete question with "Delete".
void confirmDelete(test::AppRun& app) {
  // Old notices go first, so that the notice read after the deletion cannot be one left from an
  // earlier save.
  clearNotices(app);
  ui::Dialog* dialog = nullptr;
  // A failed ASSERT only returns from this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // A dialog that is closed but not yet deleted can still be found as a child, so it must be
        // visible too.
        dialog = app.window.findChild<ui::Dialog*>();
        return dialog != nullptr && dialog->isVisible();
      },
      5000));
  for (ui::Button* button : dialog->findChildren<ui::Button*>()) {
    if (button->text() == QStringLiteral("Delete")) {
      // Returns right after the click, since the answer may close the dialog that owns the buttons
      // being walked.
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no Delete button";
}

// Reads the title the card shows from the model's first column, so the checks do not depend on how
// the list is painted.
QString titleOf(const QAbstractItemModel& model, int row) {
  return model.index(row, 0).data(ui::card_role::title).toString();
}

TEST(RecordsJourney, TheOwnerKeepsClientsAndProductsAndAMemberWithoutAdminRightsOnlyViewsThem) {
  test::WindowDriver driver;
  {
    // The first run lives in a block of its own: the restart replaces the application, and no
    // pointer to its screens may be used after that.
    test::AppRun& app = driver.app();
    ASSERT_NO_FATAL_FAILURE(openNewCompany(app));

    ClientsScreen* clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    EXPECT_TRUE(clients->showsEmpty());
    // One record to edit and one to delete. The names come in the same order by alphabet as by
    // entry, so rows 0 and 1 are known either way.
    for (const QString& name : {QStringLiteral("Birch Traders"), QStringLiteral("Short Lived")}) {
      clients->addButton()->click();
      ASSERT_NO_FATAL_FAILURE(
          fillAndSave<AddClientScreen>(app, {name, QStringLiteral("Cy Dale"), QStringLiteral("cy@birch.test"),
                                             QStringLiteral("555"), QStringLiteral("1 Road")}));
      EXPECT_EQ(notice(app), QStringLiteral("Client added successfully."));
      // The page is busy until its add task has finished, which can be after the notice. The next
      // round starts only once it is idle.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !clients->state()->isBusy(); }, 5000));
    }
    ASSERT_EQ(clients->model().rowCount(), 2);
    chooseInRowMenu(clients, 0, QStringLiteral("Edit"));
    // Only the first field is given a new value; the client's other fields are not part of this
    // edit.
    ASSERT_NO_FATAL_FAILURE(fillAndSave<AddClientScreen>(app, {QStringLiteral("Birch & Sons")}));
    EXPECT_EQ(notice(app), QStringLiteral("Client updated successfully."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clients->state()->isBusy(); }, 5000));
    EXPECT_EQ(titleOf(clients->model(), 0), QStringLiteral("Birch & Sons"));
    chooseInRowMenu(clients, 1, QStringLiteral("Delete"));
    ASSERT_NO_FATAL_FAILURE(confirmDelete(app));
    // The row goes with the store's notice, the page's own notice once the write is done.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return clients->model().rowCount() == 1 && !clients->state()->isBusy(); }, 10000));
    EXPECT_EQ(notice(app), QStringLiteral("Client deleted."));

    InventoryScreen* items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    EXPECT_TRUE(items->showsEmpty());
    for (const QString& name : {QStringLiteral("Bolt"), QStringLiteral("Washer")}) {
      items->addButton()->click();
      // The values go in the order of the form's fields: name, SKU, price. The null string stands
      // for a field that is passed over.
      ASSERT_NO_FATAL_FAILURE(fillAndSave<AddCatalogItemScreen>(app, {name, QString(), QStringLiteral("12.5")}));
      EXPECT_EQ(notice(app), QStringLiteral("Product added successfully."));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !items->state()->isBusy(); }, 5000));
    }
    chooseInRowMenu(items, 0, QStringLiteral("Edit"));
    // The null name leaves "Bolt" as it was, which the list shows after the restart. The price
    // goes from 12.5 to 0, to check that zero is kept as a price.
    ASSERT_NO_FATAL_FAILURE(
        fillAndSave<AddCatalogItemScreen>(app, {QString(), QStringLiteral("B-1"), QStringLiteral("0")}));
    EXPECT_EQ(notice(app), QStringLiteral("Product updated successfully."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !items->state()->isBusy(); }, 5000));
    chooseInRowMenu(items, 1, QStringLiteral("Delete"));
    ASSERT_NO_FATAL_FAILURE(confirmDelete(app));
    // The row count and the busy flag change at different moments, so both are waited for before
    // the notice is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return items->model().rowCount() == 1 && !items->state()->isBusy(); }, 10000));
    EXPECT_EQ(notice(app), QStringLiteral("Product deleted."));
  }
  {
    test::AppRun& app = driver.restart();
    // No login step here: the saved session has to lead the new run straight to the shell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, 10000));
    MockDbService& store = app.backend.store();
    // The company is read only after the shell has appeared; before that there may be none open to
    // take the id from.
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
    // The edited price comes back from storage as a formatted zero, not as an empty text or the
    // old 12.50.
    EXPECT_EQ(items->model().index(0, 0).data(ui::card_role::trailingText).toString(), QStringLiteral("$0.00"));

    // A member without admin rights, added as the staff page would add one.
    const Staff member({.id = QStringLiteral("m1"),
                        .companyId = companyId,
                        .name = QStringLiteral("Dee Member"),
                        .role = QStringLiteral("Staff"),
                        .pin = QStringLiteral("1357")});
    // The member is stored and then made current directly, so the sign-in stays the owner's and
    // only the staff role changes.
    test::await(store.addStaff(member));
    store.setCurrentStaff(member);
    // The open pages were made for the owner. The rebuild makes them again for the member, so the
    // screen pointers from before it are stale and are fetched anew below.
    shown<MainShell>(app.nav())->rebuild();
    clients = openArea<ClientsScreen>(app, kClientsArea);
    ASSERT_NE(clients, nullptr);
    // Without admin rights the button is not made at all, so code that uses addButton() has to
    // allow for null.
    EXPECT_EQ(clients->addButton(), nullptr);
    clients->openRowMenu(0);
    // A single entry means that both Edit and Delete are gone, not merely disabled.
    ASSERT_EQ(clients->rowMenu()->entries().size(), 1);
    EXPECT_EQ(clients->rowMenu()->entries()[0].text, QStringLiteral("View Details"));
    clients->rowMenu()->choose(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddClientScreen>(app.nav()) != nullptr; }, 5000));
    AddClientScreen* details = shown<AddClientScreen>(app.nav());
    EXPECT_EQ(details->titleBar()->title(), QStringLiteral("Client Details"));
    // The same form serves for viewing, with another title and no save button, so the record can
    // be read but not written from here.
    EXPECT_EQ(details->saveButton(), nullptr);
    EXPECT_EQ(details->fields()[0]->text(), QStringLiteral("Birch & Sons"));
    // Leaving the details ends the task that the clients page is waiting on, so the wait that
    // follows covers the page's busy flag too.
    details->titleBar()->backButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr && !clients->state()->isBusy(); }, 5000));
    items = openArea<InventoryScreen>(app, kProductsArea);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->addButton(), nullptr);
    items->openRowMenu(0);
    ASSERT_EQ(items->rowMenu()->entries().size(), 1);
    EXPECT_EQ(items->rowMenu()->entries()[0].text, QStringLiteral("View Details"));
    // Opened only to read its entries, so it is closed again without choosing one.
    items->rowMenu()->close();
  }
}

}  // namespace
}  // namespace venquil
