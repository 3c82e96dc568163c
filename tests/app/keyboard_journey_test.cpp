// A whole task by keyboard alone, through the real window offscreen: find a
// client with the command palette, make an invoice with Ctrl+N, save it with
// Ctrl+Enter, find it again with the list's filter and record a payment for
// it from the palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "journey_steps.h"
#include "screens/invoices/add_invoice_screen.h"
#include "screens/invoices/dashboard_page.h"
#include "screens/palette/command_palette.h"
#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "ui/card_list.h"
#include "ui/suggestion_field.h"

namespace venquil {
namespace {

using test::fillAndSave;
using test::openArea;
using test::openNewCompany;
using test::shown;

// How long a page may take to answer a key. Only a failure waits this
// long; beside the emulators' start the window was once starved for seconds.
constexpr int kArrives = 30000;

// A key pressed where the focus is, or with none to the active window, as
// a person at the keyboard does.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) focus = QApplication::activeWindow();
  ASSERT_NE(focus, nullptr) << "no window for key " << key;
  QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

void typeHere(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr) << "no focus for " << text.toStdString();
  QTest::keyClicks(focus, text);
}

TEST(KeyboardJourney, FindAClientMakeAnInvoiceAndFindItAgainByKeysAlone) {
  test::WindowDriver driver;
  test::AppRun& app = driver.app();
  ASSERT_NO_FATAL_FAILURE(openNewCompany(app));
  // What the task needs: a client and a product.
  ClientsScreen* clients = openArea<ClientsScreen>(app, 1);
  ASSERT_NE(clients, nullptr);
  clients->addButton()->click();
  ASSERT_NO_FATAL_FAILURE(fillAndSave<AddClientScreen>(
      app, {QStringLiteral("Birch Traders"), QStringLiteral("Cy Dale"), QStringLiteral("cy@birch.test"),
            QStringLiteral("555"), QStringLiteral("1 Road")}));
  InventoryScreen* items = openArea<InventoryScreen>(app, 2);
  ASSERT_NE(items, nullptr);
  items->addButton()->click();
  ASSERT_NO_FATAL_FAILURE(
      fillAndSave<AddCatalogItemScreen>(app, {QStringLiteral("Bolt"), QStringLiteral("B-1"), QStringLiteral("12.5")}));
  app.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window));
  MainShell* shell = shown<MainShell>(app.nav());
  ASSERT_NE(shell, nullptr);
  shell->setFocus();

  // Ctrl+K, a few letters, Enter: the client opens.
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_K, Qt::ControlModifier));
  CommandPalette* palette = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        palette = app.window.findChild<CommandPalette*>();
        return palette != nullptr && palette->isVisible();
      },
      kArrives));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == palette->field()->editor(); }, 2000));
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("birch")));
  ASSERT_FALSE(palette->state()->results().isEmpty());
  EXPECT_EQ(palette->state()->results().first().title, QStringLiteral("Birch Traders"));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddClientScreen>(app.nav()) != nullptr; }, kArrives));
  // Nothing changed: Esc leaves without asking.
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, kArrives));

  // Ctrl+1 for the invoices, Ctrl+N for a new one.
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_1, Qt::ControlModifier));
  auto* invoices = qobject_cast<DashboardPage*>(shell->page());
  ASSERT_NE(invoices, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return invoices->isVisible(); }, 2000));
  // Nobody has moved through the rows yet: no row shows a focus ring.
  EXPECT_FALSE(ui::showsFocus(invoices->list()));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_N, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddInvoiceScreen>(app.nav()) != nullptr; }, kArrives));
  AddInvoiceScreen* editor = shown<AddInvoiceScreen>(app.nav());
  // The editor starts in its client field.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor->clientField()->editor(); }, 2000));
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("birch")));
  ASSERT_TRUE(editor->clientField()->isListShown());
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
  EXPECT_TRUE(editor->showsBillTo());
  // On to the line's item: the Tab order leads there.
  for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != editor->itemField(0)->editor(); ++tabs)
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
  ASSERT_EQ(QApplication::focusWidget(), editor->itemField(0)->editor());
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("b-1")));
  ASSERT_TRUE(editor->itemField(0)->isListShown());
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return shown<AddInvoiceScreen>(app.nav()) == nullptr && invoices->model().rowCount() == 1; }, 10000));
  // The page hears that its editor closed a turn after the editor went:
  // keys typed by hand come after that turn, keys sent here do not.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !invoices->state()->isBusy(); }, kArrives));

  // Ctrl+F, the client's name: the invoice; a text nothing has: "No matches";
  // Esc clears it.
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_F, Qt::ControlModifier));
  ASSERT_EQ(QApplication::focusWidget(), invoices->filterField()->editor());
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("BIRCH")));
  EXPECT_EQ(invoices->model().rowCount(), 1);
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral(" zz")));
  EXPECT_EQ(invoices->model().rowCount(), 0);
  EXPECT_TRUE(invoices->showsNoMatches());
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
  EXPECT_EQ(invoices->filterText(), QString());
  EXPECT_EQ(invoices->model().rowCount(), 1);
  // Down goes on to the rows, Enter opens the invoice, Esc comes back.
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("birch")));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Down));
  EXPECT_EQ(QApplication::focusWidget(), invoices->list());
  EXPECT_TRUE(ui::showsFocus(invoices->list()));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<AddInvoiceScreen>(app.nav()) != nullptr; }, kArrives));
  EXPECT_EQ(shown<AddInvoiceScreen>(app.nav())->clientField()->text(), QStringLiteral("Birch Traders"));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown<MainShell>(app.nav()) != nullptr; }, kArrives));
  // The filter is still there after the editor.
  EXPECT_EQ(invoices->filterText(), QStringLiteral("birch"));

  // The palette offers a payment for the invoice marked in the list.
  ASSERT_TRUE(invoices->list()->currentIndex().isValid());
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_K, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        palette = app.window.findChild<CommandPalette*>();
        return palette != nullptr && palette->isVisible();
      },
      5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == palette->field()->editor(); }, 2000));
  ASSERT_NO_FATAL_FAILURE(typeHere(QStringLiteral("record pay")));
  ASSERT_FALSE(palette->state()->results().isEmpty());
  EXPECT_EQ(palette->state()->results().first().title, QStringLiteral("Record payment"));
  EXPECT_EQ(palette->state()->results().first().detail, QStringLiteral("Invoice \u2022 Birch Traders"));
  ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
  ASSERT_TRUE(QTest::qWaitFor([&] { return invoices->paymentDialog() != nullptr; }, 5000));
}

}  // namespace
}  // namespace venquil
