// The filter of the record lists, on their states: which rows each typed
// text leaves, and that a filtered list follows the workspace like any other.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "screens/invoices/dashboard_page_state.h"
#include "screens/records/clients_screen_state.h"
#include "screens/records/inventory_screen_state.h"
#include "support/async.h"
#include "support/recording_context.h"
#include "support/store_fixture.h"

namespace venquil {
namespace {

using test::await;

// Keeps the event loop running for up to five seconds until the condition holds, and returns its
// last answer, so a false result means that the time ran out.
template <typename Done>
bool waitUntil(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

const QString kCompanyId = QStringLiteral("c1");

// Address and payment terms are the same for every client made here, so what tells the clients
// apart lies in the parameters.
Client client(const QString& id, const QString& name, const QString& contact, const QString& email,
              const QString& phone, std::optional<QString> taxId = std::nullopt) {
  return Client({.id = id,
                 .companyId = kCompanyId,
                 .businessName = name,
                 .primaryContactName = contact,
                 .email = email,
                 .phone = phone,
                 .address = QStringLiteral("1 Road"),
                 .paymentTerms = QStringLiteral("Net 15"),
                 .gstTaxId = std::move(taxId)});
}

// Changes of a client that rename it and keep nothing of "Birch" elsewhere.
MockDbService::ClientChanges renamed(const QString& name) {
  return {.address = QStringLiteral("1 Road"),
          .businessName = name,
          .email = QStringLiteral("x@example.com"),
          .gstTaxId = std::nullopt,
          .paymentTerms = QStringLiteral("Net 15"),
          .phone = QStringLiteral("3"),
          .primaryContactName = QStringLiteral("Cy")};
}

// Fills one company with three clients, three catalogue items and three invoices. The records are
// chosen so that a search text fits a known few of them by one particular field.
class ListFilterTest : public ::testing::Test, public test::StoreOverFakes<> {
 protected:
  void SetUp() override {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    // The company comes before the records, which all carry its id.
    store.setCurrentCompany(
        Company({.id = kCompanyId, .name = QStringLiteral("Acme"), .currencySymbol = QStringLiteral("€")}));
    store.setCurrentStaff(Staff({.id = QStringLiteral("s1"),
                                 .companyId = kCompanyId,
                                 .name = QStringLiteral("Ann"),
                                 .role = QStringLiteral("owner"),
                                 .pin = QStringLiteral("1234")}));
    // The order of adding is the order the unfiltered list is expected to show: k1, k2, k3.
    for (const Client& c :
         {client(QStringLiteral("k1"), QStringLiteral("Café Núñez"), QStringLiteral("José Ruiz"),
                 QStringLiteral("jose@nunez.es"), QStringLiteral("+34 600 100 200"), QStringLiteral("ESB123")),
          client(QStringLiteral("k2"), QStringLiteral("Birch Ltd"), QStringLiteral("Cy Dale"),
                 QStringLiteral("cy@birch.co.uk"), QStringLiteral("555 0100")),
          client(QStringLiteral("k3"), QStringLiteral("ACME Tools"), QStringLiteral("Åsa Berg"),
                 QStringLiteral("asa@acme.se"), QStringLiteral("555 0199"))}) {
      // The call returns an optional error, so an empty result means that the client was stored.
      EXPECT_FALSE(await(store.addClient(c)).has_value());
    }
    // The third item has an empty SKU, and its price is a whole number, which lets a search for
    // "1250.00" prove that the two decimals shown are searched.
    for (const auto& [id, name, sku, description, price] :
         {std::tuple{"i1", "Crème brûlée", "DES-001", "Dessert of the day", 6.5},
          std::tuple{"i2", "Bolt M8", "HW-0008", "Zinc-plated steel", 0.25},
          std::tuple{"i3", "Consulting hour", "", "Senior advice", 1250.0}}) {
      await(store.addCatalogItem(CatalogItem({.id = QString::fromUtf8(id),
                                              .companyId = kCompanyId,
                                              .name = QString::fromUtf8(name),
                                              .description = QString::fromUtf8(description),
                                              .sku = QString::fromUtf8(sku),
                                              .unitPrice = price})));
    }
    // The amounts differ in their decimals too: 1250.5 has to be found as "1250.50". The second
    // invoice has no description.
    for (const auto& [id, customer, date, description, amount] :
         {std::tuple{"inv1", "Café Núñez", "2025-03-05T00:00:00.000", "March pastries", 120.0},
          std::tuple{"inv2", "Birch Ltd", "2025-04-11T00:00:00.000", "", 1250.5},
          std::tuple{"inv3", "ACME Tools", "2024-12-31T00:00:00.000", "Year-end audit", 99.99}}) {
      await(store.addInvoice(Invoice({.id = QString::fromUtf8(id),
                                      .companyId = kCompanyId,
                                      .customerName = QString::fromUtf8(customer),
                                      .amount = amount,
                                      .date = QString::fromUtf8(date),
                                      .description = QString::fromUtf8(description)})));
    }
  }

  // Works for any record type with an id(), so one helper serves clients, items and invoices.
  template <typename Record>
  static QStringList ids(const QList<Record>& records) {
    QStringList shown;
    for (const Record& record : records)
      shown.append(record.id());
    return shown;
  }

  test::RecordingContext context;
};

TEST_F(ListFilterTest, EachListShowsTheRowsTheTypedTextFinds) {
  // The three states live through all the cases, so each text is applied on top of the one before
  // it and not on a fresh list.
  ClientsScreenState clients(context, store);
  InventoryScreenState items(context, store);
  DashboardPageState invoices(context, store);
  enum class List { clients, items, invoices };
  struct Case {
    List list;
    const char* typed;
    const char* shown;  // the ids, by spaces
  };
  // Blank text counts as no filter. "birch acme" finds nothing although each word alone fits a
  // client, because no single client has both. "€6.5" fits as the beginning of the shown price,
  // €6.50.
  const Case cases[] = {
      {List::clients, "", "k1 k2 k3"},
      {List::clients, "  ", "k1 k2 k3"},
      {List::clients, "cafe nunez", "k1"},  // accents and case aside
      {List::clients, "NÚÑEZ", "k1"},
      {List::clients, "jose", "k1"},       // the contact, and the e-mail too
      {List::clients, "asa", "k3"},        // Åsa
      {List::clients, "555 01", "k2 k3"},  // the phone
      {List::clients, "esb1", "k1"},       // the tax id
      {List::clients, "co.uk", "k2"},
      {List::clients, "birch acme", ""},  // every word must be found
      {List::clients, "zzz", ""},
      {List::items, "creme", "i1"},
      {List::items, "hw-00", "i2"},    // the SKU
      {List::items, "zinc", "i2"},     // the description
      {List::items, "1250.00", "i3"},  // the price as it shows
      {List::items, "€6.5", "i1"},
      {List::invoices, "nunez", "inv1"},
      {List::invoices, "2025-0", "inv1 inv2"},  // the date as the row shows it
      {List::invoices, "audit", "inv3"},
      {List::invoices, "1250.50", "inv2"},  // the amount as text
      {List::invoices, "99.99", "inv3"},
  };
  for (const Case& c : cases) {
    // Adds the typed text to the message of any check that fails in this round, which the checks
    // themselves do not name.
    SCOPED_TRACE(c.typed);
    const QString typed = QString::fromUtf8(c.typed);
    switch (c.list) {
      case List::clients:
        clients.setFilter(typed);
        EXPECT_EQ(ids(clients.records()).join(QLatin1Char(' ')), QString::fromUtf8(c.shown));
        break;
      case List::items:
        items.setFilter(typed);
        EXPECT_EQ(ids(items.records()).join(QLatin1Char(' ')), QString::fromUtf8(c.shown));
        break;
      case List::invoices:
        // The invoices' filter is set on the page's model, while the other two states take it
        // directly.
        invoices.model()->setFilter(typed);
        EXPECT_EQ(ids(invoices.invoices()).join(QLatin1Char(' ')), QString::fromUtf8(c.shown));
        break;
    }
  }
}

TEST_F(ListFilterTest, TypingOnAndBackKeepsTheWorkspacesOrder) {
  ClientsScreenState clients(context, store);
  // "5" leaves out k1 although its payment terms are "Net 15", so the terms are not searched. "b"
  // brings all three back, k1 by its tax id ESB123, k2 by Birch and k3 by Berg, and "bi" narrows
  // them to Birch alone.
  const std::pair<const char*, const char*> steps[] = {
      {"5", "k2 k3"},    {"55", "k2 k3"},  {"555 01", "k2 k3"}, {"555 019", "k3"}, {"555 01", "k2 k3"},
      {"0", "k1 k2 k3"}, {"", "k1 k2 k3"}, {"b", "k1 k2 k3"},   {"bi", "k2"},
  };

  for (const auto& [typed, shown] : steps) {
    clients.setFilter(QString::fromUtf8(typed));
    // Each widening step must put the returning rows back in their old places and not at the end.
    EXPECT_EQ(ids(clients.records()).join(QLatin1Char(' ')), QString::fromUtf8(shown)) << typed;
  }
}

TEST_F(ListFilterTest, AFilteredListFollowsTheWorkspace) {
  ClientsScreenState clients(context, store);
  // Set before any of the changes below, so each of them reaches a list that is already filtered.
  clients.setFilter(QStringLiteral("birch"));
  ASSERT_EQ(ids(clients.records()), QStringList{QStringLiteral("k2")});
  // A new record that matches comes in; one that does not stays out.
  EXPECT_FALSE(await(store.addClient(client(QStringLiteral("k4"), QStringLiteral("Birchwood"), QStringLiteral("Di"),
                                            QStringLiteral("di@example.com"), QStringLiteral("1"))))
                   .has_value());
  EXPECT_FALSE(await(store.addClient(client(QStringLiteral("k5"), QStringLiteral("Oak"), QStringLiteral("Ed"),
                                            QStringLiteral("ed@example.com"), QStringLiteral("2"))))
                   .has_value());
  // Two is reached when k4 has come in beside k2; the check of the ids then shows that it was not
  // k5.
  EXPECT_TRUE(waitUntil([&] { return clients.records().size() == 2; }));
  EXPECT_EQ(ids(clients.records()), (QStringList{QStringLiteral("k2"), QStringLiteral("k4")}));
  // A record changed so that it no longer matches goes; one changed so that
  // it does comes (its folded text is not the old one's).
  EXPECT_FALSE(await(store.updateClient(QStringLiteral("k2"), renamed(QStringLiteral("Elm Ltd")))).has_value());
  EXPECT_FALSE(await(store.updateClient(QStringLiteral("k5"), renamed(QStringLiteral("Oak & Birch")))).has_value());
  // The size cannot be waited for here, since it is two both before and after: k2 and k4 become k4
  // and k5. The arrival of k5, changed last, is the sign to look for.
  EXPECT_TRUE(waitUntil([&] { return ids(clients.records()).contains(QStringLiteral("k5")); }));
  EXPECT_EQ(ids(clients.records()), (QStringList{QStringLiteral("k4"), QStringLiteral("k5")}));
  // A deleted one goes; clearing the filter shows every record as it is now.
  EXPECT_FALSE(await(store.deleteClient(QStringLiteral("k4"))).has_value());
  // Of the two rows shown, only k5 is left once k4 is gone.
  EXPECT_TRUE(waitUntil([&] { return clients.records().size() == 1; }));
  clients.setFilter(QString());
  EXPECT_EQ(ids(clients.records()),
            (QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3"), QStringLiteral("k5")}));
  // k2 kept its second place through the renaming and shows its new name, so the cleared list is
  // not made of records from before the filter was set.
  EXPECT_EQ(clients.records()[1].businessName(), QStringLiteral("Elm Ltd"));
}

}  // namespace
}  // namespace venquil
