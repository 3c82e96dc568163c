// The store of the Firebase build end to end on both real emulators: accounts
// in the Authentication emulator, records in the Cloud Firestore emulator
// under the project's rules (tests/firebase/with_emulators.sh starts both).
// Everything goes through the store's own calls, as the screens make them,
// and what one run of the program wrote is read back by another.
#include "backend/backend_error.h"
#include "backend/firebase/firebase_sign_in.h"
#include "backend/firebase/firestore_database.h"
#include "core/ids.h"
#include "core/log.h"
#include "services/backup_service.h"
#include "services/file_dialogs.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/fake_services.h"
#include "support/print.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <algorithm>

namespace venquil::test {
namespace {

using backend::firebase::AuthOptions;
using backend::firebase::FirebaseSignInService;
using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;

const QString kPassword = u"secret12"_qs;

QString uniqueEmail(const QString& who) {
  static int made = 0;
  return u"%1-%2-%3@example.com"_qs.arg(who).arg(QCoreApplication::applicationPid()).arg(++made);
}

class EmulatorOwner : public backend::firebase::IdTokenSource {
 public:
  QCoro::Task<QString> idToken(bool) override { co_return u"owner"_qs; }
};

// Answers the save dialog with a path chosen by the test.
class AnsweringDialogs : public FileDialogs {
 public:
  QString answer;
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override {
    const QString chosen = answer;
    co_return chosen;
  }
};

// One start of the program, wired as the Firebase build wires it: the
// Firestore client takes its tokens from the sign-in. The session secrets
// and the preferences are this machine's and outlive it.
struct ProgramRun {
  ProgramRun(QNetworkAccessManager& network, backend::SecretStore& secrets, MemoryPreferences& preferences,
             const QString& projectId)
      : signIn(network, secrets,
               AuthOptions::emulator(qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST"), u"test-key"_qs)),
        db(network, signIn,
           FirestoreOptions{.projectId = projectId,
                            .origin = QUrl(u"http://"_qs + qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"))}),
        cloud(db),
        store(signIn, cloud, preferences) {}

  // What the sign-up and sign-in screens do once the account answers.
  void signUp(const QString& email) {
    await(signIn.createUserWithEmailAndPassword(email, kPassword));
    await(store.loadCloudData(email));
  }
  void signInAs(const QString& email) {
    await(signIn.signInWithEmailAndPassword(email, kPassword));
    await(store.loadCloudData(email));
  }
  // The company selection, then the PIN of one member.
  void logIn(const Company& company, const QString& staffId, const QString& pin) {
    store.setCurrentCompany(company);
    await(store.loadCompanyData(company.id()));
    ASSERT_EQ(await(store.verifyStaffPin(staffId, pin)), PinLogin::loggedIn);
  }

  FirebaseSignInService signIn;
  FirestoreDocumentDatabase db;
  FirestoreService cloud;
  MockDbService store;
};

template <typename T>
QList<T> byId(QList<T> records) {
  std::sort(records.begin(), records.end(), [](const T& a, const T& b) { return a.id() < b.id(); });
  return records;
}

// Every list of the store, in id order, for comparing two runs.
struct Snapshot {
  explicit Snapshot(const MockDbService& s)
      : companies(byId(s.allCompanies())),
        staff(byId(s.allStaff())),
        invoices(byId(s.allInvoices())),
        clients(byId(s.allClients())),
        items(byId(s.allCatalogItems())),
        accounts(byId(s.allAccounts())),
        entries(byId(s.allJournalEntries())),
        payments(byId(s.allPayments())) {}
  bool operator==(const Snapshot&) const = default;

  QList<Company> companies;
  QList<Staff> staff;
  QList<Invoice> invoices;
  QList<Client> clients;
  QList<CatalogItem> items;
  QList<Account> accounts;
  QList<JournalEntry> entries;
  QList<Payment> payments;
};

class StoreOnRealEmulators : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    ASSERT_FALSE(qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").isEmpty())
        << "run through tests/firebase/with_emulators.sh";
    ASSERT_FALSE(qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").isEmpty())
        << "run through tests/firebase/with_emulators.sh";
    static int projects = 0;
    projectId = u"demo-journey-%1-%2"_qs.arg(QCoreApplication::applicationPid()).arg(++projects);
  }

  std::unique_ptr<ProgramRun> start(backend::SecretStore& secrets, MemoryPreferences& preferences) {
    return std::make_unique<ProgramRun>(network, secrets, preferences, projectId);
  }

  // Sign-up, a company with its owner as the company dialog makes them, the
  // owner logged in with the PIN, then one record of every kind.
  Company fillAccount(ProgramRun& run, const QString& email) {
    run.signUp(email);
    const Company company = await(run.store.createCompany(u"Harbour Supplies"_qs, email));
    owner = await(run.store.addStaff(Staff({.id = ids::make(ids::kFirstStaffPrefix),
                                            .companyId = company.id(),
                                            .name = u"Corin Halvey"_qs,
                                            .role = u"owner"_qs,
                                            .pin = u"2468"_qs,
                                            .ownerUid = company.ownerUid()})));
    await(run.store.loadCloudData(email));
    run.logIn(company, owner.id(), u"2468"_qs);
    const QString c = company.id();
    clerk = await(run.store.addStaff(Staff(
        {.id = u"staff-clerk"_qs, .companyId = c, .name = u"Ada Brook"_qs, .role = u"staff"_qs, .pin = u"1357"_qs})));
    EXPECT_EQ(await(run.store.addClient(Client(
                  {.id = u"client1"_qs, .companyId = c, .businessName = u"Bo Ltd"_qs, .email = u"bo@example.com"_qs}))),
              std::nullopt);
    await(run.store.addCatalogItem(
        CatalogItem({.id = u"item1"_qs, .companyId = c, .name = u"Rope, 10 m"_qs, .unitPrice = 12.5})));
    await(run.store.addInvoice(
        Invoice({.id = u"inv1"_qs,
                 .companyId = c,
                 .customerName = u"Bo Ltd"_qs,
                 .amount = 46.25,
                 .date = u"2025-03-05T10:00:00.000"_qs,
                 .items = {InvoiceItem({.name = u"Rope, 10 m"_qs, .qty = 3, .rate = 12.5}),
                           InvoiceItem({.name = u"Splicing \u00e9\u263a"_qs, .qty = 0.5, .rate = 17.5})}})));
    await(run.store.addAccount(Account({.id = u"a1"_qs, .code = u"1000"_qs, .name = u"Cash"_qs, .companyId = c})));
    await(run.store.addAccount(Account({.id = u"a2"_qs, .code = u"4000"_qs, .name = u"Sales"_qs, .companyId = c})));
    EXPECT_EQ(await(run.store.addJournalEntry(
                  JournalEntry({.id = u"j1"_qs,
                                .companyId = c,
                                .date = DateTime::local(2025, 3, 5, 10),
                                .description = u"Cash sale"_qs,
                                .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 4625}),
                                          JournalLine({.accountId = u"a2"_qs, .creditCents = 4625})}}))),
              std::nullopt);
    EXPECT_EQ(await(run.store.recordPayment(Payment({.id = u"pay1"_qs,
                                                     .companyId = c,
                                                     .invoiceId = u"inv1"_qs,
                                                     .date = u"2025-03-06T10:00:00.000"_qs,
                                                     .amount = 20.25}))),
              std::nullopt);
    return company;
  }

  // The emulator's own identity, past the rules: what the cloud holds.
  FirestoreDocumentDatabase& admin() {
    if (!admin_) {
      admin_ = std::make_unique<FirestoreDocumentDatabase>(
          network, emulatorOwner,
          FirestoreOptions{.projectId = projectId,
                           .origin = QUrl(u"http://"_qs + qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"))});
    }
    return *admin_;
  }

  QString projectId;
  QNetworkAccessManager network;
  EmulatorOwner emulatorOwner;
  std::unique_ptr<FirestoreDocumentDatabase> admin_;
  Staff owner, clerk;
};

// What one run wrote, a later run signed in afresh reads back equal, and a
// run that finds the kept session comes back with the member logged in.
TEST_F(StoreOnRealEmulators, EverythingWrittenReadsBackEqualAfterSigningOutAndInAgain) {
  const LogCapture quiet;
  backend::MemorySecretStore secrets;
  MemoryPreferences preferences;
  const QString email = uniqueEmail(u"ann"_qs);
  std::optional<Snapshot> written;
  Company company;
  {
    std::unique_ptr<ProgramRun> run = start(secrets, preferences);
    company = fillAccount(*run, email);
    written.emplace(run->store);
    ASSERT_EQ(written->companies.size(), 1);
    ASSERT_EQ(written->staff.size(), 2);
    ASSERT_EQ(written->invoices.size(), 1);
    ASSERT_EQ(written->payments.size(), 1);
    EXPECT_EQ(written->companies[0].ownerUid(), run->signIn.currentUser()->uid());
    await(run->store.clearSession());
    await(run->signIn.signOut());
  }
  {
    backend::MemorySecretStore elsewhere;
    MemoryPreferences fresh;
    std::unique_ptr<ProgramRun> run = start(elsewhere, fresh);
    EXPECT_FALSE(run->signIn.currentUser().has_value());
    run->signInAs(email);
    ASSERT_EQ(run->store.allCompanies().size(), 1);
    run->logIn(run->store.allCompanies()[0], owner.id(), u"2468"_qs);
    EXPECT_EQ(Snapshot(run->store), *written);
    // The clerk goes; the owner stays logged in.
    EXPECT_EQ(await(run->store.deleteStaff(clerk.id())), std::nullopt);
    EXPECT_EQ(await(run->cloud.getStaffForCompany(company.id())), QList<Staff>{owner});
  }
  {
    // The first machine again: signed out, so nobody until the password
    // is given; the PIN login keeps the session.
    std::unique_ptr<ProgramRun> run = start(secrets, preferences);
    await(run->signIn.restore());
    EXPECT_FALSE(run->signIn.currentUser().has_value());
    run->signInAs(email);
    run->logIn(company, owner.id(), u"2468"_qs);
  }
  {
    // A restart: signed in from the kept session and back in the company as
    // the owner, its records loaded.
    std::unique_ptr<ProgramRun> run = start(secrets, preferences);
    await(run->signIn.restore());
    ASSERT_TRUE(run->signIn.currentUser().has_value());
    EXPECT_EQ(run->signIn.currentUser()->email(), email);
    ASSERT_TRUE(await(run->store.restoreSession(email)));
    EXPECT_EQ(run->store.currentStaff(), owner);
    EXPECT_EQ(run->store.currentCompany(), company);
    Snapshot now(run->store);
    EXPECT_EQ(now.invoices, written->invoices);
    EXPECT_EQ(now.entries, written->entries);
    EXPECT_EQ(now.payments, written->payments);
  }
}

// A backup written to a file is restored into another account (batches
// through the rules), and a company deleted leaves nothing of it readable,
// not even to its owner; the restored copy in the other account stays.
TEST_F(StoreOnRealEmulators, ABackupFileRestoresIntoAnotherAccountAndADeletedCompanyLeavesNothing) {
  const LogCapture quiet;
  backend::MemorySecretStore secrets;
  MemoryPreferences preferences;
  QTemporaryDir dir;
  AnsweringDialogs dialogs;
  dialogs.answer = dir.filePath(u"backup.json"_qs);
  const QString first = uniqueEmail(u"ann"_qs);
  const QString second = uniqueEmail(u"bo"_qs);

  std::unique_ptr<ProgramRun> ann = start(secrets, preferences);
  const Company company = fillAccount(*ann, first);
  const Snapshot before(ann->store);
  FileSaver saver(dialogs);
  BackupService backups(ann->store, saver);
  ASSERT_TRUE(await(backups.downloadBackup()));
  const QByteArray file = await(backup::readFile(dialogs.answer));

  // While the first account holds the company, the other cannot restore
  // over it: refused as a whole, with the first account's data untouched.
  backend::MemorySecretStore secrets2;
  MemoryPreferences preferences2;
  std::unique_ptr<ProgramRun> bo = start(secrets2, preferences2);
  bo->signUp(second);
  const Refusal held = await(bo->store.restoreFromBackup(file));
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(held->startsWith(u"Restore error: "_qs)) << held->toStdString();
  EXPECT_EQ(await(ann->cloud.getInvoicesForCompany(company.id())), before.invoices);
  EXPECT_EQ(await(ann->cloud.getCompaniesForUser(first, ann->signIn.currentUser()->uid())), before.companies);

  // Deleted by its owner (the owner's PIN): nothing of it is left to read.
  EXPECT_EQ(await(ann->store.deleteCompany(company.id(), u"2468"_qs)), std::nullopt);
  EXPECT_TRUE(ann->store.allCompanies().isEmpty());
  EXPECT_TRUE(await(ann->cloud.getCompaniesForUser(first, ann->signIn.currentUser()->uid())).isEmpty());
  // Looked for past the rules, in every collection: gone. To its owner, a
  // record of it is now as another's (the rules read its company).
  const QString c = company.id();
  EXPECT_TRUE(await(admin().get(u"companies"_qs, c)).isEmpty());
  forEachRecordKind([&]<typename T>() {
    if constexpr (!std::is_same_v<T, Company>) {
      const QString collection = collections::of<T>();
      EXPECT_TRUE(await(admin().query(collection, backend::FieldFilter::equals(u"companyId"_qs, c))).isEmpty())
          << collection.toStdString();
    }
  });
  EXPECT_TRUE(isPermissionDenied(refusal([&] { await(ann->db.get(u"invoices"_qs, u"inv1"_qs)); })));
  await(ann->store.loadCloudData(first));
  EXPECT_TRUE(ann->store.allCompanies().isEmpty());

  // Now the file restores whole into the other account, which owns the
  // company from then on; a fresh start of it reads everything back.
  ASSERT_EQ(await(bo->store.restoreFromBackup(file)), std::nullopt);
  const QString boUid = bo->signIn.currentUser()->uid();
  std::unique_ptr<ProgramRun> again = start(secrets2, preferences2);
  await(again->signIn.restore());
  ASSERT_TRUE(again->signIn.currentUser().has_value());
  await(again->store.loadCloudData(second));
  ASSERT_EQ(again->store.allCompanies().size(), 1);
  const Company restored = again->store.allCompanies()[0];
  EXPECT_EQ(restored.ownerUid(), boUid);
  EXPECT_EQ(restored.ownerEmail(), second);
  EXPECT_EQ(restored.name(), company.name());
  again->logIn(restored, owner.id(), u"2468"_qs);
  const Snapshot after(again->store);
  EXPECT_EQ(after.invoices, before.invoices);
  EXPECT_EQ(after.clients, before.clients);
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.accounts, before.accounts);
  EXPECT_EQ(after.entries, before.entries);
  EXPECT_EQ(after.payments, before.payments);
  ASSERT_EQ(after.staff.size(), before.staff.size());
  for (qsizetype i = 0; i < after.staff.size(); ++i)
    EXPECT_EQ(after.staff[i].name(), before.staff[i].name());
  // The first account sees none of it.
  await(ann->store.loadCloudData(first));
  EXPECT_TRUE(ann->store.allCompanies().isEmpty());
}

// Another account, through the app's own calls, neither reads nor changes
// the first account's records; each attempt is refused and writes nothing.
TEST_F(StoreOnRealEmulators, AnotherAccountCannotReadOrAlterTheRecords) {
  const LogCapture quiet;
  backend::MemorySecretStore secrets, secrets2;
  MemoryPreferences preferences, preferences2;
  const QString first = uniqueEmail(u"ann"_qs);
  std::unique_ptr<ProgramRun> ann = start(secrets, preferences);
  const Company company = fillAccount(*ann, first);
  const Snapshot before(ann->store);
  const QString c = company.id();

  std::unique_ptr<ProgramRun> bo = start(secrets2, preferences2);
  const QString second = uniqueEmail(u"bo"_qs);
  bo->signUp(second);
  EXPECT_TRUE(bo->store.allCompanies().isEmpty());
  EXPECT_TRUE(bo->store.allStaff().isEmpty());
  // Asked for by the address it names as owner: still nothing.
  await(bo->store.loadCloudData(first));
  EXPECT_TRUE(bo->store.allCompanies().isEmpty());
  await(bo->signIn.signOut());
  bo->signInAs(second);

  const struct {
    const char* name;
    std::function<void()> attempt;
  } attempts[] = {
      {"opening the company", [&] { await(bo->store.loadCompanyData(c)); }},
      {"reading the company", [&] { await(bo->db.get(u"companies"_qs, c)); }},
      {"reading an invoice", [&] { await(bo->db.get(u"invoices"_qs, u"inv1"_qs)); }},
      {"listing the staff", [&] { await(bo->cloud.getStaffForCompanies({c})); }},
      {"an invoice into the company",
       [&] { await(bo->store.addInvoice(Invoice({.id = u"inv-bo"_qs, .companyId = c, .customerName = u"Bo"_qs}))); }},
      {"changing a client", [&] { await(bo->cloud.saveClient(Client({.id = u"client1"_qs, .companyId = c}))); }},
      {"a staff member with a PIN of its own",
       [&] {
         await(bo->store.addStaff(
             Staff({.id = u"staff-bo"_qs, .companyId = c, .name = u"Bo"_qs, .role = u"owner"_qs, .pin = u"1111"_qs})));
       }},
      {"deleting the company", [&] { await(bo->cloud.deleteCompany(c)); }},
      {"deleting a journal entry", [&] { await(bo->cloud.remove<JournalEntry>(u"j1"_qs)); }},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.name);
    const backend::BackendError e = refusal(a.attempt);
    EXPECT_TRUE(isPermissionDenied(e)) << e.text().toStdString();
  }
  // Through the store's checks, the other account's PIN opens nothing.
  EXPECT_EQ(await(bo->store.deleteCompany(c, u"2468"_qs)), u"Invalid Owner PIN. Authorization failed."_qs);

  // All as it was, read by its owner from the cloud.
  std::unique_ptr<ProgramRun> later = start(secrets, preferences);
  await(later->signIn.restore());
  ASSERT_TRUE(await(later->store.restoreSession(first)));
  EXPECT_EQ(Snapshot(later->store), before);
}

}  // namespace
}  // namespace venquil::test
