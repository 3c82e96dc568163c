// The cloud database against the real Cloud Firestore emulator, whose rules
// engine enforces the project's firestore.rules and whose query planner is
// the real one. tests/firebase/with_emulators.sh starts it once for the run
// and names it in FIRESTORE_EMULATOR_HOST; every test works in a project of
// its own there, so that nothing one writes meets another.
#include "backend/backend_error.h"
#include "backend/firebase/firestore_database.h"
#include "cloud_move.h"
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
#include <set>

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
  } else if constexpr (std::is_same_v<T, Payment>) {
    return Payment({.id = id,
                    .companyId = companyId,
                    .invoiceId = u"inv1"_qs,
                    .date = u"2025-03-05T10:00:00.000"_qs,
                    .amount = 10.5,
                    .note = name});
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
  } else if constexpr (std::is_same_v<T, Payment>) {
    return service.getPaymentsForCompany(companyId);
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

// Every kind of value comes back from the real server as it went: integers
// as integers (cents are read as integers only), reals as reals even when
// whole, the extremes of each. (Firestore holds no array directly inside
// another; no record has one.)
TEST_F(RealFirestore, EveryValueKindComesBackAsItWent) {
  const json::Document plain =
      json::parse(R"({"companyId":"c1","n":null,"t":true,"min":-9223372036854775808,"max":9223372036854775807,)"
                  R"("whole":12.0,"real":-0.5,"text":"a\"b \u00e9\u263a","empty":[],"list":[1,{"k":null},{"in":[]}],)"
                  R"("map":{},"nested":{"a":{"b":[2.5]}}})");
  await(admin->set(u"invoices"_qs, u"v1"_qs, plain));
  const backend::Documents back = await(admin->get(u"invoices"_qs, u"v1"_qs));
  ASSERT_EQ(back.size(), 1);
  // The server keeps fields in name order: compared as values.
  EXPECT_TRUE(back.data(0) == plain) << json::toCompact(back.data(0));
  EXPECT_TRUE(back.data(0)["whole"].IsDouble());
  EXPECT_TRUE(back.data(0)["min"].IsInt64());
  EXPECT_TRUE(back.data(0)["list"][0].IsInt64());
}

// Each operation of the service, as the owner, on the real server.
TEST_F(RealFirestore, EveryOperationOfTheServiceRoundTrips) {
  Company::Fields withLogo = company(u"c1"_qs, u"u1"_qs).fields();
  withLogo.logoPath = u"base64:AAAA"_qs;
  await(ann->service->saveCompany(Company(withLogo)));
  // Saved again without a logo: replaced as a whole, so the logo is gone.
  await(ann->service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  const backend::Documents raw = await(admin->get(u"companies"_qs, u"c1"_qs));
  ASSERT_EQ(raw.size(), 1);
  EXPECT_TRUE(raw.data(0)["logoPath"].IsNull());

  forEachRecordKind([&]<typename T>() {
    if constexpr (!std::is_same_v<T, Company>) await(ann->service->save(sample<T>(u"r1"_qs, u"c1"_qs)));
  });
  forEachRecordKind([&]<typename T>() {
    SCOPED_TRACE(collections::of<T>().toStdString());
    T expected = sample<T>(u"r1"_qs, u"c1"_qs);
    if constexpr (std::is_same_v<T, Company>) expected = company(u"c1"_qs, u"u1"_qs);
    EXPECT_EQ(await(listAsTheAppDoes<T>(*ann->service, u"c1"_qs, u"u1"_qs)), QList<T>{expected});
  });
  EXPECT_EQ(await(ann->service->getStaffForCompanies({u"c1"_qs})), QList<Staff>{sample<Staff>(u"r1"_qs, u"c1"_qs)});
  const backend::Documents entry = await(ann->db->get(u"journalEntries"_qs, u"r1"_qs));
  ASSERT_EQ(entry.size(), 1);
  EXPECT_TRUE(entry.data(0)["lines"][0]["debitCents"].IsInt64());
  const backend::Documents invoice = await(ann->db->get(u"invoices"_qs, u"r1"_qs));
  ASSERT_EQ(invoice.size(), 1);
  EXPECT_TRUE(invoice.data(0)["amount"].IsDouble());

  forEachRecordKind([&]<typename T>() {
    if constexpr (!std::is_same_v<T, Company>) {
      await(ann->service->remove<T>(u"r1"_qs));
      await(ann->service->remove<T>(u"r1"_qs));  // not there: no error
      EXPECT_TRUE(await(admin->get(collections::of<T>(), u"r1"_qs)).isEmpty());
    }
  });
  await(ann->service->deleteCompany(u"c1"_qs));
  EXPECT_TRUE(await(admin->get(u"companies"_qs, u"c1"_qs)).isEmpty());
}

// Results larger than a page, and is-one-of queries in several parts, come
// whole and in id order from the real query planner, none missed or twice.
TEST_F(RealFirestore, LargeResultsComeInPagesAndManyIdsInIdOrder) {
  newProject([](FirestoreOptions& o) { o.pageSize = 300; });
  await(ann->service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  json::Document holder;
  backend::WriteBatch invoices;
  for (int i = 0; i < 1200; ++i) {
    const QString id = u"inv%1"_qs.arg(i, 5, 10, QChar(u'0'));
    Invoice::Fields f = sample<Invoice>(id, u"c1"_qs).fields();
    f.amount = i;
    invoices.set(u"invoices"_qs, id, json::toCompact(Invoice(f).toJson(holder.GetAllocator())));
  }
  invoices.set(u"invoices"_qs, u"other"_qs,
               json::toCompact(sample<Invoice>(u"other"_qs, u"c2"_qs).toJson(holder.GetAllocator())));
  await(admin->commitWrites(invoices));
  const QList<Invoice> all = await(ann->service->getInvoicesForCompany(u"c1"_qs));
  ASSERT_EQ(all.size(), 1200);
  for (int i = 0; i < 1200; ++i)
    ASSERT_EQ(all[i].amount(), i);

  QStringList ids;
  for (int i = 0; i < 25; ++i) {
    const QString id = u"c%1"_qs.arg(i + 100);
    ids.prepend(id);  // asked for in reverse
    await(ann->service->saveCompany(company(id, u"u1"_qs)));
    await(ann->service->saveStaff(sample<Staff>(u"s"_qs + id, id)));
  }
  ids.append(ids.first());  // twice in the list, once in the answer
  const QList<Staff> staff = await(ann->service->getStaffForCompanies(ids));
  ASSERT_EQ(staff.size(), 25);
  for (qsizetype i = 1; i < staff.size(); ++i)
    EXPECT_LT(staff[i - 1].id(), staff[i].id());
}

// Invoices that carry a large picture make pages of megabytes: a page over
// the answer cap is asked for again a document at a time, then grows as far
// as the documents' size allows, and nothing is missed.
TEST_F(RealFirestore, LargeDocumentsShrinkThePageAndAllAreRead) {
  newProject([](FirestoreOptions& o) {
    o.pageSize = 100;
    o.maxDocumentAnswerBytes = 256 * 1024;
    o.maxAnswerBytes = 1024 * 1024;
    o.pageTargetBytes = 256 * 1024;
  });
  await(ann->service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  QList<Invoice> invoices;
  for (int i = 0; i < 30; ++i) {
    Invoice::Fields f = sample<Invoice>(u"inv%1"_qs.arg(i, 5, 10, QChar(u'0')), u"c1"_qs).fields();
    f.amount = i;
    f.description = QString(60 * 1024, u'x');
    invoices.append(Invoice(f));
  }
  await(ann->service->saveBatch(invoices, 0, invoices.size()));
  const QList<Invoice> all = await(ann->service->getInvoicesForCompany(u"c1"_qs));
  EXPECT_EQ(all, invoices);
}

// Writes and deletions larger than one request go in commits the real
// server accepts (it refuses a request over 10 MiB), the companies first
// when writing and last when deleting.
TEST_F(RealFirestore, BatchesOverTenMiBGoInCommitsTheServerAccepts) {
  json::Document holder;
  backend::WriteBatch batch;
  QList<Invoice> written;
  for (int i = 0; i < 12; ++i) {
    Invoice::Fields f = sample<Invoice>(u"inv%1"_qs.arg(i, 2, 10, QChar(u'0')), u"c1"_qs).fields();
    f.description = QString(900 * 1000, QChar(u'a' + i));
    written.append(Invoice(f));
    batch.set(u"invoices"_qs, written.last().id(), json::toCompact(written.last().toJson(holder.GetAllocator())));
  }
  // Named last, written first: the records find their company.
  batch.set(u"companies"_qs, u"c1"_qs, json::toCompact(company(u"c1"_qs, u"u1"_qs).toJson(holder.GetAllocator())));
  await(ann->db->commitWrites(batch));
  EXPECT_EQ(await(ann->service->getInvoicesForCompany(u"c1"_qs)), written);

  await(ann->service->deleteCompany(u"c1"_qs));
  EXPECT_TRUE(await(admin->get(u"companies"_qs, u"c1"_qs)).isEmpty());
  for (const Invoice& i : written)
    EXPECT_TRUE(await(admin->get(u"invoices"_qs, i.id())).isEmpty()) << i.id().toStdString();
}

// A request over the emulator's size limit (4 MiB) is answered with
// RESOURCE_EXHAUSTED, the status of a spent quota, and a message naming the
// size: taken for what it is, it fails at once with a clear error. (A retry
// would wait an hour here, past the test's bound.)
TEST_F(RealFirestore, ARequestOverTheSizeLimitFailsAtOnceAsTooLarge) {
  newProject([](FirestoreOptions& o) {
    o.http.retry.firstDelay = std::chrono::hours(1);
    o.http.retry.maxDelay = std::chrono::hours(1);
  });
  await(ann->service->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  // Each value under the 1 MiB a value may hold, together over 4 MiB.
  Invoice::Fields f = sample<Invoice>(u"inv1"_qs, u"c1"_qs).fields();
  for (int i = 0; i < 5; ++i)
    f.items.append(InvoiceItem({.name = u"Page"_qs, .description = QString(900 * 1000, QChar(u'a' + i)), .qty = 1}));
  const Invoice large(f);
  const struct {
    const char* name;
    std::function<void()> write;
  } writes[] = {
      {"a save", [&] { await(ann->service->saveInvoice(large)); }},
      {"a batch", [&] { await(ann->service->saveBatch(QList<Invoice>{large}, 0, 1)); }},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    const BackendError e = refusal(w.write);
    EXPECT_EQ(e.code(), backend::codes::kInvalidArgument) << e.text().toStdString();
    EXPECT_TRUE(e.text().startsWith(u"The cloud database refused the request as too large (gRPC message exceeds"_qs))
        << e.text().toStdString();
  }
  EXPECT_TRUE(await(admin->get(u"invoices"_qs, u"inv1"_qs)).isEmpty());
}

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

// The activity trail's cells: lines are read and created by the owner
// only, updated by nobody, and deleted only with their company.
TEST_F(RealFirestore, TheActivityRulesTable) {
  const LogCapture quiet;
  await(adminService->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  const QString activity = kActivityCollection.toString();
  int made = 0;
  const auto aLine = [&] {
    return ActivityLine({.id = u"act%1"_qs.arg(++made),
                         .companyId = u"c1"_qs,
                         .when = u"2026-12-18T07:00:00.000Z"_qs,
                         .staffId = u"s1"_qs,
                         .staffName = u"Ann"_qs,
                         .action = activity_actions::kDeleted,
                         .kind = u"invoices"_qs,
                         .recordId = u"inv1"_qs,
                         .summary = u"Invoice inv1 for Bo, $10.00, deleted"_qs});
  };
  const struct {
    const char* name;
    Caller* caller;
    bool owner;
  } identities[] = {
      {"owner", ann.get(), true}, {"another account", bo.get(), false}, {"no account", nobody.get(), false}};
  enum class Cell { get, list, create, update, remove };
  const struct {
    Cell cell;
    const char* name;
    bool ownerMay;
  } cells[] = {{Cell::get, "get", true},
               {Cell::list, "list", true},
               {Cell::create, "create", true},
               {Cell::update, "update", false},
               {Cell::remove, "delete", false}};
  for (const auto& identity : identities) {
    for (const auto& c : cells) {
      SCOPED_TRACE(std::string(c.name) + " by " + identity.name);
      const ActivityLine existing = aLine();
      if (c.cell != Cell::create) await(adminService->addActivityLine(existing));
      const backend::Documents before = await(admin->get(activity, existing.id()));
      std::optional<BackendError> error;
      try {
        switch (c.cell) {
          case Cell::get:
            EXPECT_EQ(await(identity.caller->db->get(activity, existing.id())).size(), 1);
            break;
          case Cell::list:
            EXPECT_GE(
                await(identity.caller->db->query(activity, backend::FieldFilter::equals(u"companyId"_qs, u"c1"_qs)))
                    .size(),
                1);
            break;
          case Cell::create:
            await(identity.caller->service->addActivityLine(existing));
            break;
          case Cell::update: {
            backend::WriteBatch replace;
            replace.set(activity, existing.id(), R"({"companyId":"c1","summary":"rewritten"})");
            await(identity.caller->db->commitWrites(replace));
            break;
          }
          case Cell::remove:
            await(identity.caller->db->remove(activity, existing.id()));
            break;
        }
      } catch (const BackendError& e) {
        error = e;
      }
      if (identity.owner && c.ownerMay) {
        EXPECT_FALSE(error) << error->text().toStdString();
      } else {
        ASSERT_TRUE(error);
        EXPECT_TRUE(isPermissionDenied(*error)) << error->text().toStdString();
        const backend::Documents after = await(admin->get(activity, existing.id()));
        if (c.cell == Cell::create) {
          EXPECT_TRUE(after.isEmpty());
        } else {
          ASSERT_EQ(after.size(), 1);
          EXPECT_EQ(json::toCompact(after.data(0)), json::toCompact(before.data(0)));
        }
      }
    }
  }

  // A change with its line: one commit, the line timed by the server.
  await(ann->service->createWithLine(sample<Invoice>(u"inv1"_qs, u"c1"_qs), aLine()));
  const backend::Documents line = await(ann->db->get(activity, u"act%1"_qs.arg(made)));
  ASSERT_EQ(line.size(), 1);
  const std::optional<QString> serverTime = ActivityLine::fromJson(line.data(0)).serverTime();
  ASSERT_TRUE(serverTime);
  EXPECT_TRUE(DateTime::parse(*serverTime)) << serverTime->toStdString();

  // Pages newest first by the server's time, through the filters the page
  // offers, on the real query planner.
  const QList<ActivityLine> all = await(ann->service->getActivityPage(u"c1"_qs, {}, std::nullopt, 100));
  ASSERT_GE(all.size(), 3);
  for (qsizetype i = 1; i < all.size(); ++i)
    EXPECT_GE(all[i - 1].orderTime(), all[i].orderTime());
  EXPECT_EQ(all.first().id(), u"act%1"_qs.arg(made));
  const QList<ActivityLine> firstTwo = await(ann->service->getActivityPage(u"c1"_qs, {}, std::nullopt, 2));
  const QList<ActivityLine> rest = await(ann->service->getActivityPage(u"c1"_qs, {}, firstTwo.last(), 100));
  EXPECT_EQ(firstTwo + rest, all);
  const FirestoreService::ActivityFilter narrow{.staffId = u"s1"_qs,
                                                .kind = u"invoices"_qs,
                                                .from = u"2000-01-01T00:00:00Z"_qs,
                                                .until = u"2999-01-01T00:00:00Z"_qs};
  EXPECT_EQ(await(ann->service->getActivityPage(u"c1"_qs, narrow, std::nullopt, 100)).size(), all.size());
  EXPECT_TRUE(await(ann->service->getActivityPage(u"c1"_qs, {.kind = u"clients"_qs}, std::nullopt, 100)).isEmpty());
  EXPECT_TRUE(
      isPermissionDenied(refusal([&] { await(bo->service->getActivityPage(u"c1"_qs, {}, std::nullopt, 10)); })));

  // Deleting the company takes its lines: the owner may, in that commit.
  await(ann->service->deleteCompany(u"c1"_qs));
  EXPECT_TRUE(await(admin->query(activity, backend::FieldFilter::equals(u"companyId"_qs, u"c1"_qs))).isEmpty());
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

// The counter behind invoice numbers on the real rules: takes started
// together each get a number of their own, and the counter is its company
// owner's alone, only ever rising.
TEST_F(RealFirestore, InvoiceNumbersTakenTogetherDifferAndTheCounterIsTheOwnersAlone) {
  const LogCapture quiet;
  await(adminService->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(adminService->saveCompany(company(u"x1"_qs, u"u2"_qs)));
  // Two programs of the owner's, taking at once.
  Caller other(network, options, u"u1"_qs);
  std::vector<QCoro::Task<std::int64_t>> pending;
  for (int i = 0; i < 6; ++i) {
    pending.push_back(ann->service->takeInvoiceNumber(u"c1"_qs));
    pending.push_back(other.service->takeInvoiceNumber(u"c1"_qs));
  }
  std::set<std::int64_t> taken;
  for (auto& t : pending)
    taken.insert(await(std::move(t)));
  EXPECT_EQ(taken.size(), 12U);
  EXPECT_EQ(*taken.rbegin(), 12);
  EXPECT_EQ(await(ann->service->raiseInvoiceCounter(u"c1"_qs, 40)), 40);
  EXPECT_EQ(await(ann->service->takeInvoiceNumber(u"c1"_qs)), 41);

  const auto counter = [](const char* companyId, std::int64_t value) {
    return backend::counterDocument(QString::fromUtf8(companyId), value);
  };
  const struct {
    const char* name;
    std::function<void()> attack;
  } refused[] = {
      {"another account reading it", [&] { await(bo->db->get(u"invoiceCounters"_qs, u"c1"_qs)); }},
      {"another account taking a number", [&] { await(bo->service->takeInvoiceNumber(u"c1"_qs)); }},
      {"no account taking a number", [&] { await(nobody->service->takeInvoiceNumber(u"c1"_qs)); }},
      {"another account holding it under a company of its own",
       [&] {
         backend::WriteBatch b;
         b.set(u"invoiceCounters"_qs, u"c1"_qs, counter("x1", 99));
         await(bo->db->commitWrites(b));
       }},
      {"the owner lowering it",
       [&] {
         backend::WriteBatch b;
         b.set(u"invoiceCounters"_qs, u"c1"_qs, counter("c1", 3));
         await(ann->db->commitWrites(b));
       }},
      {"another account deleting it", [&] { await(bo->db->remove(u"invoiceCounters"_qs, u"c1"_qs)); }},
      {"another account starting one for a company not its own",
       [&] { await(bo->service->raiseInvoiceCounter(u"c9"_qs, 5)); }},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE(isPermissionDenied(refusal(r.attack)));
  }
  const backend::Documents stored = await(admin->get(u"invoiceCounters"_qs, u"c1"_qs));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(json::toCompact(stored.data(0)), counter("c1", 41));
  // The owner's company goes with its counter.
  await(ann->service->deleteCompany(u"c1"_qs));
  EXPECT_TRUE(await(admin->get(u"invoiceCounters"_qs, u"c1"_qs)).isEmpty());
}

// Ids are the time in milliseconds: another account can make one first, and
// the server answers a create over it as taken (not as forbidden), so the
// store makes another id and the owner's record is stored all the same.
TEST_F(RealFirestore, ACreateOverAnIdAnotherAccountHoldsGetsANewIdAndSucceeds) {
  const LogCapture quiet;
  await(adminService->saveCompany(company(u"c1"_qs, u"u1"_qs)));
  await(adminService->saveCompany(company(u"x1"_qs, u"u2"_qs)));
  const Invoice theirs = sample<Invoice>(u"inv1766000000000"_qs, u"x1"_qs);
  await(bo->service->create(theirs));
  const BackendError taken = refusal([&] { await(ann->service->create(sample<Invoice>(theirs.id(), u"c1"_qs))); });
  EXPECT_EQ(taken.code(), backend::codes::kAlreadyExists) << taken.text().toStdString();

  ScriptedSignInService signIn;
  MemoryPreferences preferences;
  MockDbService store{signIn, *ann->service, preferences};
  store.setCurrentUserEmail(u"u1@example.com"_qs);
  await(store.addInvoice(sample<Invoice>(theirs.id(), u"c1"_qs)));
  await(store.addInvoice(sample<Invoice>(theirs.id(), u"c1"_qs)));  // the same millisecond again
  ASSERT_EQ(store.allInvoices().size(), 2);
  for (const Invoice& made : store.allInvoices()) {
    EXPECT_TRUE(made.id().startsWith(u"inv"_qs)) << made.id().toStdString();
    EXPECT_NE(made.id(), theirs.id());
    EXPECT_TRUE(stored(made)) << made.id().toStdString();
  }
  EXPECT_NE(store.allInvoices()[0].id(), store.allInvoices()[1].id());
  EXPECT_TRUE(stored(theirs));
}

// An account with two companies in a data file, moved into the real cloud
// under another account id.
class MoveToRealCloud : public EmbeddedFixture {
 protected:
  void SetUp() override {
    EmbeddedFixture::SetUp();
    const QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    ASSERT_FALSE(host.isEmpty()) << "no Cloud Firestore emulator: run this through tests/firebase/with_emulators.sh";
    local = open();
    from = await(local->signIn().createUserWithEmailAndPassword(u"ann@example.com"_qs, u"secret1"_qs)).uid();
    FirestoreService records(local->documents());
    for (const QString& c : {u"c1"_qs, u"c2"_qs}) {
      await(records.saveCompany(company(c, from)));
      await(records.saveStaff(sample<Staff>(u"s-"_qs + c, c)));
      for (int i = 0; i < 25; ++i) {
        JournalEntry::Fields f = sample<JournalEntry>(u"j%1-"_qs.arg(i) + c, c).fields();
        f.lines = {JournalLine({.accountId = u"a1"_qs, .debitCents = 100 + i}),
                   JournalLine({.accountId = u"a2"_qs, .creditCents = 100 + i})};
        await(records.saveJournalEntry(JournalEntry(f)));
      }
    }
    const FirestoreOptions options{.projectId = freshProject(), .origin = QUrl(u"http://"_qs + host)};
    cloud = std::make_unique<Caller>(network, options, u"cloud-uid"_qs);
    admin = std::make_unique<FirestoreDocumentDatabase>(network, emulatorOwner, options);
  }

  QList<cloud_move::CompanyCopied> move() {
    return await(cloud_move::moveAccount(
        local->documents(), {from, u"ann@example.com"_qs}, *cloud->db, {u"cloud-uid"_qs, u"Ann@Example.com"_qs},
        [this](const QString& l) { lines << l; }, 10));
  }
  qsizetype countOf(const QString& collection, const QString& companyId) {
    return await(admin->query(collection, backend::FieldFilter::equals(u"companyId"_qs, companyId))).size();
  }

  std::unique_ptr<backend::embedded::EmbeddedBackend> local;
  QString from;
  QNetworkAccessManager network;
  EmulatorOwner emulatorOwner;
  std::unique_ptr<Caller> cloud;
  std::unique_ptr<FirestoreDocumentDatabase> admin;
  QStringList lines;
};

TEST_F(MoveToRealCloud, EveryCompanyAndRecordIsCopiedUnderTheCloudAccountAndARerunReplaces) {
  ASSERT_EQ(move().size(), 2);
  const QList<Company> companies = await(cloud->service->getCompaniesForUser({}, u"cloud-uid"_qs));
  ASSERT_EQ(companies.size(), 2);
  EXPECT_EQ(companies[0].ownerEmail(), u"ann@example.com"_qs);
  for (const QString& c : {u"c1"_qs, u"c2"_qs}) {
    EXPECT_EQ(countOf(u"staff"_qs, c), 1);
    EXPECT_EQ(countOf(u"journalEntries"_qs, c), 25);
  }
  const QList<JournalEntry> entries = await(cloud->service->getJournalEntriesForCompany(u"c1"_qs));
  ASSERT_EQ(entries.size(), 25);
  EXPECT_EQ(entries[0].lines()[0].debitCents(), 100);
  EXPECT_EQ(lines.last(),
            u"Copied \"Acme c2\" (c2): 1 staff, 0 invoices, 0 clients, 0 catalogItems, 0 accounts, "
            "25 journalEntries, 0 payments."_qs);
  // Run again (say after a stop): the same documents, replaced.
  ASSERT_EQ(move().size(), 2);
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c1"_qs) + countOf(u"journalEntries"_qs, u"c2"_qs), 50);
}

TEST_F(MoveToRealCloud, AnIdAnotherCloudAccountHoldsStopsTheMoveWithPermissionDenied) {
  const Company theirs({.id = u"c2"_qs, .name = u"Theirs"_qs, .ownerUid = u"someone-else"_qs});
  json::Document holder;
  await(admin->set(u"companies"_qs, u"c2"_qs, theirs.toJson(holder.GetAllocator())));
  const backend::BackendError e = refusal([&] { move(); });
  EXPECT_TRUE(isPermissionDenied(e)) << e.text().toStdString();
  // The first company went in whole; the refused one took nothing of theirs.
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c1"_qs), 25);
  EXPECT_EQ(countOf(u"journalEntries"_qs, u"c2"_qs), 0);
  const backend::Documents still = await(admin->get(u"companies"_qs, u"c2"_qs));
  ASSERT_EQ(still.size(), 1);
  EXPECT_EQ(Company::fromJson(still.data(0)), theirs);
}

}  // namespace
}  // namespace venquil::test
