// The store over the real embedded engine, through a restart of the program.
#include "backend/embedded/data_file_report.h"
#include "core/coro_rules.h"
#include "core/log.h"
#include "services/backup_document.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/embedded_fixture.h"
#include "support/event_loop_checker.h"

#include <QRegularExpression>
#include <QSet>

namespace venquil::test {
namespace {

// One running program: the backend, the cloud store and the workspace store.
struct Program {
  // Members are built in the order they are declared and destroyed in reverse, so the backend
  // exists before the two stores that use its services and outlives them. The parameter is already
  // moved from when they are built, which is why they go through the member.
  explicit Program(std::unique_ptr<backend::embedded::EmbeddedBackend> b)
      : backend(std::move(b)), cloud(backend->documents()), store(backend->signIn(), cloud, backend->preferences()) {}
  std::unique_ptr<backend::embedded::EmbeddedBackend> backend;
  FirestoreService cloud;
  MockDbService store;
  LogCapture log;
};

// The store's lists at one moment. Equality goes list by list and element by element, so a record
// that is lost, changed or moved to another place makes two snapshots differ.
struct Snapshot {
  QList<Company> companies;
  QList<Staff> staff;
  QList<Invoice> invoices;
  QList<Client> clients;
  QList<Account> accounts;
  QList<JournalEntry> entries;
  bool operator==(const Snapshot&) const = default;
};

class StoreOnEmbeddedEngine : public EmbeddedFixture {
 protected:
  // Every program of a test opens the same data file, so calling this again after a reset is a
  // restart, and calling it while another program lives gives two programs on one file.
  std::unique_ptr<Program> start() { return std::make_unique<Program>(open()); }
};

// Fills a workspace through the store, closes the program and checks that a second one reads the
// same records and session from the file; then deletes the company and checks, in a third run and
// in the file's own report, that nothing is left.
TEST_F(StoreOnEmbeddedEngine, AWorkingDayAcrossARestart) {
  auto program = start();
  // This reference ends with the first program, so everything after the restart goes through
  // `program->store`.
  MockDbService& store = program->store;
  // The address is given with capitals here and in small letters below; both must lead to the same
  // account.
  const backend::User ann = await(program->backend->signIn().createUserWithEmailAndPassword(
      QStringLiteral("Ann@Example.com"), QStringLiteral("secret1")));
  await(store.loadCloudData(QStringLiteral("ann@example.com")));
  const Company company = await(store.createCompany(QStringLiteral(" Acme "), QStringLiteral("ann@example.com")));
  EXPECT_EQ(company.ownerUid(), ann.uid());
  const Staff owner = await(store.addStaff(Staff({.id = QStringLiteral("s1"),
                                                  .companyId = company.id(),
                                                  .name = QStringLiteral("Ann"),
                                                  .role = QStringLiteral("owner"),
                                                  .pin = QStringLiteral("1234")})));
  store.setCurrentCompany(company);
  // This login is the session that the restarted program is expected to bring back.
  ASSERT_EQ(await(store.verifyStaffPin(owner.id(), QStringLiteral("1234"))), PinLogin::loggedIn);
  // An empty optional means the change went through; otherwise it holds the reason it did not.
  EXPECT_EQ(await(store.addClient(
                Client({.id = QStringLiteral("k1"), .companyId = company.id(), .businessName = QStringLiteral("Bo")}))),
            std::nullopt);
  // The amount agrees with its one item: 2 times 10.75 is 21.5.
  await(store.addInvoice(Invoice({.id = QStringLiteral("inv1"),
                                  .companyId = company.id(),
                                  .customerName = QStringLiteral("Bo"),
                                  .amount = 21.5,
                                  .date = QStringLiteral("2025-03-05T00:00:00.000"),
                                  .items = {InvoiceItem({.name = QStringLiteral("Hour"), .qty = 2, .rate = 10.75})}})));
  await(store.addAccount(
      Account({.id = QStringLiteral("a1"), .name = QStringLiteral("Bank"), .companyId = company.id()})));
  // Debit and credit are both 100 cents, so the entry balances.
  EXPECT_EQ(await(store.addJournalEntry(
                JournalEntry({.id = QStringLiteral("j1"),
                              .companyId = company.id(),
                              .date = DateTime::local(2025, 3, 5, 9, 0, 0, 123456),
                              .lines = {JournalLine({.accountId = QStringLiteral("a1"), .debitCents = 100}),
                                        JournalLine({.accountId = QStringLiteral("a1"), .creditCents = 100})}}))),
            std::nullopt);
  // Taken from the running store's lists, while the later snapshot comes from what a new program
  // read back from the file.
  const Snapshot before{store.allCompanies(), store.allStaff(),    store.allInvoices(),
                        store.allClients(),   store.allAccounts(), store.allJournalEntries()};

  // Restart: the account is still signed in and the session comes back.
  program.reset();
  // The old program is reset before this line because an assignment alone would open the new
  // backend while the old one still had the file open.
  program = start();
  const std::optional<backend::User> user = program->backend->signIn().currentUser();
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->uid(), ann.uid());
  // The checks below use the current staff member, so the test stops here if no session comes
  // back.
  ASSERT_TRUE(await(program->store.restoreSession(*user->email())));
  EXPECT_EQ(program->store.currentStaff()->id(), QStringLiteral("s1"));
  const Snapshot after{program->store.allCompanies(), program->store.allStaff(),    program->store.allInvoices(),
                       program->store.allClients(),   program->store.allAccounts(), program->store.allJournalEntries()};
  EXPECT_TRUE(after == before);

  // Deleting the company takes every record with it.
  EXPECT_EQ(await(program->store.deleteCompany(company.id(), QStringLiteral("1234"))), std::nullopt);
  program.reset();
  program = start();
  await(program->store.loadCloudData(QStringLiteral("ann@example.com")));
  EXPECT_TRUE(program->store.allCompanies().isEmpty());
  // The session belonged to the deleted company, so there is nothing to return to, although the
  // account itself still exists.
  EXPECT_FALSE(await(program->store.restoreSession(QStringLiteral("ann@example.com"))));
  // Closed first, so the report describes the file as a finished run leaves it.
  program.reset();
  const QString report = backend::embedded::describeDataFile(path());
  // Finds a collection line whose count does not begin with zero: "  clients  3" matches and "
  // clients  0" does not. The multiline option lets ^ match at the start of each line and not only
  // at the start of the report.
  const QRegularExpression leftover(
      QStringLiteral("^  (companies|invoices|clients|staff|accounts|journalEntries)  [1-9]"),
      QRegularExpression::MultilineOption);
  EXPECT_FALSE(leftover.match(report).hasMatch()) << report.toStdString();
  // Without this check an empty report, or one laid out differently, would pass the test above by
  // matching nothing.
  EXPECT_TRUE(report.contains(QStringLiteral("Documents per collection:"))) << report.toStdString();
}

// Restores a backup made for another owner into Ann's account, then restarts, so that what is
// checked was read back from the file and not left in memory by the restore.
TEST_F(StoreOnEmbeddedEngine, ARestoredBackupIsTheAccountsAfterARestart) {
  auto program = start();
  const backend::User ann = await(program->backend->signIn().createUserWithEmailAndPassword(
      QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
  await(program->store.loadCloudData(QStringLiteral("ann@example.com")));
  // Another account's company with more invoices than one batch holds.
  const QString companyId = QStringLiteral("c1700000000000");
  WorkspaceLists lists;
  // The backup names Bob as owner while Ann is signed in, which is what the ownerUid check after
  // the restart depends on.
  lists.of<Company>() = {Company({.id = companyId, .name = QStringLiteral("Acme"), .ownerEmail = u"bob@x.org"_qs})};
  lists.of<Staff>() = {Staff({.id = u"s1"_qs, .companyId = companyId, .role = u"owner"_qs, .pin = u"1234"_qs})};
  for (int i = 0; i < 1200; ++i) {
    lists.of<Invoice>().append(Invoice({.id = QStringLiteral("inv%1").arg(i), .companyId = companyId}));
  }
  lists.of<Client>() = {Client({.id = u"k1"_qs, .companyId = companyId, .businessName = u"Bo"_qs})};
  const std::string text = backup::encodeFileForm(lists, QStringLiteral("2025-03-05T10:00:00.000"));
  // The restore gets the encoded text as bytes, so encoding and decoding are both part of the
  // test.
  EXPECT_EQ(await(program->store.restoreFromBackup(QByteArray::fromStdString(text))), std::nullopt);

  program.reset();
  program = start();
  await(program->store.loadCloudData(QStringLiteral("ann@example.com")));
  ASSERT_EQ(program->store.allCompanies().size(), 1);
  // The restored company belongs to the account that restored it, not to the owner named in the
  // backup.
  EXPECT_EQ(program->store.allCompanies()[0].ownerUid(), ann.uid());
  // The company's own records are loaded by its id before they are counted.
  await(program->store.loadCompanyData(companyId, false));
  EXPECT_EQ(program->store.allInvoices().size(), 1200);
  EXPECT_EQ(program->store.allClients(), lists.of<Client>());
  ASSERT_EQ(program->store.allStaff().size(), 1);
  // The PIN is checked with pinMatches and not by comparing texts, so the test does not depend on
  // the form in which it is stored.
  EXPECT_TRUE(MockDbService::pinMatches(program->store.allStaff()[0], QStringLiteral("1234")));
}

// Starts six changes without waiting for the first five, closes the program and counts what a new
// one finds.
TEST_F(StoreOnEmbeddedEngine, TheGuestsChangesStartedTogetherAreAllKeptAcrossARestart) {
  const QString guest = kGuestEmail.toString();
  {
    // The program lives only inside this block. Its end is the restart, so the next one sees
    // nothing but what reached the file.
    auto program = start();
    MockDbService& store = program->store;
    // The guest never signs in; the address alone makes the store treat the work as the guest's.
    store.setCurrentUserEmail(guest);
    store.setCurrentCompany(Company({.id = QStringLiteral("c1"), .name = QStringLiteral("Demo"), .ownerEmail = guest}));
    // Each change queues a write of the whole backup behind the one under
    // way; nobody waits for the first ones, as for work a screen starts and leaves.
    const auto client = [](int i) {
      return Client({.id = QStringLiteral("client%1").arg(i),
                     .companyId = QStringLiteral("c1"),
                     .businessName = QStringLiteral("Client %1").arg(i)});
    };
    for (int i = 0; i < 5; ++i)
      coro::detach(store.addClient(client(i)));
    // The newest state is written last, and holds every change before it.
    EXPECT_EQ(await(store.addClient(client(5))), std::nullopt);
  }
  auto program = start();
  await(program->store.loadCloudData(guest));
  // Five detached clients and the awaited one; a write finishing out of turn with an older state
  // would leave fewer.
  EXPECT_EQ(program->store.getClientsForCompany(QStringLiteral("c1")).size(), 6);
}

// Ids are the time in milliseconds: two programs, or one fast one, can make
// the same id, and neither record may overwrite the other.
TEST_F(StoreOnEmbeddedEngine, RecordsMadeWithTheSameIdAreAllKept) {
  // Two programs stay open on one file, and a third one later reads what they stored.
  auto first = start();
  await(first->backend->signIn().createUserWithEmailAndPassword(QStringLiteral("ann@example.com"),
                                                                QStringLiteral("secret1")));
  await(first->store.loadCloudData(QStringLiteral("ann@example.com")));
  const Company company = await(first->store.createCompany(QStringLiteral("Acme"), QStringLiteral("ann@example.com")));
  // It never signs in itself: it starts on a file in which the first program has already done so.
  auto second = start();
  await(second->store.loadCloudData(QStringLiteral("ann@example.com")));
  // All three invoices ask for the same id and differ only in the customer, which is how they are
  // told apart afterwards.
  const auto invoiceFor = [&](const char* customer) {
    return Invoice({.id = QStringLiteral("inv1766000000000"),
                    .companyId = company.id(),
                    .customerName = QString::fromLatin1(customer),
                    .amount = 1,
                    .date = QStringLiteral("2025-03-05T00:00:00.000")});
  };
  await(first->store.addInvoice(invoiceFor("Bo")));
  // The second program loaded its data before Bo's invoice was added, so its own list cannot warn
  // it of the clash.
  await(second->store.addInvoice(invoiceFor("Cy")));
  await(second->store.addInvoice(invoiceFor("Di")));  // the same id again, in the same program

  // A fresh program has no lists of its own, so it shows only what was stored.
  auto reader = start();
  await(reader->store.loadCompanyData(company.id()));
  QStringList customers;
  QSet<QString> ids;
  for (const Invoice& invoice : reader->store.allInvoices()) {
    customers << invoice.customerName();
    ids << invoice.id();
    EXPECT_TRUE(invoice.id().startsWith(u"inv")) << invoice.id().toStdString();
  }
  // Sorted because the order in which the invoices load is not part of the test.
  customers.sort();
  EXPECT_EQ(customers, (QStringList{QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di")}));
  // Three different ids mean that two of the invoices were stored under an id other than the one
  // they asked for.
  EXPECT_EQ(ids.size(), 3);
  // Each program holds its records under the ids they were stored with.
  QStringList secondIds;
  for (const Invoice& invoice : second->store.allInvoices())
    secondIds << invoice.id();
  for (const QString& id : secondIds)
    EXPECT_TRUE(ids.contains(id)) << id.toStdString();
  // Cy and Di; Bo's invoice was added by the other program after this one had loaded.
  EXPECT_EQ(secondIds.size(), 2);
}

// Checks both ways to another account's data: the list loaded at the start must be empty, and a
// direct request by id must be refused.
TEST_F(StoreOnEmbeddedEngine, AnotherAccountSeesNoneOfIt) {
  auto program = start();
  await(program->backend->signIn().createUserWithEmailAndPassword(QStringLiteral("ann@example.com"),
                                                                  QStringLiteral("secret1")));
  await(program->store.loadCloudData(QStringLiteral("ann@example.com")));
  const Company company =
      await(program->store.createCompany(QStringLiteral("Acme"), QStringLiteral("ann@example.com")));
  // Bo becomes the signed-in account in the file, and the program started below runs as Bo.
  await(program->backend->signIn().signOut());
  await(program->backend->signIn().createUserWithEmailAndPassword(QStringLiteral("bo@example.com"),
                                                                  QStringLiteral("secret2")));

  // A new program holds nothing of Ann's in memory, so only the stored data and its rules are
  // tested here.
  auto other = start();
  await(other->store.loadCloudData(QStringLiteral("bo@example.com")));
  EXPECT_TRUE(other->store.allCompanies().isEmpty());
  // Asking for Ann's company by id is refused by the engine's rules.
  try {
    await(other->store.loadCompanyData(company.id(), false));
    // Reached only when the load did not throw; without it a successful read would pass unnoticed.
    ADD_FAILURE() << "another account read Ann's company";
  } catch (const backend::BackendError& e) {
    EXPECT_TRUE(e.text().contains(u"permission-denied")) << e.text().toStdString();
  }
}

// The same store serves both accounts without a restart, so anything it still held of Ann's in
// memory would show up here.
TEST_F(StoreOnEmbeddedEngine, ASecondAccountInTheSameRunKeepsNothingOfTheFirst) {
  auto program = start();
  MockDbService& store = program->store;
  backend::SignInService& signIn = program->backend->signIn();
  await(signIn.createUserWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
  await(store.loadCloudData(QStringLiteral("ann@example.com")));
  const Company company = await(store.createCompany(QStringLiteral("Acme"), QStringLiteral("ann@example.com")));
  await(store.addStaff(Staff({.id = QStringLiteral("s1"),
                              .companyId = company.id(),
                              .name = QStringLiteral("Ann"),
                              .role = QStringLiteral("owner"),
                              .pin = QStringLiteral("1234")})));
  await(store.clearSession());
  await(signIn.signOut());

  await(signIn.createUserWithEmailAndPassword(QStringLiteral("bo@example.com"), QStringLiteral("secret2")));
  // Drops the lines from Ann's part, so the check at the end sees only those of Bo's load.
  program->log.clear();
  await(store.loadCloudData(QStringLiteral("bo@example.com")));
  EXPECT_TRUE(store.allCompanies().isEmpty());
  EXPECT_TRUE(store.allStaff().isEmpty());
  // Even asking by Ann's address must find nothing once Bo is in.
  EXPECT_TRUE(store.getCompaniesForUser(QStringLiteral("ann@example.com")).isEmpty());
  // A load that only logs a problem would still leave empty lists and pass the checks above, so
  // the log is searched as well.
  for (const QString& line : program->log.lines())
    EXPECT_FALSE(line.contains(u"Error")) << line.toStdString();
}

// A large guest workspace is read and written off the window's thread: the
// event loop keeps turning while it loads and while a change is saved.
TEST_F(StoreOnEmbeddedEngine, ALargeGuestWorkspaceLoadsAndSavesWithoutHoldingTheEventLoop) {
  auto program = start();
  {
    // The guest's backup is put together by hand and stored directly, which avoids 10,000 separate
    // changes through the store. Each invoice's JSON is built with the writer's own allocator.
    json::CompactArrayWriter invoices;
    for (int i = 0; i < 10'000; ++i) {
      const Invoice invoice(Invoice::Fields{
          .id = QStringLiteral("inv%1").arg(i),
          .companyId = QStringLiteral("c1"),
          .customerName = QStringLiteral("Customer %1").arg(i % 50),
          .amount = 120.5,
          .date = QStringLiteral("2025-03-05T14:20:00.000"),
          .items = {InvoiceItem({.name = QStringLiteral("Widget"), .qty = 3, .rate = 19.99, .taxRate = 7.5})}});
      invoices.add(invoice.toJson(invoices.allocator()));
    }
    // finish() supplies the whole invoice array, brackets included, so it goes in directly after
    // the key; the other lists are there but empty.
    const std::string text = R"({"companies":[],"staff":[],"invoices":)" + invoices.finish() +
                             R"(,"clients":[],"catalogItems":[],"accounts":[],"journalEntries":[]})";
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    auto seed = program->backend->preferences().setBytes(prefs_keys::kGuestBackup, std::move(bytes));
    await(std::move(seed));
  }
  MockDbService& store = program->store;
  const QString guest = kGuestEmail.toString();

  // Each measured task gets its own checker, so turns made during the load cannot count for the
  // save.
  EventLoopChecker loading;
  await(loading.watch(store.loadCloudData(guest)));
  ASSERT_EQ(store.allInvoices().size(), 10'000);
  // A load done entirely on this thread would finish without the loop turning once, and the count
  // would stay at zero.
  EXPECT_GT(loading.turns(), 0) << "the load held the event loop for " << loading.longestGapMs() << " ms";

  // The first change encodes every list again, on a worker. (Later changes
  // encode only what changed, and a quick write may be over before it is
  // awaited, so the loop need not turn for them.)
  EventLoopChecker saving;
  const Client first(Client::Fields{.id = QStringLiteral("client0"), .companyId = QStringLiteral("c1")});
  await(saving.watch(store.addClient(first)));
  EXPECT_GT(saving.turns(), 0) << "the save held the event loop for " << saving.longestGapMs() << " ms";
  const Client second(Client::Fields{.id = QStringLiteral("client1"), .companyId = QStringLiteral("c1")});
  await(store.addClient(second));
  // Read from the preferences and not from the store, whose lists would hold the client even if
  // the write had never happened.
  auto reread = program->backend->preferences().bytes(prefs_keys::kGuestBackup);
  const std::optional<QByteArray> stored = await(std::move(reread));
  ASSERT_TRUE(stored.has_value());
  // The quotes make this match the whole id and not just the start of a longer one.
  EXPECT_TRUE(stored->contains("\"client1\""));
}

}  // namespace
}  // namespace venquil::test
