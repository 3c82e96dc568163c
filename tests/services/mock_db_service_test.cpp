/*
 * Runs one store against an in-memory cloud database, a scripted sign-in and in-memory
 * preferences, and checks after each operation what reached the store's lists, the preferences and
 * the cloud. The fixture seeds the cloud through the cloud service, loads the store from it and
 * empties the recorded calls and log lines, so a test that seeds sees its own traffic only.
 * Failures are forced by naming a call or key in failOn. Races are staged with gates: a test
 * starts an operation, waits until it hangs at the gate, changes something, then emits the signal.
 * Making a second store over the same database and preferences plays the part of a restart.
 */
#include "services/mock_db_service.h"
#include "core/log.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stop_token>

#include "backend/backend_error.h"
#include "core/pin_hash.h"
#include "models/invoice_number.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"

namespace venquil::test {
namespace {

using backend::BackendError;

// Holds query answers back until the test opens the gate, after the answer
// was taken from the data: what the cloud said before a later change.
class Gate : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  // Emitted by the tests, not by this class. A signal is not remembered: it frees the coroutines
  // waiting at that moment, and a wait that begins afterwards needs another emission.
  void opened();
};

// Adds a stop to the recording database between taking an answer and handing it back, so a test
// can change the data in between and see what the store does with an answer that is out of date.
class GatedDatabase : public RecordingDocumentDatabase {
 public:
  Gate gate;
  // Read once for each query, after its answer was taken. Setting it back to false lets later
  // queries through but does not free those already waiting; for them the gate must be opened.
  bool holdQueries = false;
  // Counts queries that have reached the gate since the fixture was made. It does not go down when
  // they are freed.
  int held = 0;

  QCoro::Task<backend::Documents> query(QString collection, backend::FieldFilter filter) override {
    // The base query has to finish before the wait. With the two the other way round, the answer
    // would include whatever the test changed while the gate was shut, and no stale answer could
    // be staged.
    backend::Documents answer = co_await RecordingDocumentDatabase::query(std::move(collection), std::move(filter));
    if (holdQueries) {
      ++held;
      co_await qCoro(&gate, &Gate::opened);
    }
    co_return answer;
  }
};

// Preferences whose writes of the keys in `hold` wait until the gate opens.
class GatedPreferences : public MemoryPreferences {
 public:
  Gate gate;
  // Looked up when a write begins. Clearing the list lets new writes pass, while a write already
  // waiting still needs the signal.
  QStringList hold;
  // Goes up by one for each held write and does not come down. A test that waits for the value 1
  // more than once must set it back to zero itself.
  int held = 0;

  QCoro::Task<> setValue(QString key, QString value) override {
    // A held write has not touched the stored values yet; the base class is called after the gate.
    // While a test waits, the preferences therefore still show the old text.
    if (hold.contains(key)) {
      ++held;
      co_await qCoro(&gate, &Gate::opened);
    }
    auto write = MemoryPreferences::setValue(key, value);
    co_await std::move(write);
  }
};

const QString kEmail = QStringLiteral("ann@example.com");
const QString kCompany = QStringLiteral("c1");

// The PIN goes into the profile exactly as given, in clear or in hash form. Saved through the
// cloud service, it lets a test choose what a stored profile looks like before the store first
// sees it.
Staff staff(const QString& id, const QString& role, const QString& pin, const QString& companyId = kCompany) {
  return Staff({.id = id, .companyId = companyId, .name = QStringLiteral("Person ") + id, .role = role, .pin = pin});
}

// The company is c1 whichever company a test works in, so the guest test finds its invoice counter
// under c1. The amount is 10 from one item at 1 x 10; the payment tests count down from that.
Invoice invoice(const QString& id, const QString& customer, const QString& itemName, const QString& sku) {
  return Invoice({.id = id,
                  .companyId = kCompany,
                  .customerName = customer,
                  .amount = 10,
                  .date = QStringLiteral("2025-03-05T00:00:00.000"),
                  .description = QString(),
                  .items = {InvoiceItem({.name = itemName, .sku = sku, .qty = 1, .rate = 10})}});
}

// Amounts are in cents, the debit on the first line and the credit on the second. Different values
// give an entry that does not balance: 1000 and 999 are one cent apart.
JournalEntry entry(const QString& id, const QString& debitAccount, const QString& creditAccount, qint64 debit,
                   qint64 credit) {
  return JournalEntry({.id = id,
                       .companyId = kCompany,
                       .date = DateTime::local(2025, 3, 5),
                       .lines = {JournalLine({.accountId = debitAccount, .debitCents = debit}),
                                 JournalLine({.accountId = creditAccount, .creditCents = credit})}});
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    store = makeStore();
  }

  // Makes a store over the fixture's database, sign-in and preferences, so what it shows after
  // loading came from those and not from the store before it. The folder for damaged backups is
  // set each time, which keeps the copies inside the test's temporary directory.
  std::unique_ptr<MockDbService> makeStore() {
    auto s = std::make_unique<MockDbService>(signIn, cloud, prefs);
    s->setDamagedBackupFolder(damagedFolder.path());
    return s;
  }

  // Company c1 of Ann, with staff, clients, products, invoices, accounts and
  // one entry, in the cloud; then loaded as after choosing the company.
  void seedCloudAndOpenCompany() {
    // The user must be signed in before the load below, because companies are looked up by the
    // signed-in uid: the recorded query is "ownerUid == uid-ann".
    signIn.setUser(backend::User(QStringLiteral("uid-ann"), kEmail));
    await(cloud.saveCompany(Company({.id = kCompany,
                                     .name = QStringLiteral("Acme"),
                                     .ownerEmail = kEmail,
                                     .logoPath = QStringLiteral("assets/logo.png"),
                                     .ownerUid = QStringLiteral("uid-ann")})));
    await(cloud.saveStaff(staff(QStringLiteral("s-owner"), QStringLiteral("owner"), QStringLiteral("1111"))));
    await(cloud.saveStaff(staff(QStringLiteral("s-admin"), QStringLiteral("Admin"), QStringLiteral("2222"))));
    await(cloud.saveStaff(staff(QStringLiteral("s-mgr"), QStringLiteral("manager"), QStringLiteral("3333"))));
    await(cloud.saveClient(
        Client({.id = QStringLiteral("k1"), .companyId = kCompany, .businessName = QStringLiteral("Bo Ltd")})));
    await(cloud.saveClient(
        Client({.id = QStringLiteral("k2"), .companyId = kCompany, .businessName = QStringLiteral("Cy Ltd")})));
    await(cloud.saveCatalogItem(CatalogItem({.id = QStringLiteral("i1"),
                                             .companyId = kCompany,
                                             .name = QStringLiteral("Widget"),
                                             .sku = QStringLiteral("W-1")})));
    // Has no sku, and neither has the item on inv2. Two empty skus must not count as a match, or
    // this product could not be deleted.
    await(cloud.saveCatalogItem(
        CatalogItem({.id = QStringLiteral("i2"), .companyId = kCompany, .name = QStringLiteral("Gadget")})));
    // Shares the sku W-1 with the item on inv1 but not its name, so a reference to it can be found
    // through the sku alone.
    await(cloud.saveCatalogItem(CatalogItem({.id = QStringLiteral("i3"),
                                             .companyId = kCompany,
                                             .name = QStringLiteral("Renamed"),
                                             .sku = QStringLiteral("W-1")})));
    // Saved by the cloud service and not by the store's addInvoice, so neither seeded invoice gets
    // a number. The first invoice a test adds is therefore INV-0001.
    await(cloud.saveInvoice(
        invoice(QStringLiteral("inv1"), QStringLiteral("Bo Ltd"), QStringLiteral("Widget"), QStringLiteral("W-1"))));
    await(cloud.saveInvoice(
        invoice(QStringLiteral("inv2"), QStringLiteral("Bo Ltd"), QStringLiteral("Other"), QString())));
    await(cloud.saveAccount(
        Account({.id = QStringLiteral("a1"), .name = QStringLiteral("Bank"), .companyId = kCompany})));
    await(cloud.saveAccount(
        Account({.id = QStringLiteral("a2"), .name = QStringLiteral("Sales"), .companyId = kCompany})));
    await(cloud.saveAccount(
        Account({.id = QStringLiteral("a3"), .name = QStringLiteral("Parent"), .companyId = kCompany})));
    await(cloud.saveJournalEntry(entry(QStringLiteral("j1"), QStringLiteral("a1"), QStringLiteral("a2"), 500, 500)));
    // Pays 4 of the 10 on inv2, which leaves 6 due.
    await(cloud.save(Payment({.id = QStringLiteral("p1"),
                              .companyId = kCompany,
                              .invoiceId = QStringLiteral("inv2"),
                              .date = QStringLiteral("2025-03-06T00:00:00.000"),
                              .amount = 4})));
    // The order matters: the first load brings the companies and their staff, the second, not
    // lazy, waits for the records of c1, and the current company is then taken from the loaded
    // list. On an empty list value(0) would give a default company and not fail here.
    await(store->loadCloudData(kEmail));
    await(store->loadCompanyData(kCompany, false));
    store->setCurrentCompany(store->allCompanies().value(0));
    // Comes last, so that the calls and log lines of the seeding do not count in tests that expect
    // none or compare the exact list.
    db.calls.clear();
    logLines.clear();
  }

  // Makes a member current without a PIN check, which also works for a member whose PIN cannot be
  // checked. An id that is not in the store's memory changes nothing and gives no error.
  void logInAs(const QString& staffId) {
    const QList<Staff> all = store->allStaff();
    for (const Staff& s : all) {
      if (s.id() == staffId) store->setCurrentStaff(s);
    }
  }

  // Everything a refused operation must leave alone.
  struct Snapshot {
    QList<Company> companies;
    QList<Staff> staff;
    QList<Invoice> invoices;
    QList<Client> clients;
    QList<CatalogItem> items;
    QList<Account> accounts;
    QList<JournalEntry> entries;
    QList<Payment> payments;
    QMap<QString, QString> prefs;
    // Compares field by field, and lists element by element in order, so a reordered list counts
    // as a change too. The preferences are part of it, so a session or backup write by a refused
    // operation shows up.
    bool operator==(const Snapshot&) const = default;
  };
  // The values fill the fields by position. A new field must be added at the same place in both
  // lists; two lists of the same type swapped by mistake would still compile.
  Snapshot snapshot() const {
    return {store->allCompanies(),      store->allStaff(),        store->allInvoices(),
            store->allClients(),        store->allCatalogItems(), store->allAccounts(),
            store->allJournalEntries(), store->allPayments(),     prefs.values};
  }

  QTemporaryDir damagedFolder;
  GatedDatabase db;
  // Built from db, so db must be declared above it: members are initialised in the order of their
  // declaration.
  FirestoreService cloud{db};
  ScriptedSignInService signIn;
  GatedPreferences prefs;
  LogCapture logLines;
  // Declared last and so destroyed first, while the database, sign-in and preferences it was built
  // on still exist.
  std::unique_ptr<MockDbService> store;
};

// ---- roles ----

TEST_F(StoreTest, RoleTableAgainstEveryCheckedOperation) {
  // The two flags are the answers expected from isAdmin and isOwner. An owner counts as an
  // administrator as well, the case of the text does not matter, and an empty role has no rights.
  struct Role {
    const char* text;
    bool admin;
    bool owner;
  };
  const Role roles[] = {{"owner", true, true},  {"Owner", true, true},     {"admin", true, false},
                        {"Admin", true, false}, {"manager", false, false}, {"Staff", false, false},
                        {"", false, false}};
  using Op = std::function<Refusal(MockDbService&)>;
  // One operation with the text of its refusal. needsOwner chooses which flag of the role decides:
  // owner if set, otherwise admin.
  struct Checked {
    const char* name;
    bool needsOwner;
    QString refusal;
    Op run;
  };
  const QString editRefusal = QStringLiteral("Unauthorized. Only Admins can edit records.");
  const QString deleteRefusal = QStringLiteral("Unauthorized. Only Admins can delete records.");
  // The targets are picked so that nothing but the role can refuse: k2 is on no invoice, i2 has no
  // name or sku in use, a3 is on no journal line, and s-mgr is not the member logged in. With k1,
  // for instance, an administrator would be refused as well, for another reason.
  const Checked ops[] = {
      {"updateInvoice", false, editRefusal,
       [](MockDbService& s) {
         return await(s.updateInvoice(
             invoice(QStringLiteral("inv2"), QStringLiteral("Bo Ltd"), QStringLiteral("X"), QString())));
       }},
      {"updateClient", false, editRefusal,
       [](MockDbService& s) {
         return await(s.updateClient(QStringLiteral("k2"), {.businessName = QStringLiteral("Cy Group")}));
       }},
      {"deleteInvoice", false, deleteRefusal,
       [](MockDbService& s) { return await(s.deleteInvoice(QStringLiteral("inv2"))); }},
      {"deleteClient", false, deleteRefusal,
       [](MockDbService& s) { return await(s.deleteClient(QStringLiteral("k2"))); }},
      {"deletePayment", false, deleteRefusal,
       [](MockDbService& s) { return await(s.deletePayment(QStringLiteral("p1"))); }},
      {"deleteCatalogItem", false, deleteRefusal,
       [](MockDbService& s) { return await(s.deleteCatalogItem(QStringLiteral("i2"))); }},
      {"deleteAccount", false, QStringLiteral("Unauthorized. Only Admins can delete accounts."),
       [](MockDbService& s) { return await(s.deleteAccount(QStringLiteral("a3"))); }},
      {"deleteStaff", false, QStringLiteral("Unauthorized. Only Admins can remove staff."),
       [](MockDbService& s) { return await(s.deleteStaff(QStringLiteral("s-mgr"))); }},
      {"updateCompany", true, QStringLiteral("Unauthorized. Only the Owner can update company settings."),
       [](MockDbService& s) {
         return await(s.updateCompany(kCompany, {.currency = QStringLiteral("EUR"),
                                                 .currencySymbol = QStringLiteral("\u20ac"),
                                                 .name = QStringLiteral("Acme")}));
       }},
  };

  seedCloudAndOpenCompany();
  for (const Role& role : roles) {
    for (const Checked& op : ops) {
      // A fresh workspace for every pair: allowed operations change it.
      db.data.clear();
      // The new store must exist before the seeding, which loads into it and clears the recorded
      // calls. Keeping the old one would carry over the records that the previous pair changed.
      store = makeStore();
      seedCloudAndOpenCompany();
      // This member is not in the staff list, so the role comes from the table alone and removing
      // s-mgr is not a case of removing oneself.
      store->setCurrentStaff(
          Staff({.id = QStringLiteral("me"), .companyId = kCompany, .role = QString::fromLatin1(role.text)}));
      // For "admin", for example, updateCompany needs the owner and must be refused, while the
      // other eight operations must go through.
      const bool allowed = op.needsOwner ? role.owner : role.admin;
      EXPECT_EQ(store->isAdmin(), role.admin) << role.text;
      EXPECT_EQ(store->isOwner(), role.owner) << role.text;
      const Snapshot before = snapshot();
      const Refusal result = op.run(*store);
      if (allowed) {
        EXPECT_EQ(result, std::nullopt) << op.name << " as " << role.text;
        // A result without a refusal is not enough: the operation must also have gone on to the
        // cloud.
        EXPECT_FALSE(db.calls.isEmpty()) << op.name << " as " << role.text << " wrote nothing to the cloud";
      } else {
        EXPECT_EQ(result, op.refusal) << op.name << " as " << role.text;
        EXPECT_TRUE(snapshot() == before) << op.name << " as " << role.text << " changed memory or preferences";
        EXPECT_TRUE(db.calls.isEmpty()) << op.name << " as " << role.text << " reached the cloud";
      }
    }
  }
}

// With no current member there is no role to read, and both questions must be answered with no.
TEST_F(StoreTest, NoStaffLoggedInIsNoAdministrator) {
  EXPECT_FALSE(store->isAdmin());
  EXPECT_FALSE(store->isOwner());
}

// ---- write-through ----

TEST_F(StoreTest, AFailingCloudWriteKeepsMemoryAndReachesTheCaller) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-owner"));
  // Names the kind of call and the collection, in the wording of the recorded calls, so reads and
  // writes of other collections still work.
  db.failOn = QStringLiteral("set companies");
  EXPECT_THROW(await(store->updateCompany(kCompany, {.currency = QStringLiteral("EUR"),
                                                     .currencySymbol = QStringLiteral("\u20ac"),
                                                     .name = QStringLiteral("Acme Two")})),
               BackendError);
  // Memory and the session already hold the change; the cloud does not.
  EXPECT_EQ(store->allCompanies().value(0).name(), QStringLiteral("Acme Two"));
  // The current company is held beside the list, so both have to show the new name.
  EXPECT_EQ(store->currentCompany()->name(), QStringLiteral("Acme Two"));
  EXPECT_EQ(prefs.values.value(prefs_keys::kCompanyId), kCompany);
  // Read through the cloud service and not through the store, whose memory already has the new
  // name.
  EXPECT_EQ(await(cloud.getCompaniesForUser(kEmail, QStringLiteral("uid-ann"))).value(0).name(),
            QStringLiteral("Acme"));
  // A change by an account that fails in the cloud must not end up in the guest's backup instead.
  EXPECT_FALSE(prefs.values.contains(prefs_keys::kGuestBackup));

  // Replaces the earlier failure, so company writes work again and the invoice is refused at its
  // own write. It is in the list all the same: memory is changed first here too.
  db.failOn = QStringLiteral("set invoices");
  EXPECT_THROW(
      await(store->addInvoice(invoice(QStringLiteral("inv9"), QStringLiteral("Z"), QStringLiteral("Z"), QString()))),
      BackendError);
  EXPECT_EQ(store->allInvoices().last().id(), QStringLiteral("inv9"));
}

TEST_F(StoreTest, UpdateCompanyKeepsOwnerAndLogoUnlessGiven) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-owner"));
  EXPECT_EQ(await(store->updateCompany(kCompany, {.address = QStringLiteral("1 Road"),
                                                  .currency = QStringLiteral("EUR"),
                                                  .currencySymbol = QStringLiteral("\u20ac"),
                                                  .name = QStringLiteral("Acme")})),
            std::nullopt);
  // The changes name neither a logo nor an owner, and those fields must come through as they were.
  // The same record is then compared in the list, in the cloud and as the current company.
  const Company updated = store->allCompanies().value(0);
  EXPECT_EQ(updated.logoPath(), QStringLiteral("assets/logo.png"));
  EXPECT_EQ(updated.ownerUid(), QStringLiteral("uid-ann"));
  EXPECT_EQ(updated.ownerEmail(), kEmail);
  EXPECT_EQ(await(cloud.getCompaniesForUser(kEmail, QStringLiteral("uid-ann"))).value(0), updated);
  EXPECT_EQ(store->currentCompany(), updated);
}

// ---- rules ----

TEST_F(StoreTest, RecordsStillReferencedCannotBeDeleted) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-admin"));
  struct Case {
    const char* what;
    std::function<Refusal()> run;
    Refusal expected;
  };
  // The cases run from top to bottom on one store, without seeding in between. The refusals come
  // first and the deletions last, since a deletion alters what later cases find. Client references
  // go by name: k1 is refused because "Bo Ltd" is the customer on inv1 and inv2.
  const Case cases[] = {
      {"client named on an invoice", [&] { return await(store->deleteClient(QStringLiteral("k1"))); },
       QStringLiteral("Cannot delete client. This client is referenced in existing invoices.")},
      {"unknown client", [&] { return await(store->deleteClient(QStringLiteral("nope"))); },
       QStringLiteral("Client not found.")},
      {"product by name", [&] { return await(store->deleteCatalogItem(QStringLiteral("i1"))); },
       QStringLiteral("Cannot delete product. This item is referenced in existing invoices.")},
      {"product by sku under another name", [&] { return await(store->deleteCatalogItem(QStringLiteral("i3"))); },
       QStringLiteral("Cannot delete product. This item is referenced in existing invoices.")},
      {"unknown product", [&] { return await(store->deleteCatalogItem(QStringLiteral("nope"))); },
       QStringLiteral("Product not found.")},
      {"account on a journal line", [&] { return await(store->deleteAccount(QStringLiteral("a2"))); },
       QStringLiteral("Cannot delete account. This account has active journal entries.")},
      {"myself", [&] { return await(store->deleteStaff(QStringLiteral("s-admin"))); },
       QStringLiteral("You cannot remove yourself.")},
      // Unreferenced ones go.
      {"product with an empty sku", [&] { return await(store->deleteCatalogItem(QStringLiteral("i2"))); },
       std::nullopt},
      {"account that is only a parent", [&] { return await(store->deleteAccount(QStringLiteral("a3"))); },
       std::nullopt},
      {"the owner's profile", [&] { return await(store->deleteStaff(QStringLiteral("s-owner"))); }, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.run(), c.expected) << c.what;

  // After a rename the client is no longer named by the old invoices.
  EXPECT_EQ(await(store->updateClient(QStringLiteral("k1"), {.businessName = QStringLiteral("Bo Group")})),
            std::nullopt);
  EXPECT_EQ(await(store->deleteClient(QStringLiteral("k1"))), std::nullopt);
  // Neither the rename nor the deletion rewrites old invoices: they keep the customer name they
  // were made with.
  EXPECT_EQ(store->allInvoices().value(0).customerName(), QStringLiteral("Bo Ltd"));
}

TEST_F(StoreTest, JournalEntriesMustBalance) {
  seedCloudAndOpenCompany();
  // A manager is enough here: adding, changing and deleting journal entries is not held back by
  // the role, unlike the deletions in the role table.
  logInAs(QStringLiteral("s-mgr"));
  // One cent apart, the smallest difference there is. Adding and updating refuse it with different
  // texts.
  const JournalEntry unbalanced = entry(QStringLiteral("j2"), QStringLiteral("a1"), QStringLiteral("a2"), 1000, 999);
  EXPECT_EQ(await(store->addJournalEntry(unbalanced)),
            QStringLiteral("Error: Journal entry is not balanced (Debits must equal Credits)."));
  EXPECT_EQ(await(store->updateJournalEntry(
                entry(QStringLiteral("j1"), QStringLiteral("a1"), QStringLiteral("a2"), 1000, 999))),
            QStringLiteral("Error: Journal entry is not balanced."));
  // The entry balances, 1 against 1, so the missing id is the only reason left to refuse it.
  EXPECT_EQ(
      await(store->updateJournalEntry(entry(QStringLiteral("j9"), QStringLiteral("a1"), QStringLiteral("a2"), 1, 1))),
      QStringLiteral("Journal entry not found."));
  // An entry without lines sums to 0 on both sides, which counts as balanced.
  EXPECT_EQ(await(store->addJournalEntry(JournalEntry({.id = QStringLiteral("j3"), .companyId = kCompany}))),
            std::nullopt);
  EXPECT_EQ(await(store->deleteJournalEntry(QStringLiteral("j3"))), std::nullopt);
  EXPECT_EQ(await(store->deleteJournalEntry(QStringLiteral("j3"))), QStringLiteral("Journal entry not found."));
  // A manager adds records of every kind.
  EXPECT_EQ(await(store->addClient(Client({
                .id = QStringLiteral("k1"),
                .companyId = kCompany,
                .businessName = QStringLiteral("Bo Ltd."),
            }))),
            std::nullopt);
  // A new record never replaces one that has its id: it gets another.
  const QList<Client> clients = store->getClientsForCompany(kCompany);
  // k1 and k2 from the seeding, then the new client at the end. Had the new one replaced k1, there
  // would be two.
  ASSERT_EQ(clients.size(), 3);
  EXPECT_EQ(clients.value(0).businessName(), QStringLiteral("Bo Ltd"));
  EXPECT_EQ(clients.last().businessName(), QStringLiteral("Bo Ltd."));
  EXPECT_NE(clients.last().id(), QStringLiteral("k1"));
  await(store->addInvoice(invoice(QStringLiteral("inv1"), QStringLiteral("Bo Ltd"), QStringLiteral("W"), QString())));
  EXPECT_EQ(store->getInvoicesForCompany(kCompany).size(), 3) << "same id: a second record";
}

// ---- PINs ----

TEST_F(StoreTest, PinsAreCheckedAndStoredInHashForm) {
  seedCloudAndOpenCompany();
  // Legacy PINs in clear are accepted as they stand...
  EXPECT_EQ(await(store->verifyStaffPin(QStringLiteral("s-mgr"), QStringLiteral("0000"))), PinLogin::wrongPin);
  // An unknown member gets the same answer as a wrong PIN; the caller cannot tell the two apart.
  EXPECT_EQ(await(store->verifyStaffPin(QStringLiteral("nobody"), QStringLiteral("3333"))), PinLogin::wrongPin);
  EXPECT_EQ(await(store->verifyStaffPin(QStringLiteral("s-mgr"), QStringLiteral("3333"))), PinLogin::loggedIn);
  EXPECT_EQ(store->currentStaff()->id(), QStringLiteral("s-mgr"));
  EXPECT_EQ(prefs.values.value(prefs_keys::kStaffId), QStringLiteral("s-mgr"));
  EXPECT_TRUE(store->verifyPin(QStringLiteral("3333")));

  // ...and become hash forms at the next write of the profile.
  await(store->updateStaffProfile(QStringLiteral("s-mgr"), {.phone = QStringLiteral("555")}));
  // Stays a default profile if the member is not found; its PIN would then lack the hash prefix
  // and the check below would fail.
  Staff updated;
  for (const Staff& s : store->getStaffForCompany(kCompany)) {
    if (s.id() == QStringLiteral("s-mgr")) updated = s;
  }
  EXPECT_TRUE(updated.pin().startsWith(u"pbkdf2-sha256$"));
  EXPECT_TRUE(MockDbService::pinMatches(updated, QStringLiteral("3333")));
  // The logged-in member is a copy beside the staff list and has to be replaced together with the
  // entry there, or the next check would use the old PIN text.
  EXPECT_EQ(store->currentStaff(), updated);
  EXPECT_TRUE(db.calls.contains(QStringLiteral("set staff/s-mgr")));

  EXPECT_EQ(await(store->changePin(QStringLiteral("s-mgr"), QStringLiteral("9999"), QStringLiteral("4444"))),
            QStringLiteral("Current PIN is incorrect."));
  // Compares the stored text itself. A refused change must leave it as it was and not hash the PIN
  // anew.
  EXPECT_EQ(store->currentStaff()->pin(), updated.pin());
  EXPECT_EQ(await(store->changePin(QStringLiteral("s-mgr"), QStringLiteral("3333"), QStringLiteral("4444"))),
            std::nullopt);
  EXPECT_TRUE(store->verifyPin(QStringLiteral("4444")));
  EXPECT_FALSE(store->verifyPin(QStringLiteral("3333")));
  EXPECT_EQ(await(store->changePin(QStringLiteral("gone"), QStringLiteral("1"), QStringLiteral("2"))),
            QStringLiteral("Staff not found."));

  const Staff added =
      await(store->addStaff(staff(QStringLiteral("s-new"), QStringLiteral("Staff"), QStringLiteral("5555"))));
  // The round count is written out here, whereas the later tests take it from kPinHashIterations.
  // Whoever changes the build's count has to change this line too.
  EXPECT_TRUE(added.pin().startsWith(u"pbkdf2-sha256$600000$"));
  EXPECT_TRUE(MockDbService::pinMatches(added, QStringLiteral("5555")));
}

TEST_F(StoreTest, ARightPinWhoseSessionCannotBeSavedLogsNobodyIn) {
  seedCloudAndOpenCompany();
  // The PIN is right, so the login gets as far as writing the member's id, and that write fails.
  prefs.failOn = prefs_keys::kStaffId;
  try {
    await(store->verifyStaffPin(QStringLiteral("s-mgr"), QStringLiteral("3333")));
    // Reached only if the call returns normally. The error has to come out as an exception,
    // because neither answer, logged in or wrong PIN, would be true.
    ADD_FAILURE() << "a session that was not saved was reported as a wrong PIN or a success";
  } catch (const BackendError& error) {
    EXPECT_EQ(error.text(), QStringLiteral("The disk is full."));
  }
  // Whatever the login had set before the write failed must be taken back.
  EXPECT_FALSE(store->currentStaff().has_value());
}

// Withdrawn while the PIN is checked, or while the session is written: in
// both, nobody is current and nobody is saved.
TEST_F(StoreTest, AWithdrawnPinCheckLeavesNobodyLoggedInOrSaved) {
  seedCloudAndOpenCompany();
  // The returned profile has its PIN hashed at this build's count, so the login has no reason to
  // store it again, and the current member can be compared with this copy directly.
  const Staff hashed =
      await(store->addStaff(staff(QStringLiteral("s-h"), QStringLiteral("owner"), QStringLiteral("4321"))));
  for (const bool duringSessionWrite : {false, true}) {
    SCOPED_TRACE(duringSessionWrite ? "during the session write" : "during the check");
    // The key must be gone before each pass, or an id left by an earlier login would look like one
    // saved by this one.
    prefs.values.remove(prefs_keys::kStaffId);
    prefs.hold = duringSessionWrite ? QStringList{prefs_keys::kStaffId} : QStringList{};
    std::stop_source login;
    // A QCoro task starts when it is called, not when it is awaited. The check is already under
    // way here, and for the first pass the stop below follows at once.
    auto check = store->verifyStaffPin(hashed.id(), QStringLiteral("4321"), login.get_token());
    if (duringSessionWrite) {
      // Hands control to the event loop until the login hangs in its session write. The hold list
      // is empty in the first pass, so the count is still 0 when this wait begins.
      ASSERT_TRUE(QTest::qWaitFor([&] { return prefs.held == 1; }, test::detail::awaitLimitMs()));
      // The member is made current before the write ends, so a stop at this point has something to
      // undo.
      EXPECT_EQ(store->currentStaff(), hashed);
    }
    login.request_stop();
    // The hold list is emptied before the signal. A further write of the same key, such as one
    // that takes the id back, would otherwise stop at the gate with nobody left to open it.
    prefs.hold.clear();
    Q_EMIT prefs.gate.opened();
    EXPECT_EQ(await(std::move(check)), PinLogin::wrongPin);
    EXPECT_FALSE(store->currentStaff().has_value());
    // Passes whether the key is missing or holds an empty text; what matters is that the withdrawn
    // login's id is not there.
    EXPECT_NE(prefs.values.value(prefs_keys::kStaffId), hashed.id());
  }
}

// What a login does with each form a stored PIN may come in: a right PIN on
// a value in clear or of another round count is stored again at this build's
// count, through the cloud; a count above the cap is never checked.
TEST_F(StoreTest, ALoginStoresAPinAgainAtThisBuildsCountAndRefusesOneAboveTheCap) {
  seedCloudAndOpenCompany();
  // Has the shape of a stored hash form with 10000000 rounds. The two filler parts are not
  // computed from a PIN, as the count alone must settle the answer.
  const QString aboveCap = QStringLiteral("pbkdf2-sha256$10000000$") + QString(32, u'a') + u'$' + QString(64, u'b');
  // One stored PIN, the PIN typed in, the expected answer, and whether the login must write the
  // PIN again in this build's form.
  struct Case {
    const char* name;
    QString stored;
    QString entered;
    PinLogin answer;
    bool storedAgain;
  };
  // A count of exactly the cap is still checked, and the PIN is then brought down to this build's
  // count. A wrong PIN leaves the old form alone even if its count is too low, since nothing
  // proves that the typed text is the PIN.
  const Case cases[] = {
      {"in clear", QStringLiteral("4321"), QStringLiteral("4321"), PinLogin::loggedIn, true},
      {"fewer rounds", hashPin(QStringLiteral("4321"), 10), QStringLiteral("4321"), PinLogin::loggedIn, true},
      {"this build's rounds", hashPin(QStringLiteral("4321")), QStringLiteral("4321"), PinLogin::loggedIn, false},
      {"more rounds, at the cap", hashPin(QStringLiteral("4321"), kMaxPinHashIterations), QStringLiteral("4321"),
       PinLogin::loggedIn, true},
      {"wrong PIN", hashPin(QStringLiteral("4321"), 10), QStringLiteral("1234"), PinLogin::wrongPin, false},
      {"above the cap", aboveCap, QStringLiteral("4321"), PinLogin::mustBeReset, false},
  };
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // Written straight to the cloud, which keeps the stored text as the table has it; addStaff
    // would hash it. The id is the row's index, r0 to r5, and is rebuilt the same way in the loop
    // below.
    await(cloud.saveStaff(staff(QStringLiteral("r%1").arg(i), QStringLiteral("Staff"), cases[i].stored)));
  }
  await(store->loadCloudData(kEmail));
  store->setCurrentCompany(store->allCompanies().value(0));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("r%1").arg(i);
    // Without this the member from the previous row would still be current, and a refused login
    // would look like a success.
    store->setCurrentStaff(std::nullopt);
    db.calls.clear();
    EXPECT_EQ(await(store->verifyStaffPin(id, c.entered)), c.answer);
    EXPECT_EQ(store->currentStaff().has_value(), c.answer == PinLogin::loggedIn);
    QString storedNow;
    for (const Staff& s : store->allStaff()) {
      if (s.id() == id) storedNow = s.pin();
    }
    if (c.storedAgain) {
      EXPECT_TRUE(storedNow.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPinHashIterations)));
      // The new form must belong to the same PIN; the prefix above proves only the round count.
      EXPECT_TRUE(pinMatches(storedNow, c.entered));
      EXPECT_TRUE(db.calls.contains(QStringLiteral("set staff/") + id));
      EXPECT_EQ(store->currentStaff()->pin(), storedNow);
    } else {
      EXPECT_EQ(storedNow, c.stored);
      // The joined text is searched for the profile's path without the verb, so any kind of call
      // that names it would be found.
      EXPECT_FALSE(db.calls.join(u' ').contains(QStringLiteral("staff/") + id));
    }
  }
}

// An authorisation over several members: the one that matches is stored
// again at this build's count, and a member above the cap blocks nobody.
TEST_F(StoreTest, AnAuthorisationOverSeveralMembersFindsTheMatchAndStoresItAgain) {
  seedCloudAndOpenCompany();
  const QString aboveCap = QStringLiteral("pbkdf2-sha256$10000000$") + QString(32, u'a') + u'$' + QString(64, u'b');
  // Uses the ids of the seeded owner and administrator, so these replace their profiles. The store
  // sees them after the load below.
  await(cloud.saveStaff(staff(QStringLiteral("s-owner"), QStringLiteral("owner"), aboveCap)));
  const QString fewRounds = hashPin(QStringLiteral("2222"), 10);
  await(cloud.saveStaff(staff(QStringLiteral("s-admin"), QStringLiteral("Admin"), fewRounds)));
  await(store->loadCloudData(kEmail));
  const auto pinOf = [&](const QString& id) {
    for (const Staff& s : store->allStaff()) {
      if (s.id() == id) return s.pin();
    }
    return QString();
  };

  EXPECT_FALSE(await(store->verifyOwnerOrAdminPin({kCompany}, QStringLiteral("9999"))));
  // A PIN that matches nobody must not cause a profile to be rewritten.
  EXPECT_EQ(pinOf(QStringLiteral("s-admin")), fewRounds);
  EXPECT_TRUE(await(store->verifyOwnerOrAdminPin({kCompany}, QStringLiteral("2222"))));
  EXPECT_TRUE(pinOf(QStringLiteral("s-admin")).startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(kPinHashIterations)));
  // The owner's PIN cannot be checked, so it is neither matched nor rewritten, and the search
  // still gets to the administrator.
  EXPECT_EQ(pinOf(QStringLiteral("s-owner")), aboveCap);
  // The same PIN once more, now checked against the form that was just stored.
  EXPECT_TRUE(await(store->verifyOwnerOrAdminPin({kCompany}, QStringLiteral("2222"))));
}

TEST_F(StoreTest, AnAdministratorResetsAMembersPinButOnlyTheOwnerResetsTheOwners) {
  seedCloudAndOpenCompany();
  const QString aboveCap = QStringLiteral("pbkdf2-sha256$10000000$") + QString(32, u'a') + u'$' + QString(64, u'b');
  await(cloud.saveStaff(staff(QStringLiteral("s-mgr"), QStringLiteral("manager"), aboveCap)));
  // A member of c2, while the company in use is c1. Resetting this PIN must give the same answer
  // as an id that does not exist.
  await(cloud.saveStaff(
      staff(QStringLiteral("s-far"), QStringLiteral("Staff"), QStringLiteral("1"), QStringLiteral("c2"))));
  await(store->loadCloudData(kEmail));
  store->setCurrentCompany(store->allCompanies().value(0));
  ASSERT_EQ(await(store->verifyStaffPin(QStringLiteral("s-mgr"), QStringLiteral("3333"))), PinLogin::mustBeReset);

  // Set directly, because this member can no longer log in with a PIN. The role is then what
  // refuses the reset below.
  logInAs(QStringLiteral("s-mgr"));
  // Changing it needs the current PIN, which cannot be checked.
  EXPECT_EQ(await(store->changePin(QStringLiteral("s-mgr"), QStringLiteral("3333"), QStringLiteral("5678"))),
            QStringLiteral("This PIN must be reset by an administrator."));
  EXPECT_EQ(await(store->resetPin(QStringLiteral("s-mgr"), QStringLiteral("5678"))),
            QStringLiteral("Unauthorized. Only Admins can reset PINs."));
  logInAs(QStringLiteral("s-admin"));
  EXPECT_EQ(await(store->resetPin(QStringLiteral("s-owner"), QStringLiteral("5678"))),
            QStringLiteral("Only the owner can reset the owner's PIN."));
  EXPECT_EQ(await(store->resetPin(QStringLiteral("s-far"), QStringLiteral("5678"))),
            QStringLiteral("Staff not found."));
  // Emptied here so that the write found below must come from the reset itself.
  db.calls.clear();
  EXPECT_EQ(await(store->resetPin(QStringLiteral("s-mgr"), QStringLiteral("5678"))), std::nullopt);
  EXPECT_TRUE(db.calls.contains(QStringLiteral("set staff/s-mgr")));
  // The reset replaced the form above the cap, so the login that asked for a reset before now
  // works.
  EXPECT_EQ(await(store->verifyStaffPin(QStringLiteral("s-mgr"), QStringLiteral("5678"))), PinLogin::loggedIn);

  logInAs(QStringLiteral("s-owner"));
  // The owner may set a new PIN on the own profile without giving the current one.
  EXPECT_EQ(await(store->resetPin(QStringLiteral("s-owner"), QStringLiteral("8765"))), std::nullopt);
  EXPECT_EQ(await(store->verifyStaffPin(QStringLiteral("s-owner"), QStringLiteral("8765"))), PinLogin::loggedIn);
}

// These write the session before the write-through; the store going away
// during that write must end them there.
TEST_F(StoreTest, ChangesThatSaveTheSessionStopWhenTheStoreIsGone) {
  using Op = std::function<QCoro::Task<>(MockDbService&)>;
  // Each body uses its reference to the store before the first wait and not after it, because the
  // store is destroyed while the body is suspended. The changes are a local of the coroutine and
  // so live as long as the call that is waiting.
  const Op ops[] = {
      [](MockDbService& s) -> QCoro::Task<> {
        const MockDbService::CompanyChanges changes{.currency = QStringLiteral("EUR"), .name = QStringLiteral("X")};
        auto update = s.updateCompany(kCompany, changes);
        co_await std::move(update);
      },
      [](MockDbService& s) -> QCoro::Task<> {
        const MockDbService::StaffProfileChanges changes{.phone = QStringLiteral("555")};
        auto update = s.updateStaffProfile(QStringLiteral("s-owner"), changes);
        co_await std::move(update);
      },
      [](MockDbService& s) -> QCoro::Task<> {
        auto change = s.changePin(QStringLiteral("s-owner"), QStringLiteral("1111"), QStringLiteral("2468"));
        co_await std::move(change);
      },
  };
  for (const Op& op : ops) {
    db.data.clear();
    // The wait below looks for exactly 1, so the count from the previous operation must not
    // remain.
    prefs.held = 0;
    store = makeStore();
    seedCloudAndOpenCompany();
    logInAs(QStringLiteral("s-owner"));
    prefs.hold = {prefs_keys::kStaffId};
    auto running = op(*store);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prefs.held == 1; }, test::detail::awaitLimitMs()));
    // The store goes away while its own call is suspended inside the preferences, which belong to
    // the fixture and live on.
    store.reset();
    prefs.hold.clear();
    Q_EMIT prefs.gate.opened();
    // The task must still come to an end without its store. A resumed call that went on to the
    // write-through would use a destroyed object and leave a cloud call for the check below.
    await(std::move(running));
    EXPECT_TRUE(db.calls.isEmpty()) << db.calls.join(u", ").toStdString();
  }
}

TEST_F(StoreTest, AddressesAreTrimmedAndLowerCasedByTheStore) {
  store->setCurrentUserEmail(QStringLiteral("  Ann@Example.COM "));
  EXPECT_EQ(store->currentUserEmail(), kEmail);
  store->setCurrentUserEmail(QStringLiteral("Guest@venquil.local"));
  EXPECT_TRUE(store->isGuest());
  EXPECT_EQ(store->currentUserEmail(), QStringLiteral("guest@venquil.local"));
  store->setCurrentUserEmail(std::nullopt);
  EXPECT_FALSE(store->currentUserEmail().has_value());
  const Company made = await(store->createCompany(QStringLiteral("Bo Co"), QStringLiteral(" Bo@Example.com ")));
  EXPECT_EQ(made.ownerEmail(), QStringLiteral("bo@example.com"));
  // The address is put in the same form on both sides: when the company is made and when it is
  // looked up.
  EXPECT_EQ(store->getCompaniesForUser(QStringLiteral(" BO@example.com")).size(), 1);
}

TEST_F(StoreTest, OnlyAnOwnerPinDeletesACompanyWithAllItsRecords) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-admin"));
  // 2222 is a valid PIN, but of an administrator. Further down the owner's PIN is enough although
  // the administrator is still the one logged in: the PIN decides, not the current member.
  EXPECT_EQ(await(store->deleteCompany(kCompany, QStringLiteral("2222"))),
            QStringLiteral("Invalid Owner PIN. Authorization failed."));
  EXPECT_TRUE(db.calls.isEmpty());
  EXPECT_EQ(await(store->deleteCompany(kCompany, QStringLiteral("1111"))), std::nullopt);
  EXPECT_TRUE(store->allCompanies().isEmpty());
  EXPECT_TRUE(store->allStaff().isEmpty());
  EXPECT_TRUE(store->allInvoices().isEmpty());
  EXPECT_FALSE(store->currentCompany().has_value());
  EXPECT_FALSE(store->currentStaff().has_value());
  // A missing key and an empty text both compare equal to QString(), so either way of clearing the
  // session passes.
  EXPECT_EQ(prefs.values.value(prefs_keys::kCompanyId), QString());
  EXPECT_EQ(prefs.values.value(prefs_keys::kStaffId), QString());
  ASSERT_FALSE(db.calls.isEmpty());
  // Only the last call is looked at, so the deletion may take several commits; the one that begins
  // with the company must be the final one.
  EXPECT_TRUE(db.calls.last().startsWith(u"commit companies/c1")) << db.calls.last().toStdString();
  for (const QString& collection : {QStringLiteral("staff"), QStringLiteral("invoices"),
                                    QStringLiteral("journalEntries"), QStringLiteral("payments")}) {
    EXPECT_TRUE(db.data.value(collection).isEmpty()) << collection.toStdString();
  }
}

// ---- payments ----

TEST_F(StoreTest, EveryMemberRecordsPaymentsUpToWhatIsDue) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-mgr"));
  EXPECT_EQ(store->getPaymentsForInvoice(QStringLiteral("inv2")).size(), 1);  // 4.00 of 10.00 paid
  // Passes a company that does not exist on purpose. The checks further down expect the invoice's
  // company in its place.
  const auto pay = [&](const QString& id, double amount, const QString& invoiceId = QStringLiteral("inv2")) {
    return await(store->recordPayment(Payment({.id = id,
                                               .companyId = QStringLiteral("another company"),
                                               .invoiceId = invoiceId,
                                               .date = QStringLiteral("2025-03-07T00:00:00.000"),
                                               .amount = amount,
                                               .method = PaymentMethod::card})));
  };
  const Snapshot before = snapshot();
  // Due is 10.00 - 4.00 = 6.00, so 6.01 is one cent too much. The refusals that follow must leave
  // the snapshot and the call list untouched.
  EXPECT_EQ(pay(QStringLiteral("p2"), 6.01),
            QStringLiteral("The payment of $6.01 is more than the $6.00 still due on this invoice."));
  EXPECT_EQ(pay(QStringLiteral("p2"), 0), QStringLiteral("Enter a payment amount greater than zero."));
  EXPECT_EQ(pay(QStringLiteral("p2"), -1), QStringLiteral("Enter a payment amount greater than zero."));
  EXPECT_EQ(pay(QStringLiteral("p2"), 1, QStringLiteral("inv-none")), QStringLiteral("Invoice not found."));
  EXPECT_TRUE(snapshot() == before);
  EXPECT_TRUE(db.calls.isEmpty());

  // 6.00 - 2.50 leaves 3.50, and the next payment of exactly 3.50 brings it to zero. After that
  // even 0.01 is refused, with the text for a paid invoice and not the one for too large an
  // amount.
  EXPECT_EQ(pay(QStringLiteral("p2"), 2.5), std::nullopt);
  EXPECT_EQ(pay(QStringLiteral("p3"), 3.5), std::nullopt);
  EXPECT_EQ(pay(QStringLiteral("p4"), 0.01), QStringLiteral("This invoice is already paid in full."));
  EXPECT_EQ(db.calls, (QStringList{QStringLiteral("set payments/p2"), QStringLiteral("line created payments/p2"),
                                   QStringLiteral("set payments/p3"), QStringLiteral("line created payments/p3")}));
  // A payment belongs to its invoice's company, whatever it was handed.
  const QList<Payment> payments = store->getPaymentsForInvoice(QStringLiteral("inv2"));
  ASSERT_EQ(payments.size(), 3);
  EXPECT_EQ(payments[1].companyId(), kCompany);
  EXPECT_EQ(payments[1].method(), PaymentMethod::card);
  // inv2 is the only invoice with payments, so the list for the whole company is the same, in the
  // same order.
  EXPECT_EQ(store->getPaymentsForCompany(kCompany), payments);

  // Deleting is for administrators (the role table checks the refusal).
  logInAs(QStringLiteral("s-admin"));
  EXPECT_EQ(await(store->deletePayment(QStringLiteral("p3"))), std::nullopt);
  EXPECT_EQ(await(store->deletePayment(QStringLiteral("p3"))), QStringLiteral("Payment not found."));
  EXPECT_TRUE(db.calls.contains(QStringLiteral("remove payments/p3")));
  EXPECT_FALSE(db.data.value(QStringLiteral("payments")).contains(QStringLiteral("p3")));
  EXPECT_EQ(store->getPaymentsForInvoice(QStringLiteral("inv2")).size(), 2);
}

TEST_F(StoreTest, NewInvoicesAreNumberedInTurnAndANumberIsNeverGivenTwice) {
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-owner"));
  // Adds an invoice and reads its number back from the store's list. "none" stands for an invoice
  // without a number and "missing" for one that is not in the list, so a failed comparison tells
  // which it was.
  const auto add = [&](const QString& id) {
    await(store->addInvoice(invoice(id, QStringLiteral("Bo Ltd"), QStringLiteral("Hour"), QString())));
    const QList<Invoice> all = store->allInvoices();
    for (const Invoice& made : all) {
      if (made.id() == id) return made.number().value_or(QStringLiteral("none"));
    }
    return QStringLiteral("missing");
  };
  // Reads the counter document as raw text from the cloud, one document per company id.
  const auto counter = [&] { return db.data.value(QStringLiteral("invoiceCounters")).value(kCompany); };
  EXPECT_EQ(add(QStringLiteral("n1")), QStringLiteral("INV-0001"));
  EXPECT_EQ(add(QStringLiteral("n2")), QStringLiteral("INV-0002"));
  EXPECT_EQ(counter(), R"({"companyId":"c1","lastNumber":2})");
  // The seeded invoices from before numbering go by their ids.
  EXPECT_EQ(invoiceDisplayNumber(store->allInvoices().value(0)), QStringLiteral("inv1"));

  // A deleted invoice's number is not given again.
  EXPECT_EQ(await(store->deleteInvoice(QStringLiteral("n2"))), std::nullopt);
  // After the deletion the highest number left is 1, yet the next must be 3: the counter stands at
  // 2 and does not go back.
  EXPECT_EQ(add(QStringLiteral("n3")), QStringLiteral("INV-0003"));

  // An edit keeps the number, whatever the editor handed over.
  Invoice::Fields edited = store->allInvoices().value(2).fields();
  // The list holds inv1, inv2 and n1 in that order, so index 2 is n1. The check guards the edits
  // below against a change of that order.
  ASSERT_EQ(edited.id, QStringLiteral("n1"));
  edited.description = QStringLiteral("Changed");
  edited.number = QStringLiteral("INV-9999");
  EXPECT_EQ(await(store->updateInvoice(Invoice(edited))), std::nullopt);
  EXPECT_EQ(store->allInvoices().value(2).number(), QStringLiteral("INV-0001"));
  EXPECT_EQ(store->allInvoices().value(2).description(), QStringLiteral("Changed"));

  // A new prefix counts on from the same counter.
  MockDbService::CompanyChanges changes;
  changes.name = QStringLiteral("Acme");
  changes.currency = QStringLiteral("USD");
  changes.currencySymbol = QStringLiteral("$");
  changes.invoicePrefix = QStringLiteral("AC/");
  EXPECT_EQ(await(store->updateCompany(kCompany, changes)), std::nullopt);
  // The counter stood at 3 after n3. The prefix changes the text in front and does not start a new
  // count.
  EXPECT_EQ(add(QStringLiteral("n4")), QStringLiteral("AC/0004"));

  // A counter behind the invoices (lost, or older than a restore) never
  // gives a number an invoice has.
  db.data[QStringLiteral("invoiceCounters")].remove(kCompany);
  // With the counter gone, 5 can come only from the invoices themselves, where AC/0004 is the
  // latest number.
  EXPECT_EQ(add(QStringLiteral("n5")), QStringLiteral("AC/0005"));
}

// ---- the guest ----

TEST_F(StoreTest, TheGuestWorksLocallyAndFindsTheSameRecordsAgain) {
  await(store->loadCloudData(QStringLiteral("Guest@venquil.local")));
  EXPECT_EQ(store->currentUserEmail(), QStringLiteral("guest@venquil.local"));
  EXPECT_TRUE(store->isGuest());
  EXPECT_TRUE(store->allCompanies().isEmpty());

  // Compares the saved text with a fresh encoding of the lists in memory, character for character,
  // so a change that was not written or was written too early is noticed.
  const auto backupMatches = [&] {
    return prefs.values.value(prefs_keys::kGuestBackup).toStdString() == store->guestBackupJson();
  };
  const Company company =
      await(store->createCompany(QStringLiteral("  Demo Co "), QStringLiteral("Guest@venquil.local")));
  EXPECT_EQ(company.name(), QStringLiteral("Demo Co"));
  EXPECT_EQ(company.ownerEmail(), QStringLiteral("guest@venquil.local"));
  // A guest has no sign-in and so no uid; the company is tied to the guest's address alone.
  EXPECT_FALSE(company.ownerUid().has_value());
  EXPECT_TRUE(company.id().startsWith(u'c'));
  EXPECT_TRUE(backupMatches());
  const Staff owner = await(
      store->addStaff(staff(QStringLiteral("s1"), QStringLiteral("owner"), QStringLiteral("1234"), company.id())));
  EXPECT_TRUE(backupMatches());
  store->setCurrentCompany(company);
  EXPECT_EQ(await(store->verifyStaffPin(owner.id(), QStringLiteral("1234"))), PinLogin::loggedIn);
  EXPECT_EQ(await(store->addClient(
                Client({.id = QStringLiteral("k1"), .companyId = company.id(), .businessName = QStringLiteral("Bo")}))),
            std::nullopt);
  EXPECT_TRUE(backupMatches());
  // A record replaced in place must not leave the old text behind.
  EXPECT_EQ(await(store->addClient(Client(
                {.id = QStringLiteral("k1"), .companyId = company.id(), .businessName = QStringLiteral("Bo Ltd")}))),
            std::nullopt);
  EXPECT_TRUE(backupMatches());
  EXPECT_NE(prefs.values.value(prefs_keys::kGuestBackup).indexOf(u"Bo Ltd"), -1);
  await(store->addInvoice(invoice(QStringLiteral("inv1"), QStringLiteral("Bo"), QStringLiteral("Hour"), QString())));
  await(
      store->addAccount(Account({.id = QStringLiteral("a1"), .type = AccountType::equity, .companyId = company.id()})));
  // Both lines use the same account. The balance rule looks at the sums, 5 against 5, and not at
  // which accounts are involved.
  EXPECT_EQ(
      await(store->addJournalEntry(entry(QStringLiteral("j1"), QStringLiteral("a1"), QStringLiteral("a1"), 5, 5))),
      std::nullopt);
  EXPECT_EQ(await(store->deleteInvoice(QStringLiteral("inv1"))), std::nullopt);
  EXPECT_TRUE(backupMatches());
  EXPECT_TRUE(db.calls.isEmpty()) << "the guest never reaches the cloud: " << db.calls.join(u", ").toStdString();

  // The backup is the lists in order, compact.
  const std::string text = prefs.values.value(prefs_keys::kGuestBackup).toStdString();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  ASSERT_TRUE(doc.IsObject());
  std::vector<std::string> keys;
  for (const auto& member : doc.GetObject()) {
    keys.emplace_back(member.name.GetString());
    // The counters are an object keyed by company id; every other member is a list.
    EXPECT_TRUE(member.value.IsArray() || keys.back() == "invoiceCounters") << keys.back();
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"companies", "staff", "invoices", "clients", "catalogItems", "accounts",
                                            "journalEntries", "payments", "invoiceCounters"}));
  // The invoices of these tests are all of kCompany.
  const auto& counters = doc["invoiceCounters"];
  ASSERT_TRUE(counters.IsObject());
  EXPECT_EQ(counters.MemberCount(), 1U);
  // The only invoice was deleted above, but its number stays counted.
  EXPECT_EQ(counters[kCompany.toStdString().c_str()].GetInt64(), 1);

  // Log out, restart: the same records are there for the next guest.
  Snapshot before = snapshot();
  // Clearing the session removes its keys from the preferences, so those would differ. The
  // comparison after the restart is about the records.
  before.prefs.clear();
  await(store->clearSession());
  EXPECT_TRUE(prefs.values.contains(prefs_keys::kGuestBackup));
  EXPECT_FALSE(prefs.values.contains(prefs_keys::kStaffId));
  store = makeStore();
  await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
  Snapshot after = snapshot();
  after.prefs.clear();
  EXPECT_TRUE(after == before);
  // The deleted invoice's number stays given, across the restart too.
  await(store->addInvoice(invoice(QStringLiteral("inv2"), QStringLiteral("Bo"), QStringLiteral("Hour"), QString())));
  // The restored invoice list was empty, so the new invoice is the first one. Its number 2 follows
  // from the saved count of 1.
  EXPECT_EQ(store->allInvoices().value(0).number(), QStringLiteral("INV-0002"));
}

// What an account left in memory must not reach the guest, whatever the
// guest's backup holds; what does not read is kept aside, never overwritten.
TEST_F(StoreTest, ADamagedGuestBackupIsKeptAsideAndNothingOfTheAccountStays) {
  const QString goodStaff = QStringLiteral(R"({"id":"g1","companyId":"c1","name":"Gus","role":"owner","pin":"1"})");
  struct Case {
    const char* what;
    QString text;
    QStringList companies;  // names that load
    QStringList staff;      // ids that load
  };
  // In the first text an id is a number, so that record alone is dropped and g1 after it still
  // loads. In the second, companies is an object, which costs that list but not the staff. The
  // third is cut off, and then nothing loads, not even the company that looks complete.
  const Case cases[] = {
      {"one record that does not read, with good ones after it",
       QStringLiteral(R"({"companies":[{"id":"c1","name":"Kept"}],"staff":[{"id":5},)") + goodStaff +
           QStringLiteral(R"(],"invoices":[]})"),
       {QStringLiteral("Kept")},
       {QStringLiteral("g1")}},
      {"a list that is not a list",
       QStringLiteral(R"({"companies":{"id":"c1"},"staff":[)") + goodStaff + QStringLiteral("]}"),
       {},
       {QStringLiteral("g1")}},
      {"text that does not parse", QStringLiteral(R"({"companies":[{"id":"c1","name":"Kept"}],"staff":[)"), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the folder itself as well as its files, so the store has to create it again before
    // it can put a copy there.
    QDir(damagedFolder.path()).removeRecursively();
    // Signed in first: the account's staff, PIN hashes included, in memory.
    seedCloudAndOpenCompany();
    ASSERT_FALSE(store->allStaff().isEmpty());
    // Ends the session but leaves the records in memory, which is the state in which the guest
    // must not see them.
    await(store->clearSession());
    prefs.values[prefs_keys::kGuestBackup] = c.text;
    // The load below must then leave exactly two log lines, the second of which gives the path of
    // the copy.
    logLines.clear();

    await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
    QStringList names;
    for (const Company& company : store->allCompanies())
      names << company.name();
    QStringList staffIds;
    for (const Staff& member : store->allStaff())
      staffIds << member.id();
    EXPECT_EQ(names, c.companies);
    EXPECT_EQ(staffIds, c.staff);
    EXPECT_TRUE(store->allInvoices().isEmpty());
    EXPECT_TRUE(store->allJournalEntries().isEmpty());

    // The whole text is in a file only its owner may read, and the log and
    // the store say where.
    ASSERT_TRUE(store->damagedGuestBackupCopy().has_value());
    const QString path = *store->damagedGuestBackupCopy();
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(copy.readAll()), c.text);
    // Masks out the owner's own bits; no read or write bit for the group or others may be left.
    EXPECT_EQ(copy.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    ASSERT_EQ(logLines.lines().size(), 2);
    EXPECT_TRUE(logLines.lines()[1].startsWith(u"[MockDbService] ")) << logLines.lines()[1].toStdString();
    EXPECT_TRUE(logLines.lines()[1].endsWith(QDir::toNativeSeparators(path))) << logLines.lines()[1].toStdString();

    // Entering again before any change keeps the one copy.
    await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
    // The damaged text is still in the preferences, so it is met a second time. It must lead to
    // the same file and not to one copy more for each entry.
    EXPECT_EQ(store->damagedGuestBackupCopy(), path);
    EXPECT_EQ(QDir(damagedFolder.path()).entryList(QDir::Files).size(), 1);

    // The next change writes what the guest has, and nothing of the account.
    await(store->addAccount(Account({.id = QStringLiteral("a9")})));
    const QString written = prefs.values.value(prefs_keys::kGuestBackup);
    EXPECT_EQ(written.toStdString(), store->guestBackupJson());
    for (const QString& accountStaff : {QStringLiteral("s-owner"), QStringLiteral("s-admin"), QStringLiteral("1111")})
      EXPECT_FALSE(written.contains(accountStaff)) << accountStaff.toStdString();
    // The copy has to outlast the write that has just replaced the damaged text in the
    // preferences.
    EXPECT_TRUE(copy.exists());

    db.data.clear();
    store = makeStore();
  }

  // A backup that reads whole leaves no copy and no notice.
  await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
  EXPECT_FALSE(store->damagedGuestBackupCopy().has_value());
}

TEST_F(StoreTest, ADamagedGuestBackupThatCannotBeKeptAsideIsNeverOverwritten) {
  // A file where the folder should be: no copy can be made.
  QFile blocker(damagedFolder.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The path runs through a regular file, so the folder cannot be created.
  store->setDamagedBackupFolder(blocker.fileName() + QStringLiteral("/copies"));
  const QString damaged = QStringLiteral(R"({"companies":[{"id":"c1","name":"Kept"}],"staff":[{"id":5}]})");
  prefs.values[prefs_keys::kGuestBackup] = damaged;
  try {
    await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
    ADD_FAILURE() << "the guest entered over a backup that was not kept";
  } catch (const BackendError& error) {
    EXPECT_TRUE(error.text().contains(u"could not be read fully")) << error.text().toStdString();
  }
  // The refusal lasts beyond the failed entry: a later change must fail too, as writing it would
  // replace a damaged text of which no copy exists.
  EXPECT_THROW(await(store->addClient(Client({.id = QStringLiteral("k1")}))), BackendError);
  EXPECT_EQ(prefs.values.value(prefs_keys::kGuestBackup), damaged);
}

TEST_F(StoreTest, AFailingGuestBackupWriteReachesTheCaller) {
  await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
  // Set after the load, so the guest is in and the change below is the first to meet the failing
  // key.
  prefs.failOn = prefs_keys::kGuestBackup;
  EXPECT_THROW(await(store->addClient(Client({.id = QStringLiteral("k1")}))), BackendError);
  EXPECT_EQ(store->allClients().size(), 1) << "memory keeps the change";
}

TEST_F(StoreTest, ALargeGuestBackupIsWrittenOffThreadInTheOrderOfChanges) {
  // Enough records that the backup is encoded on a worker.
  std::string text = R"({"companies":[],"staff":[],"invoices":[],"clients":[],"catalogItems":[)";
  for (int i = 0; i < 2500; ++i) {
    text += (i ? "," : "") + std::string(R"({"id":"item)") + std::to_string(i) + R"(","name":"Item","unitPrice":1.5})";
  }
  // There are no payments and no invoiceCounters in this text; a backup without them must still
  // load.
  text += R"(],"accounts":[],"journalEntries":[]})";
  prefs.values[prefs_keys::kGuestBackup] = QString::fromStdString(text);
  await(store->loadCloudData(QStringLiteral("guest@venquil.local")));
  ASSERT_EQ(store->allCatalogItems().size(), 2500);

  // Three changes in flight at once; the last state must be the one kept.
  QCoro::Task<> first = store->addCatalogItem(CatalogItem({.id = QStringLiteral("new1")}));
  QCoro::Task<> second = store->addCatalogItem(CatalogItem({.id = QStringLiteral("new2")}));
  QCoro::Task<> third =
      store->addCatalogItem(CatalogItem({.id = QStringLiteral("item0"), .name = QStringLiteral("Changed")}));
  await(std::move(second));
  await(std::move(third));
  await(std::move(first));
  // The saved text must equal the final state of memory. A slower, earlier encoding that was
  // written last would lack a later change.
  EXPECT_EQ(prefs.values.value(prefs_keys::kGuestBackup).toStdString(), store->guestBackupJson());
  EXPECT_NE(store->guestBackupJson().find("new2"), std::string::npos);
}

// ---- loading ----

TEST_F(StoreTest, LoadingAfterSignInFetchesCompaniesAndAllTheirStaffAtOnce) {
  seedCloudAndOpenCompany();
  store = makeStore();
  db.calls.clear();
  await(store->loadCloudData(QStringLiteral("  ANN@example.com ")));
  EXPECT_EQ(store->currentUserEmail(), kEmail);
  // Exactly two queries: the staff of all companies found are fetched with one "in" query and not
  // one per company.
  EXPECT_EQ(db.calls, (QStringList{QStringLiteral("query companies ownerUid == uid-ann"),
                                   QStringLiteral("query staff companyId in [c1]")}));
  EXPECT_EQ(logLines.lines(), (QStringList{QStringLiteral("[MockDbService] loadCloudData for: ann@example.com"),
                                           QStringLiteral("[MockDbService] Found 1 companies in cloud"),
                                           QStringLiteral("[MockDbService] Pre-fetched 3 staff profiles")}));
  EXPECT_EQ(store->getCompaniesForUser(QStringLiteral("Ann@Example.COM")).size(), 1);
  EXPECT_TRUE(store->getStaffForCompany(QStringLiteral("C1")).isEmpty()) << "company ids match exactly";

  // No companies in the cloud: the account's own in memory stay (one just
  // made may not be found yet)...
  db.data[QStringLiteral("companies")].clear();
  await(store->loadCloudData(kEmail));
  EXPECT_EQ(store->allCompanies().size(), 1);
  EXPECT_EQ(store->allStaff().size(), 3);
  // ...but another account keeps nothing of Ann's, and asks nothing about it.
  signIn.setUser(backend::User(QStringLiteral("uid-other"), QStringLiteral("bo@example.com")));
  db.calls.clear();
  await(store->loadCloudData(QStringLiteral("bo@example.com")));
  EXPECT_TRUE(store->allCompanies().isEmpty());
  EXPECT_TRUE(store->allStaff().isEmpty());
  // No staff query follows when no company was found: there are no ids to ask for.
  EXPECT_EQ(db.calls, QStringList{QStringLiteral("query companies ownerUid == uid-other")});

  db.failOn = QStringLiteral("query companies");
  // This load does not pass the cloud's error on: it returns normally and leaves a log line.
  await(store->loadCloudData(kEmail));
  EXPECT_EQ(logLines.lines().last(),
            QStringLiteral("[MockDbService] loadCloudData Error: The database is unreachable."));
}

TEST_F(StoreTest, LazyLoadingSkipsStaffInMemoryAndReplacesTheRestLater) {
  seedCloudAndOpenCompany();
  store = makeStore();
  await(store->loadCloudData(kEmail));
  db.calls.clear();
  db.holdQueries = true;
  // That this returns at all is part of the test: the answers are held at the gate, so a lazy load
  // cannot be waiting for them.
  await(store->loadCompanyData(kCompany, true));
  EXPECT_FALSE(db.calls.join(u'\n').contains(u"query staff")) << "staff of the company was in memory";
  EXPECT_EQ(db.held, 6) << "the six other queries went out together";
  EXPECT_TRUE(store->allInvoices().isEmpty());

  // A record added while the answers are on their way is overwritten by them.
  db.holdQueries = false;
  // The hold was lifted just above, so queries made from here on are answered at once, while the
  // earlier ones stay at the gate with their old answers.
  await(
      store->addInvoice(invoice(QStringLiteral("inv-late"), QStringLiteral("Bo Ltd"), QStringLiteral("W"), QString())));
  EXPECT_EQ(store->allInvoices().size(), 1);
  Q_EMIT db.gate.opened();
  EXPECT_TRUE(QTest::qWaitFor([&] { return store->allClients().size() == 2; }, 2000));
  // These are inv1 and inv2, as they were when the query was answered. The list is replaced as a
  // whole and not merged.
  EXPECT_EQ(store->allInvoices().size(), 2) << "the answer from before the new invoice replaced the list";
  EXPECT_FALSE(store->getInvoicesForCompany(kCompany).contains(
      invoice(QStringLiteral("inv-late"), QStringLiteral("Bo Ltd"), QStringLiteral("W"), QString())));
  EXPECT_TRUE(db.data.value(QStringLiteral("invoices")).contains(QStringLiteral("inv-late"))) << "it is in the cloud";
}

TEST_F(StoreTest, LazyLoadingOfAnotherCompanyKeepsOnlyItsStaff) {
  seedCloudAndOpenCompany();
  await(
      cloud.saveStaff(staff(QStringLiteral("t1"), QStringLiteral("owner"), QStringLiteral("1"), QStringLiteral("c2"))));
  db.calls.clear();
  await(store->loadCompanyData(QStringLiteral("c2"), true));
  EXPECT_TRUE(db.calls.contains(QStringLiteral("query staff companyId == c2")));
  // Checked right after the call, without a wait: staff that are not in memory are fetched before
  // even a lazy load returns. The three members of c1 are gone from the list.
  ASSERT_EQ(store->allStaff().size(), 1);
  EXPECT_EQ(store->allStaff().value(0).id(), QStringLiteral("t1"));
}

TEST_F(StoreTest, EagerLoadingChangesNothingWhenOneQueryFails) {
  seedCloudAndOpenCompany();
  const Snapshot before = snapshot();
  // Makes the cloud differ from memory. If the invoices were taken over before the failing query
  // is known, inv3 would show up in the second snapshot.
  await(cloud.saveInvoice(invoice(QStringLiteral("inv3"), QStringLiteral("X"), QStringLiteral("Y"), QString())));
  db.failOn = QStringLiteral("query journalEntries");
  // Here the error reaches the caller, unlike in loadCloudData, which logs it.
  EXPECT_THROW(await(store->loadCompanyData(kCompany, false)), BackendError);
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(StoreTest, RestoringTheSessionHasFourOutcomes) {
  seedCloudAndOpenCompany();
  const QString prefsLine = QStringLiteral("[MockDbService] Preferences store has companyId: \"%1\", staffId: \"%2\"");

  // Restored.
  prefs.values[prefs_keys::kCompanyId] = kCompany;
  prefs.values[prefs_keys::kStaffId] = QStringLiteral("s-admin");
  store = makeStore();
  EXPECT_TRUE(await(store->restoreSession(QStringLiteral("Ann@example.com"))));
  EXPECT_EQ(store->currentCompany()->id(), kCompany);
  EXPECT_EQ(store->currentStaff()->id(), QStringLiteral("s-admin"));
  // The invoices are there as soon as the call returns, so the restore has waited for the
  // company's records.
  EXPECT_EQ(store->allInvoices().size(), 2);
  EXPECT_EQ(logLines.lines().first(), QStringLiteral("[MockDbService] restoreSession attempt for: ann@example.com"));
  EXPECT_TRUE(logLines.lines().contains(prefsLine.arg(kCompany, QStringLiteral("s-admin"))));
  EXPECT_EQ(logLines.lines().last(), QStringLiteral("[MockDbService] Session restored successfully for Acme"));

  // Incomplete: the company selection comes next and loads the companies,
  // so the restore does not query them too.
  prefs.values.remove(prefs_keys::kStaffId);
  logLines.clear();
  store = makeStore();
  db.calls.clear();
  EXPECT_FALSE(await(store->restoreSession(kEmail)));
  EXPECT_TRUE(db.calls.isEmpty()) << db.calls.join(u'\n').toStdString();
  EXPECT_EQ(store->currentUserEmail(), kEmail);
  EXPECT_TRUE(logLines.lines().contains(prefsLine.arg(kCompany, QString())));
  EXPECT_EQ(logLines.lines().last(), QStringLiteral("[MockDbService] Session incomplete: missing company or staff ID"));

  // A saved company that is not the user's.
  prefs.values[prefs_keys::kCompanyId] = QStringLiteral("c-gone");
  prefs.values[prefs_keys::kStaffId] = QStringLiteral("s-admin");
  store = makeStore();
  EXPECT_FALSE(await(store->restoreSession(kEmail)));
  EXPECT_TRUE(logLines.lines().last().startsWith(u"[MockDbService] restoreSession failed: "))
      << logLines.lines().last().toStdString();
  // A saved id that matches none of the user's companies must not leave a company set.
  EXPECT_FALSE(store->currentCompany().has_value());

  // The cloud fails during the company's load.
  prefs.values[prefs_keys::kCompanyId] = kCompany;
  db.failOn = QStringLiteral("query clients");
  store = makeStore();
  // Errors from the cloud become the answer false and a log line; the caller does not have to
  // catch anything.
  EXPECT_FALSE(await(store->restoreSession(kEmail)));
  EXPECT_EQ(logLines.lines().last(),
            QStringLiteral("[MockDbService] restoreSession failed: The database is unreachable."));
}

TEST_F(StoreTest, SessionKeysAreSavedAndClearedButRecordsStay) {
  await(store->saveSession());
  // With nothing logged in there is nothing to save; a missing key and an empty text both pass
  // here.
  EXPECT_EQ(prefs.values.value(prefs_keys::kUserEmail), QString());
  EXPECT_EQ(prefs.values.value(prefs_keys::kCompanyId), QString());
  EXPECT_EQ(prefs.values.value(prefs_keys::kStaffId), QString());
  seedCloudAndOpenCompany();
  logInAs(QStringLiteral("s-owner"));
  await(store->saveSession());
  EXPECT_EQ(prefs.values.value(prefs_keys::kUserEmail), kEmail);
  EXPECT_EQ(prefs.values.value(prefs_keys::kStaffId), QStringLiteral("s-owner"));
  // Placed by hand to show that clearing the session removes its own three keys and not the
  // guest's records.
  prefs.values[prefs_keys::kGuestBackup] = QStringLiteral("{}");
  const QList<Invoice> invoices = store->allInvoices();
  await(store->clearSession());
  EXPECT_FALSE(prefs.values.contains(prefs_keys::kUserEmail));
  EXPECT_FALSE(prefs.values.contains(prefs_keys::kCompanyId));
  EXPECT_FALSE(prefs.values.contains(prefs_keys::kStaffId));
  EXPECT_TRUE(prefs.values.contains(prefs_keys::kGuestBackup));
  EXPECT_EQ(store->allInvoices(), invoices);
  EXPECT_FALSE(store->currentUserEmail().has_value());
}

TEST_F(StoreTest, CopiesHandedOutDoNotFollowLaterChanges) {
  seedCloudAndOpenCompany();
  // The list is handed out by value, so the new client must show in a second call and not in this
  // copy.
  const QList<Client> copy = store->allClients();
  await(store->addClient(Client({.id = QStringLiteral("k3"), .companyId = kCompany})));
  EXPECT_EQ(copy.size(), 2);
  EXPECT_EQ(store->allClients().size(), 3);
}

}  // namespace
}  // namespace venquil::test

#include "mock_db_service_test.moc"
