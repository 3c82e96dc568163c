/*
 * Checks that store operations leave an activity line, and that refused ones leave none. SetUp
 * seeds a recording document database through the cloud service, loads that data into a fresh
 * store and makes the owner the current staff member. A test then acts through the store and looks
 * at what the database received: its list of calls shows the order of the writes, and its stored
 * documents show what the line says. The guest tests rebuild the store without a signed-in user
 * and read the lines back from the store itself. Loading must come before the current company and
 * staff are chosen, since both are picked from the loaded lists.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>

#include "core/clock.h"
#include "core/log.h"
#include "models/activity_line.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"

namespace venquil::test {
namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kCompany = QStringLiteral("c1");
const QString kOwnerPin = QStringLiteral("1357");

// Hashed once: a hash takes a tenth of a second and every row starts afresh.
const QString& hashOf(const QString& pin) {
  // The table is static, so it outlives single tests and is shared by all that run in this
  // process.
  static QHash<QString, QString> hashes;
  if (!hashes.contains(pin)) hashes.insert(pin, MockDbService::hashPin(pin));
  // The reference points into the table, and a later insert may move its entries. Callers
  // therefore copy the hash at once, as the .pin initialisers below do.
  return *hashes.find(pin);
}

// The amount agrees with the one item: 2 desks at 295 make 590, which the summaries show as
// $590.00. The update and restore rows start from these fields and alter one, so customer and
// amount stay the same in their expected text.
Invoice birchInvoice() {
  return Invoice({.id = QStringLiteral("inv1"),
                  .companyId = kCompany,
                  .customerName = QStringLiteral("Birch & Sons"),
                  .amount = 590,
                  .date = QStringLiteral("2025-03-05T00:00:00.000"),
                  .items = {InvoiceItem({.name = QStringLiteral("Desk"), .qty = 2, .rate = 295})},
                  .companyCurrencySymbolSnapshot = QStringLiteral("$")});
}

// The lines the store writes with each change: one line per change, in the
// same commit as the change, naming who did it and what, and never a PIN
// or its hash.
class ActivityTrailTest : public ::testing::Test {
 protected:
  // Runs before each test as usual, and again by hand for every row of the operations table, so it
  // has to work on a fixture that has been used already.
  void SetUp() override {
    ensureApplication();
    store = std::make_unique<MockDbService>(signIn, cloud, prefs);
    signIn.setUser(backend::User(QStringLiteral("uid-ann"), kEmail));
    // The seed goes through the cloud service and not the store, so it leaves no activity lines
    // behind; the table test relies on this when it expects exactly one.
    await(cloud.saveCompany(Company({.id = kCompany,
                                     .name = QStringLiteral("Birch Ltd"),
                                     .ownerEmail = kEmail,
                                     .currency = QStringLiteral("USD"),
                                     .currencySymbol = QStringLiteral("$"),
                                     .ownerUid = QStringLiteral("uid-ann")})));
    // The stored hash is made from kOwnerPin, because the changePin row must give that same PIN as
    // the old one.
    await(cloud.saveStaff(Staff({.id = QStringLiteral("s-owner"),
                                 .companyId = kCompany,
                                 .name = QStringLiteral("Ann Lee"),
                                 .role = QStringLiteral("owner"),
                                 .pin = hashOf(kOwnerPin)})));
    // Bo has the plain staff role. He is the target of the delete and PIN reset rows, and the one
    // whose attempt to delete an invoice is refused.
    await(cloud.saveStaff(Staff({.id = QStringLiteral("s-bo"),
                                 .companyId = kCompany,
                                 .name = QStringLiteral("Bo"),
                                 .role = QStringLiteral("staff"),
                                 .pin = hashOf(QStringLiteral("2468"))})));
    // This client bears the same business name as the customer on inv1, and the refusal test
    // counts on it being impossible to delete.
    await(cloud.saveClient(
        Client({.id = QStringLiteral("k1"), .companyId = kCompany, .businessName = QStringLiteral("Birch & Sons")})));
    // No invoice names this client, so the update and delete rows can work on it.
    await(cloud.saveClient(
        Client({.id = QStringLiteral("k2"), .companyId = kCompany, .businessName = QStringLiteral("Cy Ltd")})));
    // With i1 already stored, adding an item under the same id is a change and not a creation.
    await(cloud.saveCatalogItem(CatalogItem({.id = QStringLiteral("i1"),
                                             .companyId = kCompany,
                                             .name = QStringLiteral("Lamp"),
                                             .sku = QStringLiteral("L-1"),
                                             .unitPrice = 25})));
    await(cloud.saveInvoice(birchInvoice()));
    await(cloud.saveAccount(Account({.id = QStringLiteral("a1"),
                                     .code = QStringLiteral("1000"),
                                     .name = QStringLiteral("Cash"),
                                     .companyId = kCompany})));
    // Debit and credit balance at 120000 cents each, and the expected summary gives one side of
    // the entry, $1200.00, not the sum of both.
    await(cloud.saveJournalEntry(
        JournalEntry({.id = QStringLiteral("j1"),
                      .companyId = kCompany,
                      .date = DateTime::local(2025, 3, 5),
                      .description = QStringLiteral("Rent"),
                      .lines = {JournalLine({.accountId = QStringLiteral("a1"), .debitCents = 120000}),
                                JournalLine({.accountId = QStringLiteral("a1"), .creditCents = 120000})}})));
    // With 90 of the 590 paid, 500 is still open, which leaves room for the payment of 100 that
    // the recordPayment row makes.
    await(cloud.save(Payment({.id = QStringLiteral("p1"),
                              .companyId = kCompany,
                              .invoiceId = QStringLiteral("inv1"),
                              .date = QStringLiteral("2025-03-06T00:00:00.000"),
                              .amount = 90})));
    await(store->loadCloudData(kEmail));
    await(store->loadCompanyData(kCompany, false));
    // value(0) gives a default company when the list is empty, so a failed load shows up as failed
    // checks and not as an access out of range.
    store->setCurrentCompany(store->allCompanies().value(0));
    // The lines name whoever is the current staff member, so this choice is what the later checks
    // for s-owner and Ann Lee depend on.
    for (const Staff& s : store->allStaff()) {
      if (s.id() == u"s-owner") store->setCurrentStaff(s);
    }
    // Only the record of calls is emptied; the seeded documents stay. From here on the record
    // holds just what the test itself causes.
    db.calls.clear();
  }

  // Reads the documents and not the calls, so it shows what was really stored. A collection that
  // does not exist yet gives an empty list.
  QList<ActivityLine> storedLines() const {
    QList<ActivityLine> lines;
    const auto docs = db.data.value(kActivityCollection.toString());
    for (const std::string& text : docs) {
      const json::Document d = json::parse(text);
      lines.append(ActivityLine::fromJson(d));
    }
    return lines;
  }

  // The order of these members matters. The database comes before the service built on it, and the
  // store comes last, so it is destroyed first, while all it was given still exists. The log
  // capture is there before the others and goes after them.
  const LogCapture quiet;
  RecordingDocumentDatabase db;
  FirestoreService cloud{db};
  ScriptedSignInService signIn;
  MemoryPreferences prefs;
  std::unique_ptr<MockDbService> store;
};

// Runs one table row per store operation, each against a newly seeded store, and compares both the
// recorded call and the stored line.
TEST_F(ActivityTrailTest, EachStoreOperationWritesItsLineInTheSameCommit) {
  using Op = std::function<Refusal(MockDbService&)>;
  struct Row {
    const char* name;
    // Gives std::nullopt when the operation was carried out and the refusal otherwise. The store
    // is a parameter because each row gets a new one.
    Op run;
    QString call;     // the line as the recording database writes it down; a "*" ends in the new id
    QString summary;  // the line's summary; a "*" stands for the new id
  };
  // Fits operations that report no refusal into the same table: it waits for the task and then
  // answers as if nothing was refused. The task is moved because a QCoro task cannot be copied.
  const auto ok = [](auto task) -> Refusal {
    await(std::move(task));
    return std::nullopt;
  };
  const Row rows[] = {
      {"updateInvoice",
       [](MockDbService& s) {
         Invoice::Fields f = birchInvoice().fields();
         f.description = QStringLiteral("Two desks");
         return await(s.updateInvoice(Invoice(f)));
       },
       QStringLiteral("line changed invoices/inv1"), QStringLiteral("Invoice inv1 for Birch & Sons, $590.00, changed")},
      {"deleteInvoice", [](MockDbService& s) { return await(s.deleteInvoice(QStringLiteral("inv1"))); },
       QStringLiteral("line deleted invoices/inv1"), QStringLiteral("Invoice inv1 for Birch & Sons, $590.00, deleted")},
      {"restoreInvoice",
       [ok](MockDbService& s) {
         // The lambda is called on the spot, so one field can be altered inside the expression.
         // The id inv9 is not in the seed, as it must be for an invoice that comes back after
         // deletion.
         return ok(s.restoreInvoice(Invoice([] {
                                      Invoice::Fields f = birchInvoice().fields();
                                      f.id = QStringLiteral("inv9");
                                      return f;
                                    }()),
                                    {}));
       },
       QStringLiteral("line restored invoices/inv9"),
       QStringLiteral("Invoice inv9 for Birch & Sons, $590.00, restored")},
      {"addClient",
       [](MockDbService& s) {
         return await(s.addClient(Client(
             {.id = QStringLiteral("client5"), .companyId = kCompany, .businessName = QStringLiteral("Dee Co")})));
       },
       QStringLiteral("line created clients/client5"), QStringLiteral("Client Dee Co, created")},
      {"updateClient",
       [](MockDbService& s) {
         // The summary is expected to carry the name after the change, Cy Group, while the delete
         // row below, on a fresh seed, sees Cy Ltd again.
         return await(s.updateClient(QStringLiteral("k2"), {.businessName = QStringLiteral("Cy Group")}));
       },
       QStringLiteral("line changed clients/k2"), QStringLiteral("Client Cy Group, changed")},
      {"deleteClient", [](MockDbService& s) { return await(s.deleteClient(QStringLiteral("k2"))); },
       QStringLiteral("line deleted clients/k2"), QStringLiteral("Client Cy Ltd, deleted")},
      {"addCatalogItem (changed)",
       [ok](MockDbService& s) {
         // Same id as the seeded lamp, with the price raised from 25 to 30: the line must say
         // changed and show the new $30.00.
         return ok(s.addCatalogItem(CatalogItem({.id = QStringLiteral("i1"),
                                                 .companyId = kCompany,
                                                 .name = QStringLiteral("Lamp"),
                                                 .sku = QStringLiteral("L-1"),
                                                 .unitPrice = 30})));
       },
       QStringLiteral("line changed catalogItems/i1"), QStringLiteral("Product Lamp (SKU L-1), $30.00, changed")},
      {"deleteCatalogItem", [](MockDbService& s) { return await(s.deleteCatalogItem(QStringLiteral("i1"))); },
       QStringLiteral("line deleted catalogItems/i1"), QStringLiteral("Product Lamp (SKU L-1), $25.00, deleted")},
      {"recordPayment",
       [](MockDbService& s) {
         // No companyId is given here, yet the common checks below still want c1 on the line.
         return await(s.recordPayment(Payment({.id = QStringLiteral("pay7"),
                                               .invoiceId = QStringLiteral("inv1"),
                                               .date = QStringLiteral("2025-03-07T00:00:00.000"),
                                               .amount = 100})));
       },
       QStringLiteral("line created payments/pay7"), QStringLiteral("Payment of $100.00 on invoice inv1, created")},
      {"deletePayment", [](MockDbService& s) { return await(s.deletePayment(QStringLiteral("p1"))); },
       QStringLiteral("line deleted payments/p1"), QStringLiteral("Payment of $90.00 on invoice inv1, deleted")},
      {"addAccount",
       [ok](MockDbService& s) {
         return ok(s.addAccount(Account({.id = QStringLiteral("a9"),
                                         .code = QStringLiteral("4000"),
                                         .name = QStringLiteral("Sales"),
                                         .companyId = kCompany})));
       },
       QStringLiteral("line created accounts/a9"), QStringLiteral("Account 4000 Sales, created")},
      {"deleteJournalEntry", [](MockDbService& s) { return await(s.deleteJournalEntry(QStringLiteral("j1"))); },
       QStringLiteral("line deleted journalEntries/j1"), QStringLiteral("Journal entry Rent, $1200.00, deleted")},
      {"addStaff",
       [ok](MockDbService& s) {
         // The PIN is handed over in clear, so it is one of the secrets looked for in the stored
         // line. The role admin appears in the summary as Admin.
         return ok(s.addStaff(Staff({.id = QStringLiteral("s-new"),
                                     .companyId = kCompany,
                                     .name = QStringLiteral("Cy"),
                                     .role = QStringLiteral("admin"),
                                     .pin = QStringLiteral("8642")})));
       },
       QStringLiteral("line created staff/s-new"), QStringLiteral("Staff member Cy (Admin), created")},
      {"deleteStaff", [](MockDbService& s) { return await(s.deleteStaff(QStringLiteral("s-bo"))); },
       QStringLiteral("line deleted staff/s-bo"), QStringLiteral("Staff member Bo (Staff), deleted")},
      {"changePin",
       [](MockDbService& s) {
         // The owner changes their own PIN by giving the old one, which is recorded as pinChanged.
         // Setting another member's PIN, in the next row, is recorded as pinReset.
         return await(s.changePin(QStringLiteral("s-owner"), kOwnerPin, QStringLiteral("9753")));
       },
       QStringLiteral("line pinChanged staff/s-owner"), QStringLiteral("Staff member Ann Lee (Owner), PIN changed")},
      {"resetPin", [](MockDbService& s) { return await(s.resetPin(QStringLiteral("s-bo"), QStringLiteral("1593"))); },
       QStringLiteral("line pinReset staff/s-bo"), QStringLiteral("Staff member Bo (Staff), PIN reset")},
      {"updateCompany",
       [](MockDbService& s) {
         return await(s.updateCompany(kCompany, {.currency = QStringLiteral("EUR"),
                                                 .currencySymbol = QStringLiteral("\u20ac"),
                                                 .name = QStringLiteral("Birch Group")}));
       },
       QStringLiteral("line changed companies/c1"), QStringLiteral("Company Birch Group, changed")},
  };
  // Holds the clear PINs of both seeded members and those the addStaff, changePin and resetPin
  // rows pass in. A new row that uses another PIN has to add it here.
  const QStringList secrets{kOwnerPin, QStringLiteral("2468"), QStringLiteral("8642"), QStringLiteral("9753"),
                            QStringLiteral("1593")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Emptying the data removes the previous row's line, which would otherwise make two. The old
    // store goes before SetUp runs, because its assignment builds the new store first and the two
    // would exist side by side.
    db.data.clear();
    store.reset();
    SetUp();
    // An ASSERT leaves the whole test, so a refused row also stops the rows after it; the EXPECT
    // checks further down let the loop go on.
    ASSERT_EQ(row.run(*store), std::nullopt);
    // One line, written down in the commit of the change: a line of its own
    // would read "set activity/…".
    ASSERT_EQ(db.calls.filter(QStringLiteral("line ")), QStringList{row.call}) << db.calls.join(u", ").toStdString();
    EXPECT_TRUE(db.calls.filter(QStringLiteral("set activity/")).isEmpty());
    const QList<ActivityLine> lines = storedLines();
    // Must hold before first() is called below, which needs a list that is not empty.
    ASSERT_EQ(lines.size(), 1);
    const ActivityLine& line = lines.first();
    EXPECT_EQ(line.summary(), row.summary);
    EXPECT_EQ(line.companyId(), kCompany);
    EXPECT_EQ(line.staffId(), QStringLiteral("s-owner"));
    EXPECT_EQ(line.staffName(), QStringLiteral("Ann Lee"));
    // The recording database supplies this constant, so the time comes from the server side and
    // not from the clock of the client.
    EXPECT_EQ(line.serverTime(), RecordingDocumentDatabase::kServerTime);
    // The ending Z marks the client's own time as UTC.
    EXPECT_TRUE(line.when().endsWith(u'Z')) << line.when().toStdString();
    EXPECT_TRUE(line.id().startsWith(u"act")) << line.id().toStdString();
    // No PIN in clear, and no stored PIN hash, anywhere in the line.
    const QString text = QString::fromStdString(db.data.value(kActivityCollection.toString()).first());
    // Searches the raw stored text and not the parsed fields, so a secret is found even in a field
    // that ActivityLine does not read.
    for (const QString& pin : secrets)
      EXPECT_FALSE(text.contains(pin)) << text.toStdString();
    // The staff list is read after the change, so it includes the hash of a PIN the row has just
    // set.
    for (const Staff& member : store->allStaff())
      EXPECT_FALSE(text.contains(member.pin())) << text.toStdString();
  }
}

// Covers two grounds for refusal: a client still in use, and a staff member without the right to
// delete.
TEST_F(ActivityTrailTest, ARefusedChangeWritesNoLine) {
  ASSERT_NE(await(store->deleteClient(QStringLiteral("k1"))), std::nullopt);  // on an invoice
  for (const Staff& s : store->allStaff()) {
    if (s.id() == u"s-bo") store->setCurrentStaff(s);
  }
  // The owner deletes this same invoice successfully in the table above, so it is the change of
  // staff member to Bo that brings the refusal.
  ASSERT_NE(await(store->deleteInvoice(QStringLiteral("inv1"))), std::nullopt);
  EXPECT_TRUE(storedLines().isEmpty());
}

// A new company is stored first and its line follows, unlike the operations above, where line and
// change share a commit.
TEST_F(ActivityTrailTest, ANewCompanyIsToldOfOnceItIsStored) {
  const Company made = await(store->createCompany(QStringLiteral("Elm Co"), kEmail));
  // indexOf compares whole entries and gives -1 when none matches.
  const int created = static_cast<int>(db.calls.indexOf(QStringLiteral("set companies/") + made.id()));
  const int line = static_cast<int>(db.calls.indexOf(QStringLiteral("line created companies/") + made.id()));
  // Without this check a missing company write, at -1, would count as earlier than any line, and
  // the comparison below would pass. A missing line already fails there, since -1 is not greater
  // than an index from 0 up.
  ASSERT_GE(created, 0) << db.calls.join(u", ").toStdString();
  EXPECT_GT(line, created) << db.calls.join(u", ").toStdString();
}

TEST_F(ActivityTrailTest, TheGuestKeepsTheNewestLinesOnly) {
  // The new store is built only after the user is cleared, so it starts out with nobody signed in.
  store.reset();
  signIn.setUser(std::nullopt);
  store = std::make_unique<MockDbService>(signIn, cloud, prefs);
  store->setCurrentUserEmail(kGuestEmail.toString());
  const Company guestCompany = await(store->createCompany(QStringLiteral("Guest Co"), kGuestEmail.toString()));
  store->setCurrentCompany(guestCompany);
  ASSERT_EQ(store->guestActivity().size(), 1);
  EXPECT_EQ(store->guestActivity().first().summary(), QStringLiteral("Company Guest Co, created"));
  // Leaves out whatever the steps so far have written, so the check below speaks of the three
  // clients alone.
  db.calls.clear();
  for (int i = 0; i < 3; ++i) {
    await(store->addClient(Client({.id = QStringLiteral("client%1").arg(i),
                                   .companyId = guestCompany.id(),
                                   .businessName = QStringLiteral("K%1").arg(i)})));
  }
  EXPECT_TRUE(db.calls.isEmpty()) << "the guest's lines never reach the cloud";
  // One line for the company and three for the clients. The list runs from oldest to newest: the
  // company was first, and K2 is last.
  ASSERT_EQ(store->guestActivity().size(), 4);
  EXPECT_EQ(store->guestActivity().last().summary(), QStringLiteral("Client K2, created"));
}

TEST_F(ActivityTrailTest, PagesOfTheTrailComeNewestFirstForAdministratorsOnly) {
  store.reset();
  signIn.setUser(std::nullopt);
  store = std::make_unique<MockDbService>(signIn, cloud, prefs);
  store->setCurrentUserEmail(kGuestEmail.toString());
  // The clock is fixed before the company is made, so its line is the oldest. The clients follow
  // one second apart, K0 at +1000 ms up to K4 at +5000 ms, which leaves no ties for the order to
  // depend on.
  clock::setFixedMs(1'760'000'000'000);
  const Company co = await(store->createCompany(QStringLiteral("Guest Co"), kGuestEmail.toString()));
  store->setCurrentCompany(co);
  const Staff owner({.id = QStringLiteral("g-owner"),
                     .companyId = co.id(),
                     .name = QStringLiteral("Gus"),
                     .role = QStringLiteral("owner")});
  // Chosen only after the company exists, so the line about the company does not carry g-owner.
  // The filter by staff below therefore gives the five clients and not the company.
  store->setCurrentStaff(owner);
  for (int i = 0; i < 5; ++i) {
    clock::setFixedMs(1'760'000'000'000 + (i + 1) * 1000);
    await(store->addClient(Client({.id = QStringLiteral("client%1").arg(i),
                                   .companyId = co.id(),
                                   .businessName = QStringLiteral("K%1").arg(i)})));
  }
  // The fixed time is shared by the whole process and would carry over into later tests. The lines
  // already have their times, so releasing it here does not change their order.
  clock::setFixedMs(std::nullopt);
  // Keeps the part of each summary before its first comma, so "Client K4, created" becomes "Client
  // K4", and joins the parts with bars for a comparison in one string.
  const auto summaries = [](const QList<ActivityLine>& lines) {
    QStringList out;
    for (const ActivityLine& l : lines)
      out.append(l.summary().section(u',', 0, 0));
    return out.join(u'|').toStdString();
  };
  // With no line to start after, the page begins at the newest, and 2 is the most it may hold.
  const QList<ActivityLine> first = await(store->activityPage(co.id(), {}, std::nullopt, 2));
  EXPECT_EQ(summaries(first), "Client K4|Client K3");
  // The last line of the first page is the mark for the next, and is itself left out: after K3 the
  // page starts with K2. A limit of 10 is more than the four lines that remain.
  EXPECT_EQ(summaries(await(store->activityPage(co.id(), {}, first.last(), 10))),
            "Client K2|Client K1|Client K0|Company Guest Co");
  EXPECT_EQ(summaries(await(store->activityPage(co.id(), {.kind = QStringLiteral("companies")}, std::nullopt, 10))),
            "Company Guest Co");
  EXPECT_EQ(summaries(await(store->activityPage(co.id(), {.staffId = QStringLiteral("g-owner")}, std::nullopt, 10))),
            "Client K4|Client K3|Client K2|Client K1|Client K0");

  // The lines are all still there; only the role of the reader has changed. A plain staff member
  // gets an empty page and no error.
  store->setCurrentStaff(Staff({.id = QStringLiteral("g-2"), .companyId = co.id(), .role = QStringLiteral("staff")}));
  EXPECT_TRUE(await(store->activityPage(co.id(), {}, std::nullopt, 10)).isEmpty());
}

}  // namespace
}  // namespace venquil::test
