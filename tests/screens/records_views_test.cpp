// The client and product views' binding to their states: what each role
// sees, the rows, the editors' modes, "Required" under the fields and the
// keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "screens/records/clients_screen.h"
#include "screens/records/inventory_screen.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "ui/buttons.h"
#include "ui/card_list.h"
#include "ui/menus.h"
#include "ui/scaffold.h"
#include "ui/selection.h"
#include "ui/text_field.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// The company, the staff member and each client and item built in these tests carry this id, so
// the records belong to the current company.
const QString kCompanyId = QStringLiteral("c1");

// Gives each test a fresh store over fakes, a context that records navigations instead of
// performing them, and a window for tests that need focus. Screens that need no keyboard or mouse
// are built without the window.
class RecordViewsTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    store.setCurrentCompany(
        Company({.id = kCompanyId, .name = QStringLiteral("Acme"), .currencySymbol = QStringLiteral("€")}));
    // Owner is the starting role; a test that cares about roles calls actAs again before it builds
    // its screens.
    actAs(QStringLiteral("owner"));
    window.resize(800, 700);
  }
  // Puts the same person back with another role: id, company and name stay, so a difference
  // between two screens comes from the role alone.
  void actAs(const QString& role) {
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = kCompanyId, .name = QStringLiteral("Ann"), .role = role}));
  }
  // Hands the page to the window, which owns it from then on. A test may still delete it earlier,
  // because a deleted child takes itself off its parent's list.
  template <typename Page>
  Page* show(Page* page) {
    page->setParent(&window);
    page->resize(window.size());
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, and the
    // keyboard test sends its keys there. Setting the active window directly avoids depending on
    // the window system to grant the activation.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    return page;
  }
  // The entries' texts, "Delete" marked when it stands in the error colour.
  static QStringList menuTexts(const RecordListPage& page) {
    QStringList texts;
    for (const ui::MenuEntry& entry : page.rowMenu()->entries())
      texts << (entry.destructive ? entry.text + QStringLiteral(" (red)") : entry.text);
    return texts;
  }

  test::RecordingContext context;
  // Declared after the context, so destroyed before it and before the base's store. If a failed
  // ASSERT skips a test's delete, the page still goes while the objects it was built on exist.
  QWidget window;
};

TEST_F(RecordViewsTest, ListsShowTheirRowsAndOfferEachRoleItsControls) {
  // Built before anything is added, so it covers the empty state; the pages in the loop below
  // cover the filled one.
  const auto emptyClients = std::make_unique<ClientsScreen>(context, store);
  EXPECT_TRUE(emptyClients->showsEmpty());
  await(store.addClient(Client({.id = QStringLiteral("client1"),
                                .companyId = kCompanyId,
                                .businessName = QStringLiteral("birch"),
                                .primaryContactName = QStringLiteral("Cy"),
                                .email = QStringLiteral("cy@birch.test")})));
  // No name, contact or email: this row shows what the list does with blank values.
  await(store.addClient(Client({.id = QStringLiteral("client2"), .companyId = kCompanyId})));
  await(store.addCatalogItem(CatalogItem(
      {.id = QStringLiteral("item1"), .companyId = kCompanyId, .name = QStringLiteral("Bolt"), .unitPrice = 12.5})));
  for (const bool admin : {true, false}) {
    SCOPED_TRACE(admin);
    actAs(admin ? QStringLiteral("Admin") : QStringLiteral("Staff"));
    auto* clients = show(new ClientsScreen(context, store));
    auto* items = show(new InventoryScreen(context, store));
    EXPECT_FALSE(clients->showsEmpty());
    EXPECT_EQ(clients->titleBar()->title(), QStringLiteral("Client Directory"));
    EXPECT_EQ(items->titleBar()->title(), QStringLiteral("Product & Service Catalog"));
    EXPECT_EQ(clients->addButton() != nullptr, admin);
    EXPECT_EQ(items->addButton() != nullptr, admin);
    // The order matters as well as the contents, since the lists are compared whole and the choice
    // below goes by position.
    const QStringList expected =
        admin ? QStringList{QStringLiteral("Edit"), QStringLiteral("Delete (red)"), QStringLiteral("View Details")}
              : QStringList{QStringLiteral("View Details")};
    clients->openRowMenu(0);
    EXPECT_EQ(menuTexts(*clients), expected);
    clients->rowMenu()->close();
    items->openRowMenu(0);
    EXPECT_EQ(menuTexts(*items), expected);
    // The last entry is always the details view, whoever chose it.
    items->rowMenu()->choose(static_cast<int>(expected.size()) - 1);
    // ASSERT rather than EXPECT, because back() on an empty list is undefined. The index chosen
    // above is 2 for Admin (three entries) and 0 for Staff (one entry).
    ASSERT_FALSE(context.navigations.empty());
    const auto& route = std::get<routes::CatalogItemEditor>(context.navigations.back().route);
    EXPECT_TRUE(route.readOnly);
    // Each round builds its own pages for its role, so the old ones leave the shared window first.
    delete clients;
    delete items;
  }
  // The role is still Staff from the loop's last round; the row contents checked from here on are
  // read straight from the models.
  ClientsScreen clients(context, store);
  const QModelIndex first = clients.model().index(0);
  EXPECT_EQ(first.data(ui::card_role::title).toString(), QStringLiteral("birch"));
  EXPECT_EQ(first.data(ui::card_role::subtitle).toString(), QStringLiteral("Cy \u2022 cy@birch.test"));
  // The avatar is the name's first letter in upper case, "birch" giving "B"; the nameless second
  // client gives an empty text.
  EXPECT_EQ(first.data(ui::card_role::avatarText).toString(), QStringLiteral("B"));
  EXPECT_EQ(clients.model().index(1).data(ui::card_role::avatarText).toString(), QString());
  InventoryScreen items(context, store);
  // The price 12.5 is shown with two decimals behind the company's own currency symbol. The item
  // was added without an SKU, hence the "N/A" in its subtitle.
  EXPECT_EQ(items.model().index(0).data(ui::card_role::trailingText).toString(), QStringLiteral("€12.50"));
  EXPECT_EQ(items.model().index(0).data(ui::card_role::subtitle).toString(), QStringLiteral("SKU: N/A"));
}

TEST_F(RecordViewsTest, ViewModeIsReadOnlyWithoutASaveButton) {
  const Client client({.id = QStringLiteral("client1"), .companyId = kCompanyId});
  const CatalogItem item({.id = QStringLiteral("item1"), .companyId = kCompanyId, .isInventoryTracked = true});
  // The last argument chooses view mode; with false and no record, as for the editor further down,
  // the same class is a form for a new one.
  AddClientScreen clientView(context, store, client, true);
  AddCatalogItemScreen itemView(context, store, item, true);
  EXPECT_EQ(clientView.titleBar()->title(), QStringLiteral("Client Details"));
  EXPECT_EQ(clientView.saveButton(), nullptr);
  EXPECT_EQ(itemView.saveButton(), nullptr);
  EXPECT_EQ(clientView.fields().size(), 7);
  EXPECT_EQ(itemView.fields().size(), 5);
  // Both lists are joined, so the loop checks 7 + 5 = 12 fields, and a failure names the field by
  // its label.
  for (const ui::TextField* field : clientView.fields() + itemView.fields())
    EXPECT_TRUE(field->isReadOnly()) << field->label().toStdString();
  // The switch is not among the text fields, so it is checked apart: locked, yet still showing the
  // record's tracked value.
  EXPECT_FALSE(itemView.trackSwitch()->isEnabled());
  EXPECT_TRUE(itemView.trackSwitch()->isOn());

  AddCatalogItemScreen editor(context, store, std::nullopt, false);
  ASSERT_NE(editor.saveButton(), nullptr);
  EXPECT_EQ(editor.saveButton()->text(), QStringLiteral("Save Product"));
  EXPECT_FALSE(editor.fields()[0]->isReadOnly());
  EXPECT_EQ(editor.fields()[3]->text(), QStringLiteral("0.0"));
}

TEST_F(RecordViewsTest, SavingAnEmptyFormShowsRequiredUnderEachRequiredFieldUntilTypedInto) {
  auto* editor = show(new AddClientScreen(context, store, std::nullopt, false));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  QStringList errors;
  for (const ui::TextField* field : editor->fields())
    errors << field->errorText();
  const QString r = QStringLiteral("Required");
  // One entry per field in reading order: the first five are required, the last two are optional
  // and stay without an error.
  EXPECT_EQ(errors, (QStringList{r, r, r, r, r, QString(), QString()}));
  // Typing clears the error of the field typed into and leaves its neighbour's in place. The
  // failed save has stored nothing.
  QTest::keyClicks(editor->fields()[0]->editor(), QStringLiteral("A"));
  EXPECT_EQ(editor->fields()[0]->errorText(), QString());
  EXPECT_EQ(editor->fields()[1]->errorText(), r);
  EXPECT_TRUE(store.allClients().isEmpty());
  delete editor;
}

TEST_F(RecordViewsTest, TheKeyboardWalksTheFieldsSavesFromTheLastAndLeavesWithEsc) {
  auto* editor = show(new AddClientScreen(context, store, std::nullopt, false));
  const QList<ui::TextField*>& fields = editor->fields();
  fields[0]->editor()->setFocus();
  // Tab follows the reading order, the two halves of a row included.
  for (int i = 1; i < fields.size(); ++i) {
    // The key goes to whichever widget has the focus, so each step starts where the last one ended
    // and a wrong stop shows up at its own index.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), fields[i]->editor()) << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), editor->saveButton());
  // Enter moves on from each one-line field; the address takes line breaks.
  fields[0]->editor()->setFocus();
  // Four texts fill fields 0 to 3. Return after each moves the focus one on, which leaves it on
  // field 4, the address.
  for (const char* text : {"Birch", "Cy", "cy@birch.test", "555"}) {
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  ASSERT_EQ(QApplication::focusWidget(), fields[4]->editor());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1 Road"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), fields[4]->editor());
  fields[6]->editor()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(store.allClients().size(), 1);
  // Return was pressed after "1 Road" and stayed in the field, yet the stored address has no
  // trailing line break: the text is trimmed on saving.
  EXPECT_EQ(store.allClients()[0].address(), QStringLiteral("1 Road"));
  ASSERT_EQ(context.navigations.size(), 1u);
  // A save leaves the page with the result true; leaving with Esc, below, carries an invalid
  // QVariant, so the two can be told apart.
  EXPECT_EQ(context.navigations[0].result, QVariant(true));
  delete editor;

  auto* item = show(new AddCatalogItemScreen(context, store, std::nullopt, false));
  // The context only records the pop, so the page stays alive and the same form is used again for
  // the save below.
  QTest::keyClick(item->fields()[2]->editor(), Qt::Key_Escape);
  ASSERT_EQ(context.navigations.size(), 2u);
  EXPECT_EQ(context.navigations[1].kind, Kind::pop);
  EXPECT_FALSE(context.navigations[1].result.isValid());
  EXPECT_TRUE(store.allCatalogItems().isEmpty());
  // Ctrl+Enter saves from the multi-line description too.
  item->fields()[0]->setText(QStringLiteral("Bolt"));
  item->fields()[2]->setText(QStringLiteral("2"));
  QTest::keyClicks(item->fields()[4]->editor(), QStringLiteral("steel"));
  // Return alone would be a line break in this field, so the shortcut is what saves from here.
  QTest::keyClick(item->fields()[4]->editor(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(store.allCatalogItems().size(), 1);
  EXPECT_EQ(store.allCatalogItems()[0].description(), QStringLiteral("steel"));
  delete item;
}

}  // namespace
}  // namespace venquil
