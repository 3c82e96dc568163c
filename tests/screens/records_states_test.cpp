// The client directory, the catalog and their editors, on their states with
// a recording context over the store: no window needed.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include "screens/records/clients_screen_state.h"
#include "screens/records/inventory_screen_state.h"

#include "support/async.h"
#include "support/gated_context.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"
#include "support/test_clock.h"

namespace venquil {
namespace {

using test::await;
using Kind = test::RecordingContext::Kind;

// Turns the event loop until `done` holds, for at most five seconds.
template <typename Done>
bool waitUntil(Done done) {
  // The condition is tested before each turn, so one that already holds returns without running
  // any events. After a timeout it is asked once more, and that last answer is returned.
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The odd 123 milliseconds at the end show up in generated ids, such as client1700000000123, so a
// test can tell that the full clock value was used.
constexpr std::int64_t kNow = 1'700'000'000'123;
const QString kCompanyId = QStringLiteral("c1");

// Each test gets a fresh store over fakes, signed in as Ann, an owner in company c1. States are
// built on that store and on a context that records navigations and notices. Tests can thus check
// both what was written and what the user would have seen.
class RecordStatesTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    // The euro sign differs from the "$" that is shown when no company is set, so a test can tell
    // the company's own symbol from the fallback.
    store.setCurrentCompany(
        Company({.id = kCompanyId, .name = QStringLiteral("Acme"), .currencySymbol = QStringLiteral("€")}));
    actAs(QStringLiteral("owner"));
  }

  // Replaces the current member with one that differs only in role, so a test can change rights
  // halfway through without signing in again.
  void actAs(const QString& role) {
    store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = kCompanyId,
                                 .name = QStringLiteral("Ann"),
                                 .role = role,
                                 .pin = QStringLiteral("1234")}));
  }

  Client addClient(const QString& id, const QString& name, std::optional<QString> taxId = std::nullopt) {
    const Client client({.id = id,
                         .companyId = kCompanyId,
                         .businessName = name,
                         .primaryContactName = QStringLiteral("Bo"),
                         .email = QStringLiteral("bo@example.com"),
                         .phone = QStringLiteral("555"),
                         .address = QStringLiteral("1 Road"),
                         .paymentTerms = QStringLiteral("Net 15"),
                         .gstTaxId = std::move(taxId)});
    // An empty optional is expected here, so a client that the store turned down fails in this
    // helper and not in a later, unrelated check.
    EXPECT_FALSE(await(store.addClient(client)).has_value());
    return client;
  }
  // The tax rate is fixed at 18, which the editor is later expected to show as "18.0". Items get
  // an empty code unless the test gives one.
  CatalogItem addItem(const QString& id, const QString& name, double price, const QString& sku = {}) {
    const CatalogItem item(
        {.id = id, .companyId = kCompanyId, .name = name, .sku = sku, .unitPrice = price, .defaultTaxRate = 18});
    await(store.addCatalogItem(item));
    return item;
  }
  // The invoice id is fixed, so a test that adds one per round deletes inv1 before the next round.
  void addInvoice(const QString& customer, const InvoiceItem& line) {
    await(store.addInvoice(Invoice({.id = QStringLiteral("inv1"),
                                    .companyId = kCompanyId,
                                    .customerName = customer,
                                    .date = QStringLiteral("2025-03-05T00:00:00.000"),
                                    .items = {line}})));
  }

  // Fills the five required fields with padded text, so tests can see the trimming. The address
  // also has a line break inside that must survive it. The email is deliberately no address, since
  // the editor is expected to store it as typed apart from the spaces. Payment terms and tax id
  // are left as they were.
  void fillClient(AddClientState& editor) {
    editor.businessName()->setText(QStringLiteral("  Birch Ltd "));
    editor.primaryContactName()->setText(QStringLiteral(" Cy Dale "));
    editor.email()->setText(QStringLiteral(" not-an-address "));
    editor.phone()->setText(QStringLiteral(" 555 0100 "));
    editor.address()->setText(QStringLiteral("\n 2 Lane\nTown \n"));
  }

  // The size is checked first, so a navigation that did not happen gives false and no read past
  // the end. The entry must also be a pop, since a page or dialog opened at that position is not
  // an answer.
  [[nodiscard]] bool popped(std::size_t at, bool result) const {
    return context.navigations.size() > at && context.navigations[at].kind == Kind::pop &&
           context.navigations[at].result == QVariant(result);
  }

  test::RecordingContext context;
  // Holds the time still, so ids made from the clock can be written out in the expected records.
  test::TestClock clock{kNow};
};

// ---- the client editor ----

TEST_F(RecordStatesTest, ClientEditorRequiresEachRequiredFieldButTakesSpaces) {
  // The order here matches the list of stored values further down, so one index picks the same
  // field in both.
  const auto fields = [](AddClientState& e) {
    return QList<ui::TextController*>{e.businessName(), e.primaryContactName(), e.email(), e.phone(), e.address()};
  };
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    AddClientState empty(context, store, std::nullopt, false);
    fillClient(empty);
    // Emptied after the fill, so exactly one of the five fields is missing in each round.
    fields(empty)[which]->clear();
    await(empty._save());
    // All five fields are looked at, so a message on a field that was filled would fail too.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(empty.errorOf(fields(empty)[i]), i == which ? QStringLiteral("Required") : QString());
    EXPECT_TRUE(store.allClients().isEmpty());
    EXPECT_TRUE(context.notices.empty());
    // Typing into the field takes its message away.
    fields(empty)[which]->setText(QStringLiteral("   "));
    EXPECT_EQ(empty.errorOf(fields(empty)[which]), QString());
    // Spaces pass the required check but are trimmed afterwards. This save goes through and stores
    // an empty string in the field, as the check on stored[which] shows.
    await(empty._save());
    ASSERT_EQ(store.allClients().size(), 1);
    const QStringList stored{store.allClients()[0].businessName(), store.allClients()[0].primaryContactName(),
                             store.allClients()[0].email(), store.allClients()[0].phone(),
                             store.allClients()[0].address()};
    EXPECT_EQ(stored[which], QString());
    // The next round begins by expecting an empty store and no notices, so this round's client and
    // its success notice are removed.
    await(store.deleteClient(store.allClients()[0].id()));
    context.notices.clear();
  }
  // The optional fields are never required.
  AddClientState editor(context, store, std::nullopt, false);
  fillClient(editor);
  // The terms start with a default text, so they have to be cleared to show that the save does not
  // need them.
  editor.paymentTerms()->clear();
  await(editor._save());
  EXPECT_EQ(store.allClients().size(), 1);
}

TEST_F(RecordStatesTest, NewClientIsTrimmedTakesTheClockAndLeavesAnEmptyTaxIdOut) {
  AddClientState editor(context, store, std::nullopt, false);
  EXPECT_EQ(editor.paymentTerms()->text(), QStringLiteral("Net 30"));
  fillClient(editor);
  // Three spaces in the optional tax id must end as a missing value, where a required field would
  // have kept an empty string.
  editor.gstTaxId()->setText(QStringLiteral("   "));
  await(editor._save());
  // The id is "client" followed by the clock's milliseconds, here 1'700'000'000'123. The terms are
  // the default, since the fill does not touch them.
  const Client expected({.id = QStringLiteral("client1700000000123"),
                         .companyId = kCompanyId,
                         .businessName = QStringLiteral("Birch Ltd"),
                         .primaryContactName = QStringLiteral("Cy Dale"),
                         .email = QStringLiteral("not-an-address"),
                         .phone = QStringLiteral("555 0100"),
                         .address = QStringLiteral("2 Lane\nTown"),
                         .paymentTerms = QStringLiteral("Net 30"),
                         .gstTaxId = std::nullopt});
  ASSERT_EQ(store.allClients().size(), 1);
  EXPECT_EQ(store.allClients()[0], expected);
  EXPECT_TRUE(popped(0, true));
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Client added successfully."));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
}

TEST_F(RecordStatesTest, UpdatingAClientTrimsAndKeepsTheStoredTaxIdWhenItsFieldIsCleared) {
  const Client stored = addClient(QStringLiteral("client1"), QStringLiteral("Old"), QStringLiteral("GST-1"));
  // A second client gives the update something to hit by mistake. The edited one is expected to
  // stay first in the list with its old id.
  addClient(QStringLiteral("client2"), QStringLiteral("Other"));
  AddClientState editor(context, store, stored, false);
  EXPECT_EQ(editor.gstTaxId()->text(), QStringLiteral("GST-1"));
  EXPECT_EQ(editor.paymentTerms()->text(), QStringLiteral("Net 15"));
  editor.businessName()->setText(QStringLiteral(" New "));
  // Emptying the field does not remove a stored tax id: GST-1 is still there after the save, while
  // the trimmed name replaces the old one.
  editor.gstTaxId()->clear();
  await(editor._save());
  const Client now = store.allClients()[0];
  EXPECT_EQ(now.id(), QStringLiteral("client1"));
  EXPECT_EQ(now.businessName(), QStringLiteral("New"));
  EXPECT_EQ(now.gstTaxId(), QStringLiteral("GST-1"));
  EXPECT_TRUE(popped(0, true));
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Client updated successfully.")});
}

TEST_F(RecordStatesTest, EditorModesHaveTheirTitlesAndSaveLabelsAndViewModeNeverSaves) {
  const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  const CatalogItem item = addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 25);
  // "given" decides whether the editors receive a record or nullopt, and "readOnly" whether they
  // only show it. The empty save label in the last case stands for a view with nothing to save.
  struct Case {
    bool given;
    bool readOnly;
    const char* clientTitle;
    const char* clientSave;
    const char* itemTitle;
    const char* itemSave;
  };
  const Case cases[] = {
      {false, false, "Add Client", "Save Client", "Add Product", "Save Product"},
      {true, false, "Edit Client", "Update Client", "Edit Product", "Update Product"},
      {true, true, "Client Details", "", "Product Details", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientTitle);
    AddClientState clientEditor(context, store, c.given ? std::optional(client) : std::nullopt, c.readOnly);
    AddCatalogItemState itemEditor(context, store, c.given ? std::optional(item) : std::nullopt, c.readOnly);
    EXPECT_EQ(clientEditor.title(), QString::fromUtf8(c.clientTitle));
    EXPECT_EQ(clientEditor.saveLabel(), QString::fromUtf8(c.clientSave));
    EXPECT_EQ(itemEditor.title(), QString::fromUtf8(c.itemTitle));
    EXPECT_EQ(itemEditor.saveLabel(), QString::fromUtf8(c.itemSave));
    EXPECT_EQ(clientEditor.businessName()->text(), c.given ? QStringLiteral("Birch") : QString());
    // A price of 25 is shown as "25.0", so whole numbers keep one decimal. A new item starts with
    // an empty price but with a tax of "0.0".
    EXPECT_EQ(itemEditor.unitPrice()->text(), c.given ? QStringLiteral("25.0") : QString());
    EXPECT_EQ(itemEditor.defaultTax()->text(), c.given ? QStringLiteral("18.0") : QStringLiteral("0.0"));
  }
  // The text is changed and the save is called directly, as if the page had offered it. The stored
  // records must stay equal to the originals, and the page must not be closed.
  AddClientState view(context, store, client, true);
  view.businessName()->setText(QStringLiteral("Changed"));
  await(view._save());
  AddCatalogItemState itemView(context, store, item, true);
  // The switch is refused as soon as it is set, unlike the name above, which may change on the
  // page without ever being stored.
  itemView.setTracked(true);
  EXPECT_FALSE(itemView.isTracked());
  await(itemView._save());
  EXPECT_EQ(store.allClients()[0], client);
  EXPECT_EQ(store.allCatalogItems()[0], item);
  EXPECT_TRUE(context.navigations.empty());
}

TEST_F(RecordStatesTest, ClientEditorShowsRefusalsUnchangedAndErrorsWithItsPrefixAndStaysOpen) {
  const Client stored = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  // A member without admin rights who reached an edit form: the store refuses.
  actAs(QStringLiteral("manager"));
  AddClientState refused(context, store, stored, false);
  refused.businessName()->setText(QStringLiteral("Other"));
  // The editor itself lets the manager try, and the refusal comes back from the save. It is shown
  // word for word, without the "Error saving client: " that a failed write gets.
  await(refused._save());
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Unauthorized. Only Admins can edit records."));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  // The saving flag has to drop after a refusal too, or the page would stay locked with the user's
  // text still in it.
  EXPECT_FALSE(refused.isSaving());
  EXPECT_EQ(refused.businessName()->text(), QStringLiteral("Other"));

  actAs(QStringLiteral("owner"));
  // Ann is an owner again, so this save gets past the role check and fails in the database.
  database.failOn = QStringLiteral("set clients/");
  AddClientState failing(context, store, std::nullopt, false);
  fillClient(failing);
  await(failing._save());
  ASSERT_EQ(context.notices.size(), 2u);
  // The expected text is built from the same code and text that the fake database fails with, so
  // it follows the fake if those change.
  EXPECT_EQ(context.notices[1].message, QStringLiteral("Error saving client: ") +
                                            errorText(backend::BackendError(database.failCode, database.failText)));
  EXPECT_EQ(context.notices[1].style, ui::NoticeStyle::error);
  EXPECT_FALSE(failing.isSaving());
  // Neither the refusal nor the failed write closed its page. The notices of all the editors add
  // up in one list, which is why each part looks at the next index.
  EXPECT_TRUE(context.navigations.empty());

  // Without a company there is nothing to add the client to.
  store.setCurrentCompany(std::nullopt);
  AddClientState orphan(context, store, std::nullopt, false);
  fillClient(orphan);
  await(orphan._save());
  ASSERT_EQ(context.notices.size(), 3u);
  // Only the prefix is checked, so the wording of the reason may change without breaking this
  // test.
  EXPECT_TRUE(context.notices[2].message.startsWith(QStringLiteral("Error saving client: ")));
  EXPECT_FALSE(orphan.isSaving());
}

// ---- the item editor ----

TEST_F(RecordStatesTest, ItemEditorRequiresNameAndPriceAndReadsNumbersByTheNumberRule) {
  // Only the name and the price are complained about. The code is optional, and the tax already
  // holds its "0.0".
  AddCatalogItemState blank(context, store, std::nullopt, false);
  await(blank._save());
  EXPECT_EQ(blank.errorOf(blank.name()), QStringLiteral("Required"));
  EXPECT_EQ(blank.errorOf(blank.unitPrice()), QStringLiteral("Required"));
  EXPECT_EQ(blank.errorOf(blank.sku()), QString());
  EXPECT_EQ(blank.errorOf(blank.defaultTax()), QString());
  EXPECT_TRUE(store.allCatalogItems().isEmpty());

  struct Case {
    const char* price;
    const char* tax;
    double unitPrice;
    double taxRate;
  };
  // Surrounding spaces are ignored and exponents are read: "1e2" is 100, and "+.5e1" is 0.5 times
  // 10, so 5. A price of spaces passes the required check and counts as 0, as does an empty tax.
  // Negative taxes are kept. "1e-400" is too small for a double and is taken as 0.
  const Case cases[] = {
      {"12.5", "0.0", 12.5, 0}, {"1e2", " 18 ", 100, 18}, {"4.99", "", 4.99, 0},
      {"  ", "-5", 0, -5},      {" 12 ", "-3", 12, -3},   {"+.5e1", "1e-400", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    AddCatalogItemState editor(context, store, std::nullopt, false);
    editor.name()->setText(QStringLiteral("Bolt"));
    editor.unitPrice()->setText(QString::fromUtf8(c.price));
    editor.defaultTax()->setText(QString::fromUtf8(c.tax));
    await(editor._save());
    ASSERT_FALSE(store.allCatalogItems().isEmpty());
    // Items of earlier rounds stay in the store, so the one just saved is the last.
    EXPECT_EQ(store.allCatalogItems().last().unitPrice(), c.unitPrice);
    EXPECT_EQ(store.allCatalogItems().last().defaultTaxRate(), c.taxRate);
    // What was typed stays as typed.
    EXPECT_EQ(editor.unitPrice()->text(), QString::fromUtf8(c.price));
    // Item ids are made from the clock, so one millisecond more gives the next round its own id:
    // item1700000000123 is followed by item1700000000124.
    clock.advance(1);
  }
}

TEST_F(RecordStatesTest, ItemEditorRefusesAPriceOrTaxThatIsNotANumberAndMarksIt) {
  const QString notANumber = QStringLiteral("Not a number: use digits with a point, for example 4.99");
  struct Case {
    const char* price;
    const char* tax;
    bool priceMarked;
    bool taxMarked;
  };
  // A comma, a second point, and the words inf and nan are refused. "1e999" is too large for a
  // double and is refused as well, although the too small "1e-400" is accepted as 0. With "abc" in
  // both fields both are marked, so the check does not stop at the first bad one.
  const Case cases[] = {
      {"4,99", "0.0", true, false}, {"12.3.4", "5", true, false}, {"abc", "abc", true, true},
      {"inf", "0", true, false},    {"5", "nan", false, true},    {"1e999", "18", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    AddCatalogItemState editor(context, store, std::nullopt, false);
    editor.name()->setText(QStringLiteral("Bolt"));
    editor.unitPrice()->setText(QString::fromUtf8(c.price));
    editor.defaultTax()->setText(QString::fromUtf8(c.tax));
    await(editor._save());
    EXPECT_TRUE(store.allCatalogItems().isEmpty());
    // The marks on the fields are the whole answer: there is no notice, and the page stays open.
    EXPECT_TRUE(context.noticeTexts().isEmpty());
    EXPECT_TRUE(context.navigations.empty());
    EXPECT_FALSE(editor.isSaving());
    EXPECT_EQ(editor.errorOf(editor.unitPrice()), c.priceMarked ? notANumber : QString());
    EXPECT_EQ(editor.errorOf(editor.defaultTax()), c.taxMarked ? notANumber : QString());
    EXPECT_EQ(editor.unitPrice()->text(), QString::fromUtf8(c.price));
  }

  // An empty price is "Required" first; mending the texts lets the save through.
  AddCatalogItemState editor(context, store, std::nullopt, false);
  editor.name()->setText(QStringLiteral("Bolt"));
  // A percent sign makes the text unreadable as a number. The price is still empty, so one save
  // has to report two different messages.
  editor.defaultTax()->setText(QStringLiteral("18%"));
  await(editor._save());
  EXPECT_EQ(editor.errorOf(editor.unitPrice()), QStringLiteral("Required"));
  EXPECT_EQ(editor.errorOf(editor.defaultTax()), notANumber);
  editor.defaultTax()->setText(QStringLiteral("18"));
  // Setting a new text takes the mark off at once, before the next save checks anything.
  EXPECT_EQ(editor.errorOf(editor.defaultTax()), QString());
  editor.unitPrice()->setText(QStringLiteral("4.99"));
  await(editor._save());
  ASSERT_EQ(store.allCatalogItems().size(), 1);
  EXPECT_EQ(store.allCatalogItems()[0].unitPrice(), 4.99);
  EXPECT_EQ(store.allCatalogItems()[0].defaultTaxRate(), 18);
}

TEST_F(RecordStatesTest, NewItemIsTrimmedTakesTheClockAndDefaultsToNoTaxAndNoTracking) {
  AddCatalogItemState editor(context, store, std::nullopt, false);
  // The shown "0.0" is left alone, so the stored rate of 0 below comes from reading that text
  // back.
  EXPECT_EQ(editor.defaultTax()->text(), QStringLiteral("0.0"));
  EXPECT_FALSE(editor.isTracked());
  editor.name()->setText(QStringLiteral(" Bolt "));
  editor.sku()->setText(QStringLiteral(" B-1 "));
  editor.description()->setText(QStringLiteral(" steel \n"));
  editor.unitPrice()->setText(QStringLiteral("2"));
  await(editor._save());
  // The name, code and description lose their surrounding spaces and line break. The id is "item"
  // plus the clock's milliseconds.
  const CatalogItem expected({.id = QStringLiteral("item1700000000123"),
                              .companyId = kCompanyId,
                              .name = QStringLiteral("Bolt"),
                              .description = QStringLiteral("steel"),
                              .sku = QStringLiteral("B-1"),
                              .unitPrice = 2,
                              .defaultTaxRate = 0,
                              .isInventoryTracked = false});
  ASSERT_EQ(store.allCatalogItems().size(), 1);
  EXPECT_EQ(store.allCatalogItems()[0], expected);
  EXPECT_TRUE(popped(0, true));
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Product added successfully."));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::success);
}

TEST_F(RecordStatesTest, EditingAnItemKeepsItsIdAndPlace) {
  addItem(QStringLiteral("item1"), QStringLiteral("A"), 1);
  // The middle one of three is edited, so an update that moved the item to either end, or added a
  // copy, would show in the checks below.
  const CatalogItem second = addItem(QStringLiteral("item2"), QStringLiteral("B"), 12.5);
  addItem(QStringLiteral("item3"), QStringLiteral("C"), 3);
  AddCatalogItemState editor(context, store, second, false);
  EXPECT_EQ(editor.unitPrice()->text(), QStringLiteral("12.5"));
  editor.name()->setText(QStringLiteral("B2"));
  editor.setTracked(true);
  await(editor._save());
  const QList<CatalogItem> items = store.allCatalogItems();
  ASSERT_EQ(items.size(), 3);
  // The same id at the same index, with the list still three long, means the record was replaced
  // where it stood.
  EXPECT_EQ(items[1].id(), QStringLiteral("item2"));
  EXPECT_EQ(items[1].name(), QStringLiteral("B2"));
  EXPECT_TRUE(items[1].isInventoryTracked());
  EXPECT_EQ(context.noticeTexts(), QStringList{QStringLiteral("Product updated successfully.")});
}

TEST_F(RecordStatesTest, ItemEditorShowsAFailedWriteWithItsPrefixAndStaysOpen) {
  // Makes the fake fail when the item is written, so the editor gets through its own checks first.
  database.failOn = QStringLiteral("set catalogItems/");
  AddCatalogItemState editor(context, store, std::nullopt, false);
  editor.name()->setText(QStringLiteral("Bolt"));
  editor.unitPrice()->setText(QStringLiteral("2"));
  await(editor._save());
  ASSERT_EQ(context.notices.size(), 1u);
  EXPECT_TRUE(context.notices[0].message.startsWith(QStringLiteral("Error saving product: ")));
  EXPECT_TRUE(context.notices[0].message.contains(database.failText));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_FALSE(editor.isSaving());
  EXPECT_TRUE(context.navigations.empty());
  // A second try once the cloud is back goes through.
  database.failOn.clear();
  // The same editor saves again with the texts it kept. The failed try recorded no navigation, so
  // the pop is entry 0.
  await(editor._save());
  EXPECT_TRUE(popped(0, true));
}

TEST_F(RecordStatesTest, AFailedDeleteIsShownWithItsPrefix) {
  const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  const CatalogItem item = addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 1);
  // The pattern names no collection, so it covers the removal of the client as well as that of the
  // product.
  database.failOn = QStringLiteral("remove ");
  ClientsScreenState clients(context, store);
  InventoryScreenState items(context, store);
  // One yes for each confirm question, since both deletions have to get past the question to reach
  // the failing database.
  context.dialogAnswers = {true, true};
  await(clients._act(RowAction::remove, client));
  await(items._act(RowAction::remove, item));
  ASSERT_EQ(context.notices.size(), 2u);
  EXPECT_EQ(context.notices[0].message, QStringLiteral("Error deleting client: ") +
                                            errorText(backend::BackendError(database.failCode, database.failText)));
  EXPECT_TRUE(context.notices[1].message.startsWith(QStringLiteral("Error deleting product: ")));
  EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
  EXPECT_EQ(context.notices[1].style, ui::NoticeStyle::error);
  // A failed deletion must clear the busy flag, or the list would take no further action.
  EXPECT_FALSE(clients.isBusy());
  EXPECT_FALSE(items.isBusy());
}

// Cloud writes that wait until the test lets them through.
class HeldDatabase : public test::RecordingDocumentDatabase {
 public:
  // Single-shot, so one start of the timer opens the gate at most once.
  HeldDatabase() { gate_.setSingleShot(true); }
  // Restarts the running timer with no delay, so the waiting write goes on when the event loop
  // next turns. Call it after the write has reached the gate: a write that comes later starts the
  // hour again and stays held.
  void release() { gate_.start(0); }

 protected:
  // The arguments are taken by value, so they live in the coroutine and are still there after the
  // wait. The base class is called only once the gate is open, so a held write does not appear in
  // the recorded calls yet.
  QCoro::Task<> setDocument(QString collection, QString id, std::string text) override {
    // An hour is far beyond the five seconds waitUntil allows, so in practice only release() opens
    // the gate during a test.
    gate_.start(std::chrono::hours(1));
    auto opened = qCoro(&gate_).waitForTimeout();
    co_await std::move(opened);
    auto write = RecordingDocumentDatabase::setDocument(collection, id, text);
    co_await std::move(write);
  }
  // A change and its activity line come as one batch.
  QCoro::Task<> commitWrites(backend::WriteBatch batch) override {
    gate_.start(std::chrono::hours(1));
    auto opened = qCoro(&gate_).waitForTimeout();
    co_await std::move(opened);
    auto write = RecordingDocumentDatabase::commitWrites(std::move(batch));
    co_await std::move(write);
  }

 private:
  // Both kinds of write wait on this one timer, so the test can let a save through without knowing
  // which kind it uses.
  QTimer gate_;
};

TEST_F(RecordStatesTest, OneSaveAtATimeAndAnAnswerAfterThePageWentShowsNothing) {
  // The order of these three matters: each is built on the one before it, and locals are destroyed
  // in reverse, so the database outlives the services that use it.
  HeldDatabase held;
  FirestoreService slowCloud(held);
  MockDbService slow(signIn, slowCloud, preferences);
  slow.setCurrentUserEmail(QStringLiteral("ann@example.com"));
  // The slow store gets the same user, company and member as the fixture's store, so its saves
  // pass the same checks.
  slow.setCurrentCompany(store.currentCompany());
  slow.setCurrentStaff(store.currentStaff());

  auto editor = std::make_unique<AddCatalogItemState>(context, slow, std::nullopt, false);
  editor->name()->setText(QStringLiteral("Bolt"));
  editor->unitPrice()->setText(QStringLiteral("2"));
  // Starts the save without waiting for it. It runs as far as the held write and returns here,
  // which is why isSaving() is already true on the next line.
  editor->launch(&AddCatalogItemState::_save);
  EXPECT_TRUE(editor->isSaving());
  // Asked for while the first save still waits, this one must be dropped. The single recorded item
  // write below proves it.
  editor->launch(&AddCatalogItemState::_save);
  held.release();
  ASSERT_TRUE(waitUntil([&] { return !context.navigations.empty(); }));
  EXPECT_EQ(held.calls.filter(QStringLiteral("set catalogItems/")).size(), 1);
  EXPECT_TRUE(popped(0, true));

  // The page goes while its save waits: the save ends, and nothing is shown.
  context.navigations.clear();
  context.notices.clear();
  editor = std::make_unique<AddCatalogItemState>(context, slow, std::nullopt, false);
  editor->name()->setText(QStringLiteral("Nut"));
  editor->unitPrice()->setText(QStringLiteral("1"));
  editor->launch(&AddCatalogItemState::_save);
  // Destroys the editor while its save is held at the gate. The write must still finish, but
  // nothing may be shown or closed for a page that is gone.
  editor.reset();
  held.release();
  // The recorded calls were not cleared, so two means the first editor's write plus this one.
  ASSERT_TRUE(waitUntil([&] { return held.calls.filter(QStringLiteral("set catalogItems/")).size() == 2; }));
  // The write is recorded before the save has wound up. Another turn of the loop lets the rest
  // run, so the checks for no pop and no notice are not made too early.
  QCoreApplication::processEvents();
  EXPECT_TRUE(context.navigations.empty());
  EXPECT_TRUE(context.notices.empty());
}

TEST_F(RecordStatesTest, AListOpensOneEditorAtATimeAndMayGoWhileItIsOpen) {
  // Keeps an opened page pending until closePage() is called, where the recording context would
  // answer at once.
  test::GatedContext gated;
  const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  auto clients = std::make_unique<ClientsScreenState>(gated, store);
  // The first call opens an editor and waits on it. The three calls after it come while the list
  // is busy, so they are dropped and the count of opened pages stays at one.
  clients->launch(&ClientsScreenState::_add);
  clients->launch(&ClientsScreenState::_add);
  clients->launch(&ClientsScreenState::_act, RowAction::view, client);
  clients->launch(&ClientsScreenState::_act, RowAction::remove, client);
  EXPECT_EQ(gated.navigations.size(), 1u);
  EXPECT_TRUE(clients->isBusy());
  // The list goes first and its editor closes afterwards, so the answer arrives when the state
  // that asked is already gone.
  clients.reset();
  gated.closePage();
  // Turns the loop so that whatever the closing page left queued has run before the counts are
  // checked.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(gated.navigations.size(), 1u);
  // The client is still there, so the delete asked for during the open editor was dropped and not
  // merely put off.
  EXPECT_EQ(store.allClients().size(), 1);
}

// ---- the lists ----

TEST_F(RecordStatesTest, RolesDecideTheAddButtonAndTheRowMenu) {
  const QList<RowAction> all{RowAction::edit, RowAction::remove, RowAction::view};
  const QList<RowAction> viewOnly{RowAction::view};
  // Owner and admin count whatever their letter case. Other roles, the empty one included, may
  // only view.
  const std::pair<const char*, bool> roles[] = {{"owner", true},    {"Admin", true},  {"OWNER", true},
                                                {"manager", false}, {"Staff", false}, {"", false}};
  for (const auto& [role, admin] : roles) {
    SCOPED_TRACE(role);
    actAs(QString::fromUtf8(role));
    ClientsScreenState clients(context, store);
    InventoryScreenState items(context, store);
    EXPECT_EQ(clients.canAdd(), admin);
    EXPECT_EQ(items.canAdd(), admin);
    EXPECT_EQ(clients.rowActions(), admin ? all : viewOnly);
    EXPECT_EQ(items.rowActions(), admin ? all : viewOnly);
  }
  EXPECT_EQ(rowActionLabel(RowAction::edit), QStringLiteral("Edit"));
  EXPECT_EQ(rowActionLabel(RowAction::remove), QStringLiteral("Delete"));
  EXPECT_EQ(rowActionLabel(RowAction::view), QStringLiteral("View Details"));

  // What a member is not offered does nothing when asked for anyway.
  const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  actAs(QStringLiteral("manager"));
  ClientsScreenState clients(context, store);
  // The handlers are called directly, past the button and the menu. No navigation is recorded, so
  // the handlers check the role themselves.
  await(clients._add());
  await(clients._act(RowAction::edit, client));
  await(clients._act(RowAction::remove, client));
  EXPECT_TRUE(context.navigations.empty());
  await(clients._act(RowAction::view, client));
  ASSERT_EQ(context.navigations.size(), 1u);
  const auto* route = std::get_if<routes::ClientEditor>(&context.navigations[0].route);
  // get_if gives null for any other kind of route, so the test stops here before reading through
  // the pointer.
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->client, client);
  EXPECT_TRUE(route->readOnly);
}

TEST_F(RecordStatesTest, ListsShowTheCompanysRecordsInTheStoresOrder) {
  // Zed is added first although both its name and its id sort after Abe's, so finding it first
  // shows that the list does not sort.
  addClient(QStringLiteral("client2"), QStringLiteral("Zed"));
  addClient(QStringLiteral("client1"), QStringLiteral("Abe"));
  // This client belongs to another company. It is in the store but must not be counted in the
  // list.
  await(store.addClient(Client({.id = QStringLiteral("client9"), .companyId = QStringLiteral("other")})));
  addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 12.5);
  addItem(QStringLiteral("item2"), QStringLiteral("Nut"), 1, QStringLiteral("N-1"));
  ClientsScreenState clients(context, store);
  InventoryScreenState items(context, store);
  ASSERT_EQ(clients.clients().size(), 2);
  EXPECT_EQ(clients.clients()[0].businessName(), QStringLiteral("Zed"));
  ASSERT_EQ(items.items().size(), 2);
  EXPECT_EQ(InventoryScreenState::skuText(items.items()[0]), QStringLiteral("SKU: N/A"));
  EXPECT_EQ(InventoryScreenState::skuText(items.items()[1]), QStringLiteral("SKU: N-1"));
  EXPECT_EQ(items.currencySymbol(), QStringLiteral("€"));
  // Without a company there is nothing to show.
  store.setCurrentCompany(std::nullopt);
  // Lets the change of company reach the open lists before they are read again.
  test::deliverQueued();
  EXPECT_TRUE(clients.clients().isEmpty());
  EXPECT_EQ(items.currencySymbol(), QStringLiteral("$"));
}

TEST_F(RecordStatesTest, ListsFollowTheStoreWhateverTheEditorsAnswer) {
  const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
  const CatalogItem item = addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 1);
  // The three ways an editor can end: without an answer, with false, and with true after a save.
  const QVariant answers[] = {QVariant(), QVariant(false), QVariant(true)};
  for (const QVariant& answer : answers) {
    SCOPED_TRACE(answer.toString().toStdString());
    ClientsScreenState clients(context, store);
    InventoryScreenState items(context, store);
    // Records written elsewhere while the lists are open show at once.
    addClient(QStringLiteral("client-new"), QStringLiteral("New"));
    addItem(QStringLiteral("item-new"), QStringLiteral("New"), 2);
    // One record from before the lists were built and one added after, so two each, without
    // building the lists again.
    EXPECT_EQ(clients.clients().size(), 2);
    EXPECT_EQ(items.items().size(), 2);
    // One answer for each of the four pages opened in this round. Assigning the list also drops
    // anything left from the round before.
    context.pageAnswers = {answer, answer, answer, answer};
    await(clients._add());
    await(items._act(RowAction::edit, item));
    // The count is the same for each of the three answers, because the lists take their rows from
    // the store and not from what the editor returned.
    EXPECT_EQ(clients.clients().size(), 2);
    EXPECT_EQ(items.items().size(), 2);
    await(clients._act(RowAction::view, client));
    await(items._act(RowAction::view, item));
    EXPECT_FALSE(clients.isBusy());
    // Removes the extra records, so the next round starts from one client and one item and can use
    // the same ids again.
    await(store.deleteClient(QStringLiteral("client-new")));
    await(store.deleteCatalogItem(QStringLiteral("item-new")));
  }
  // The navigations are not cleared between rounds, so entries 0 and 1 are the add and the edit of
  // the first round. The edit carries the item and is not read-only, and the add carries no
  // client.
  const auto* itemRoute = std::get_if<routes::CatalogItemEditor>(&context.navigations[1].route);
  ASSERT_NE(itemRoute, nullptr);
  EXPECT_EQ(itemRoute->item, item);
  EXPECT_FALSE(itemRoute->readOnly);
  EXPECT_FALSE(std::get<routes::ClientEditor>(context.navigations[0].route).client.has_value());
}

TEST_F(RecordStatesTest, DeletingAsksFirstAndShowsRefusalsUnchanged) {
  // "referenced" puts an invoice in the store that names both records. Null notices mean that
  // nothing at all should be shown.
  struct Case {
    QVariant answer;
    bool referenced;
    bool deleted;
    const char* clientNotice;
    const char* itemNotice;
  };
  // A dismissed question counts as a no, like false. A yes deletes only when no invoice refers to
  // the record.
  const Case cases[] = {
      {QVariant(), false, false, nullptr, nullptr},
      {QVariant(false), false, false, nullptr, nullptr},
      {QVariant(true), false, true, "Client deleted.", "Product deleted."},
      {QVariant(true), true, false, "Cannot delete client. This client is referenced in existing invoices.",
       "Cannot delete product. This item is referenced in existing invoices."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toString().toStdString() + (c.referenced ? " referenced" : ""));
    const Client client = addClient(QStringLiteral("client1"), QStringLiteral("Birch"));
    const CatalogItem item = addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 1, QStringLiteral("B-1"));
    // The item is named on the invoice only by its code.
    if (c.referenced)
      addInvoice(QStringLiteral("Birch"),
                 InvoiceItem({.name = QStringLiteral("Renamed"), .sku = QStringLiteral("B-1")}));
    ClientsScreenState clients(context, store);
    InventoryScreenState items(context, store);
    // Clears what earlier rounds recorded, so the indexes below count from this round's first
    // question and notice.
    context.navigations.clear();
    context.notices.clear();
    // Two answers are queued even for the referenced case, where the product is refused without a
    // question and one of them is left over.
    context.dialogAnswers = {c.answer, c.answer};
    await(clients._act(RowAction::remove, client));
    await(items._act(RowAction::remove, item));
    // A product in use is refused before anyone is asked.
    ASSERT_EQ(context.navigations.size(), c.referenced ? 1u : 2u);
    // The client question is always entry 0. A client in use is still asked about and refused only
    // after the yes, while a product in use gets no question.
    const auto& question = std::get<routes::Confirm>(context.navigations[0].route);
    EXPECT_EQ(question.title, QStringLiteral("Delete Client?"));
    EXPECT_EQ(question.text, QStringLiteral("Are you sure you want to delete \"Birch\"?"));
    EXPECT_EQ(question.confirmLabel, QStringLiteral("Delete"));
    EXPECT_TRUE(question.destructive);
    if (!c.referenced) {
      EXPECT_EQ(std::get<routes::Confirm>(context.navigations[1].route).title, QStringLiteral("Delete Product?"));
    }
    EXPECT_EQ(store.allClients().size(), c.deleted ? 0 : 1);
    EXPECT_EQ(store.allCatalogItems().size(), c.deleted ? 0 : 1);
    // The open lists must agree with the store after each outcome, without being built again.
    EXPECT_EQ(clients.clients().size(), c.deleted ? 0 : 1);
    EXPECT_EQ(items.items().size(), c.deleted ? 0 : 1);
    if (c.clientNotice == nullptr) {
      EXPECT_TRUE(context.notices.empty());
    } else {
      ASSERT_EQ(context.notices.size(), 2u);
      EXPECT_EQ(context.notices[0].message, QString::fromUtf8(c.clientNotice));
      EXPECT_EQ(context.notices[1].message, QString::fromUtf8(c.itemNotice));
      // A refusal is shown as an error, a finished deletion in the standard style.
      const auto style = c.referenced ? ui::NoticeStyle::error : ui::NoticeStyle::standard;
      EXPECT_EQ(context.notices[0].style, style);
      EXPECT_EQ(context.notices[1].style, style);
    }
    EXPECT_FALSE(clients.isBusy());
    // The invoice goes first, so neither record is still referenced when the two deletes below
    // clear up for the next round.
    if (c.referenced) await(store.deleteInvoice(QStringLiteral("inv1")));
    await(store.deleteClient(QStringLiteral("client1")));
    await(store.deleteCatalogItem(QStringLiteral("item1")));
  }
}

TEST_F(RecordStatesTest, AProductInUseIsRefusedBeforeAnyoneIsAsked) {
  struct Case {
    const char* name;
    InvoiceItem line;
    bool inUse;
  };
  // The first line matches the product by name and has no code, the second only by the code B-1.
  // Either is enough to count as in use. The third shares neither, so the question is asked.
  const Case cases[] = {
      {"same name", InvoiceItem({.name = QStringLiteral("Bolt")}), true},
      {"same code, other name", InvoiceItem({.name = QStringLiteral("Renamed"), .sku = QStringLiteral("B-1")}), true},
      {"neither", InvoiceItem({.name = QStringLiteral("Nut"), .sku = QStringLiteral("N-1")}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CatalogItem item = addItem(QStringLiteral("item1"), QStringLiteral("Bolt"), 1, QStringLiteral("B-1"));
    addInvoice(QStringLiteral("Birch"), c.line);
    InventoryScreenState items(context, store);
    context.navigations.clear();
    context.notices.clear();
    // The answer is no, so the product that may be deleted also stays. That is why one item is
    // expected in every case.
    context.dialogAnswers = {QVariant(false)};
    await(items._act(RowAction::remove, item));
    if (c.inUse) {
      // An empty list means not even the question was opened, so the refusal came before the
      // dialog.
      EXPECT_TRUE(context.navigations.empty());
      ASSERT_EQ(context.notices.size(), 1u);
      EXPECT_EQ(context.notices[0].message,
                QStringLiteral("Cannot delete product. This item is referenced in existing invoices."));
      EXPECT_EQ(context.notices[0].style, ui::NoticeStyle::error);
    } else {
      ASSERT_EQ(context.navigations.size(), 1u);
      EXPECT_EQ(std::get<routes::Confirm>(context.navigations[0].route).title, QStringLiteral("Delete Product?"));
      EXPECT_TRUE(context.notices.empty());
    }
    EXPECT_EQ(store.allCatalogItems().size(), 1);
    // Both ways out, the early refusal and the declined question, must leave the list ready for
    // the next action.
    EXPECT_FALSE(items.isBusy());
    await(store.deleteInvoice(QStringLiteral("inv1")));
    await(store.deleteCatalogItem(QStringLiteral("item1")));
  }
}

}  // namespace
}  // namespace venquil
