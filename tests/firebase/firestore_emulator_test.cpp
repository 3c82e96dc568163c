// The cloud database against the real Cloud Firestore emulator, whose rules
// engine enforces the project's firestore.rules and whose query planner is
// the real one. tests/firebase/with_emulators.sh starts it once for the run
// and names it in FIRESTORE_EMULATOR_HOST; every test works in a project of
// its own there, so that nothing one writes meets another.
#include "backend/backend_error.h"
#include "backend/firebase/firestore_database.h"
#include "core/log.h"
#include "services/backup_document.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "services/pin_checks.h"
#include "support/async.h"
#include "support/embedded_fixture.h"
#include "support/fake_firestore.h"
#include "support/fake_services.h"
#include "support/print.h"
#include "support/scripted_sign_in.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QUrl>

namespace venquil::test {
namespace {

using backend::BackendError;
using backend::firebase::FirestoreDocumentDatabase;
using backend::firebase::FirestoreOptions;

// The emulator's own identity, which passes every rule: it sets up what
// another account holds and looks at what a request left behind.
class EmulatorOwner : public backend::firebase::IdTokenSource {
 public:
  QCoro::Task<QString> idToken(bool) override { co_return QStringLiteral("owner"); }
};

QString freshProject() {
  static int made = 0;
  return u"demo-%1-%2"_qs.arg(QCoreApplication::applicationPid()).arg(++made);
}

Company company(const QString& id, const QString& uid) {
  return Company({.id = id, .name = u"Acme "_qs + id, .ownerEmail = u"ann@example.com"_qs, .ownerUid = uid});
}

// A record of each kind, under the given company; `variant` changes a field
// so that a write over it is an update.
template <typename T>
T sample(const QString& id, const QString& companyId, int variant = 0) {
  const QString name = u"Name %1"_qs.arg(variant);
  if constexpr (std::is_same_v<T, Company>) {
    Company::Fields f = company(id, companyId).fields();
    f.name = name;
    return Company(f);
  } else if constexpr (std::is_same_v<T, Staff>) {
    return Staff({.id = id, .companyId = companyId, .name = name, .role = u"admin"_qs});
  } else if constexpr (std::is_same_v<T, Invoice>) {
    return Invoice({.id = id,
                    .companyId = companyId,
                    .customerName = name,
                    .amount = 21.5,
                    .date = u"2025-03-05T10:00:00.000"_qs,
                    .items = {InvoiceItem({.name = u"Hour"_qs, .qty = 2.0, .rate = 10.75})}});
  } else if constexpr (std::is_same_v<T, Client>) {
    return Client({.id = id, .companyId = companyId, .businessName = name});
  } else if constexpr (std::is_same_v<T, CatalogItem>) {
    return CatalogItem({.id = id, .companyId = companyId, .name = name, .unitPrice = 12.5});
  } else if constexpr (std::is_same_v<T, Account>) {
    return Account({.id = id, .code = u"1020"_qs, .name = name, .companyId = companyId});
  } else {
    return JournalEntry({.id = id,
                         .companyId = companyId,
                         .date = DateTime::local(2025, 3, 5, 10),
                         .description = name,
                         .lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 12345}),
                                   JournalLine({.accountId = u"a2"_qs, .creditCents = 12345})}});
  }
}

// The app's own query for the records of `companyId` (for companies: those
// of the account `ownerUid`).
template <typename T>
QCoro::Task<QList<T>> listAsTheAppDoes(FirestoreService& service, QString companyId, QString ownerUid) {
  if constexpr (std::is_same_v<T, Company>) {
    return service.getCompaniesForUser(u"ann@example.com"_qs, ownerUid);
  } else if constexpr (std::is_same_v<T, Staff>) {
    return service.getStaffForCompany(companyId);
  } else if constexpr (std::is_same_v<T, Invoice>) {
    return service.getInvoicesForCompany(companyId);
  } else if constexpr (std::is_same_v<T, Client>) {
    return service.getClientsForCompany(companyId);
  } else if constexpr (std::is_same_v<T, CatalogItem>) {
    return service.getCatalogItemsForCompany(companyId);
  } else if constexpr (std::is_same_v<T, Account>) {
    return service.getAccountsForCompany(companyId);
  } else {
    return service.getJournalEntriesForCompany(companyId);
  }
}

// One identity's view of the cloud.
struct Caller {
  Caller(QNetworkAccessManager& network, const FirestoreOptions& options, const QString& uid) {
    tokens.uid = uid;
    tokens.email = uid.isEmpty() ? QString() : uid + u"@example.com"_qs;
    db = std::make_unique<FirestoreDocumentDatabase>(network, tokens, options);
    service = std::make_unique<FirestoreService>(*db);
  }
  FakeIdTokens tokens;
  std::unique_ptr<FirestoreDocumentDatabase> db;
  std::unique_ptr<FirestoreService> service;
};

class RealFirestore : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    const QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    ASSERT_FALSE(host.isEmpty()) << "no Cloud Firestore emulator: run this through tests/firebase/with_emulators.sh";
    origin = QUrl(u"http://"_qs + host);
    newProject();
  }

  // Everything anew, in an empty project.
  void newProject(const std::function<void(FirestoreOptions&)>& adjust = {}) {
    options = FirestoreOptions{.projectId = freshProject(), .origin = origin};
    options.http.timeout = std::chrono::seconds(30);
    if (adjust) adjust(options);
    admin = std::make_unique<FirestoreDocumentDatabase>(network, emulatorOwner, options);
    adminService = std::make_unique<FirestoreService>(*admin);
    ann = std::make_unique<Caller>(network, options, u"u1"_qs);
    bo = std::make_unique<Caller>(network, options, u"u2"_qs);
    nobody = std::make_unique<Caller>(network, options, QString());
  }

  template <typename T>
  bool stored(const T& record) {
    const backend::Documents found = await(admin->get(collections::of<T>(), record.id()));
    if (found.size() != 1) return false;
    return T::fromJson(found.data(0)) == record;
  }

  QUrl origin;
  FirestoreOptions options;
  QNetworkAccessManager network;
  EmulatorOwner emulatorOwner;
  std::unique_ptr<FirestoreDocumentDatabase> admin;
  std::unique_ptr<FirestoreService> adminService;
  std::unique_ptr<Caller> ann, bo, nobody;
};

// The rules read the company of every record a request touches, and one
// request may read at most ten documents so. With more companies than that,
// the staff list is asked for ten companies at a time, and a restore writes
// batches whose records name ten companies at most; both were refused whole
// before (the staff never loaded; a restore left companies without staff).
TEST_F(RealFirestore, MoreThanTenCompaniesLoadTheirStaffAndRestoreWhole) {
  const QString pinHash = await(pins::hashOffThread(u"2468"_qs));
  for (const int n : {11, 23, 30}) {
    SCOPED_TRACE(n);
    newProject();
    WorkspaceLists lists;
    QStringList ids;
    for (int c = 0; c < n; ++c) {
      const QString id = u"c%1"_qs.arg(c, 2, 10, QChar(u'0'));
      ids.append(id);
      lists.of<Company>().append(company(id, u"u1"_qs));
      lists.of<Client>().append(sample<Client>(u"k-"_qs + id, id));
    }
    // Two members each, the companies interleaved as a backup may hold them;
    // their PINs hashed already, as a restore would hash them (slowly).
    Staff::Changes withPin;
    withPin.pin = pinHash;
    for (const QString& member : {u"a"_qs, u"b"_qs}) {
      for (const QString& id : ids)
        lists.of<Staff>().append(sample<Staff>(member + u'-' + id, id).copyWith(withPin));
    }

    ScriptedSignInService signIn;
    signIn.setUser(backend::User(u"u1"_qs, u"ann@example.com"_qs));
    MemoryPreferences preferences;
    MockDbService store{signIn, *ann->service, preferences};
    store.setCurrentUserEmail(u"ann@example.com"_qs);
    const LogCapture quiet;
    const std::string backup = backup::encodeDriveForm(lists, u"2025-03-05T10:00:00.000Z"_qs);
    ASSERT_EQ(await(store.restoreFromBackup(QByteArray::fromStdString(backup))), std::nullopt);

    for (const Staff& s : lists.of<Staff>())
      EXPECT_TRUE(stored(s)) << s.id().toStdString();
    for (const Client& k : lists.of<Client>())
      EXPECT_TRUE(stored(k)) << k.id().toStdString();

    // Signing in again reads the companies and every member of them.
    await(store.loadCloudData(u"ann@example.com"_qs));
    EXPECT_EQ(store.allCompanies().size(), n);
    EXPECT_EQ(store.allStaff().size(), 2 * n);
    EXPECT_EQ(await(ann->service->getStaffForCompanies(ids)).size(), 2 * n);

    // A restored company can be deleted, with its records.
    await(ann->service->deleteCompany(ids.last()));
    EXPECT_TRUE(await(admin->get(u"companies"_qs, ids.last())).isEmpty());
    EXPECT_TRUE(await(admin->get(u"staff"_qs, u"a-"_qs + ids.last())).isEmpty());
  }
}

// What the split avoids, shown on the real rules engine: eleven companies in
// one query are refused, ten are not.
TEST_F(RealFirestore, OneQueryMayNameTenCompaniesAtMost) {
  newProject([](FirestoreOptions& o) { o.maxValuesPerQuery = 30; });
  QStringList ids;
  for (int c = 0; c < 11; ++c) {
    ids.append(u"c%1"_qs.arg(c));
    await(ann->service->saveCompany(company(ids.last(), u"u1"_qs)));
  }
  EXPECT_TRUE(await(ann->service->getStaffForCompanies(ids.mid(0, 10))).isEmpty());
  EXPECT_TRUE(isPermissionDenied(refusal([&] { await(ann->service->getStaffForCompanies(ids)); })));
}

enum class Op { get, list, create, update, remove };
enum class Who { owner, otherAccount, noAccount };

// Every identity, every collection, every operation, each cell asserted: the
// owner may do everything the app does with its data, nobody else anything.
TEST_F(RealFirestore, TheRulesTable) {
  const LogCapture quiet;
  await(adminService->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(adminService->saveCompany(company(u"x1"_qs, u"u2"_qs)));
  const struct {
    Who who;
    const char* name;
    Caller* caller;
  } identities[] = {{Who::owner, "owner", ann.get()},
                    {Who::otherAccount, "another account", bo.get()},
                    {Who::noAccount, "no account", nobody.get()}};
  const struct {
    Op op;
    const char* name;
  } ops[] = {
      {Op::get, "get"}, {Op::list, "list"}, {Op::create, "create"}, {Op::update, "update"}, {Op::remove, "delete"}};

  int cell = 0;
  forEachRecordKind([&]<typename T>() {
    const QString collection = collections::of<T>();
    constexpr bool isCompany = std::is_same_v<T, Company>;
    for (const auto& identity : identities) {
      for (const auto& op : ops) {
        SCOPED_TRACE(collection.toStdString() + " " + op.name + " by " + identity.name);
        const QString id = u"r%1"_qs.arg(++cell);
        // A company's second argument is its owner, a record's its company.
        const QString of = isCompany ? u"u1"_qs : u"c1"_qs;
        const T existing = sample<T>(id, of);
        if (op.op != Op::create) await(adminService->save(existing));
        FirestoreService& service = *identity.caller->service;
        std::optional<BackendError> error;
        try {
          switch (op.op) {
            case Op::get: {
              const backend::Documents found = await(identity.caller->db->get(collection, id));
              EXPECT_EQ(found.size(), 1);
              break;
            }
            case Op::list: {
              const QList<T> found = await(listAsTheAppDoes<T>(service, u"c1"_qs, u"u1"_qs));
              EXPECT_TRUE(found.contains(existing));
              break;
            }
            case Op::create:
            case Op::update:
              await(service.save(sample<T>(id, of, 1)));
              break;
            case Op::remove:
              if constexpr (isCompany) {
                await(service.deleteCompany(id));
              } else {
                await(service.remove<T>(id));
              }
              break;
          }
        } catch (const BackendError& e) {
          error = e;
        }
        const bool allowed = identity.who == Who::owner;
        if (allowed) {
          EXPECT_FALSE(error) << error->text().toStdString();
        } else {
          ASSERT_TRUE(error);
          EXPECT_TRUE(isPermissionDenied(*error)) << error->text().toStdString();
        }
        // What a refused write leaves is what was there.
        if (!allowed && op.op != Op::get && op.op != Op::list) {
          if (op.op == Op::create) {
            EXPECT_TRUE(await(admin->get(collection, id)).isEmpty());
          } else {
            EXPECT_TRUE(stored(existing));
          }
        }
      }
    }
  });
}

// The owner trying to take or give away what the rules keep in place; each
// refused, and nothing of it written.
TEST_F(RealFirestore, TheAttacksAreRefusedAndWriteNothing) {
  const LogCapture quiet;
  await(adminService->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(adminService->saveCompany(company(u"x1"_qs, u"u2"_qs)));
  const Invoice own = sample<Invoice>(u"inv1"_qs, u"c1"_qs);
  const Invoice theirs = sample<Invoice>(u"xinv"_qs, u"x1"_qs);
  await(adminService->saveInvoice(own));
  await(adminService->saveInvoice(theirs));

  json::Document holder;
  backend::WriteBatch mixed;
  mixed.set(u"invoices"_qs, u"inv2"_qs,
            json::toCompact(sample<Invoice>(u"inv2"_qs, u"c1"_qs).toJson(holder.GetAllocator())));
  mixed.set(u"invoices"_qs, u"inv3"_qs,
            json::toCompact(sample<Invoice>(u"inv3"_qs, u"x1"_qs).toJson(holder.GetAllocator())));

  const struct {
    const char* name;
    std::function<void()> attack;
  } attacks[] = {
      {"giving one's company away", [&] { await(ann->service->saveCompany(company(u"c1"_qs, u"u2"_qs))); }},
      {"taking another's company", [&] { await(ann->service->saveCompany(company(u"x1"_qs, u"u1"_qs))); }},
      {"creating a company owned by another", [&] { await(ann->service->saveCompany(company(u"c9"_qs, u"u2"_qs))); }},
      {"moving one's record to another's company",
       [&] { await(ann->service->saveInvoice(sample<Invoice>(u"inv1"_qs, u"x1"_qs))); }},
      {"moving one's record to no company",
       [&] { await(ann->service->saveInvoice(sample<Invoice>(u"inv1"_qs, u"c404"_qs))); }},
      {"a record under another's company",
       [&] { await(ann->service->saveInvoice(sample<Invoice>(u"inv4"_qs, u"x1"_qs))); }},
      {"taking another's record into one's company",
       [&] { await(ann->service->saveInvoice(sample<Invoice>(u"xinv"_qs, u"c1"_qs))); }},
      {"a batch of an allowed and a refused write", [&] { await(ann->db->commitWrites(mixed)); }},
      {"listing by address rather than by account",
       [&] { await(ann->service->getCompaniesForUser(u"ann@example.com"_qs, std::nullopt)); }},
      {"listing another's staff beside one's own",
       [&] {
         await(ann->service->getStaffForCompanies({u"c1"_qs, u"x1"_qs}));
       }},
  };
  for (const auto& a : attacks) {
    SCOPED_TRACE(a.name);
    EXPECT_TRUE(isPermissionDenied(refusal(a.attack)));
  }
  EXPECT_TRUE(stored(company(u"c1"_qs, u"u1"_qs)));
  EXPECT_TRUE(stored(company(u"x1"_qs, u"u2"_qs)));
  EXPECT_TRUE(stored(own));
  EXPECT_TRUE(stored(theirs));
  EXPECT_TRUE(await(admin->get(u"companies"_qs, u"c9"_qs)).isEmpty());
  for (const QString& id : {u"inv2"_qs, u"inv3"_qs, u"inv4"_qs})
    EXPECT_TRUE(await(admin->get(u"invoices"_qs, id)).isEmpty());
}

}  // namespace
}  // namespace venquil::test
