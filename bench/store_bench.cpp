// The workspace store on the embedded engine: one guest change with a large
// workspace (the local backup written each time), and the eager load of a
// large company, set against reading the same rows with plain SQLite.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <QDateTime>
#include <QTemporaryDir>

#include "backend/embedded/embedded_backend.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "workspace_generator.h"

namespace {

using namespace venquil;

Invoice invoice(int i, const QString& companyId) {
  QList<InvoiceItem> items;
  for (int k = 0; k < 3; ++k) {
    items.append(
        InvoiceItem({.name = QStringLiteral("Consulting hour"), .qty = 2.0 + k, .rate = 95.5, .taxRate = 7.5}));
  }
  return Invoice({.id = QStringLiteral("inv%1").arg(i),
                  .companyId = companyId,
                  .customerName = QStringLiteral("Customer %1").arg(i % 1000),
                  .amount = 1234.56,
                  .date = QStringLiteral("2025-03-05T10:00:00.000"),
                  .description = QStringLiteral("Services for March"),
                  .billToAddress = QStringLiteral("1 Main Street, Springfield"),
                  .items = items,
                  .companyNameSnapshot = QStringLiteral("Acme Bookkeeping")});
}

struct Engine {
  QTemporaryDir dir;
  std::unique_ptr<backend::embedded::EmbeddedBackend> backend;
  std::unique_ptr<FirestoreService> cloud;
  std::unique_ptr<MockDbService> store;

  Engine() {
    test::ensureApplication();
    backend = std::make_unique<backend::embedded::EmbeddedBackend>(backend::embedded::Options{
        .path = dir.filePath(QStringLiteral("bench.sqlite")), .passwordHashIterations = 1000});
    cloud = std::make_unique<FirestoreService>(backend->documents());
    store = std::make_unique<MockDbService>(backend->signIn(), *cloud, backend->preferences());
  }
};

void BM_GuestAddClientWith10kInvoices(benchmark::State& state) {
  Engine e;
  MockDbService& store = *e.store;
  // Seeded as a saved guest workspace: adding 10,000 invoices one by one
  // would rewrite the growing backup 10,000 times.
  {
    json::CompactArrayWriter invoices;
    for (int i = 0; i < 10'000; ++i)
      invoices.add(invoice(i, QStringLiteral("c1")).toJson(invoices.allocator()));
    const std::string text = R"({"companies":[],"staff":[],"invoices":)" + invoices.finish() +
                             R"(,"clients":[],"catalogItems":[],"accounts":[],"journalEntries":[]})";
    test::await(e.backend->preferences().setValue(prefs_keys::kGuestBackup, QString::fromStdString(text)));
  }
  test::await(store.loadCloudData(kGuestEmail.toString()));
  // The first change encodes every list; the measured ones reuse what did not change.
  test::await(store.addClient(Client({.id = QStringLiteral("first"), .companyId = QStringLiteral("c1")})));
  int n = 0;
  for (auto _ : state) {
    test::await(store.addClient(Client({.id = QStringLiteral("client%1").arg(n++),
                                        .companyId = QStringLiteral("c1"),
                                        .businessName = QStringLiteral("Customer")})));
  }
  state.counters["backup MB"] =
      static_cast<double>(test::await(e.backend->preferences().value(prefs_keys::kGuestBackup))->size()) / 1e6;
}
BENCHMARK(BM_GuestAddClientWith10kInvoices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same six queries with plain SQLite, each row's text read and dropped;
// gives the bytes of text read.
std::size_t plainRead(sqlite3_stmt* stmt, const QByteArray& company) {
  std::size_t bytes = 0;
  for (const char* collection : {"staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries"}) {
    sqlite3_bind_text(stmt, 1, collection, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, company.constData(), static_cast<int>(company.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
    sqlite3_reset(stmt);
  }
  return bytes;
}

struct PlainReader {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  explicit PlainReader(const QString& path) {
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT data FROM documents WHERE collection = ?1 AND json_extract(data, '$.companyId') = ?2 "
                       "ORDER BY id",
                       -1, &stmt, nullptr);
  }
  ~PlainReader() {
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
};

// The generated company of years of books (10,000 invoices, 100,000
// journal entries...), written once in batches.
struct LargeCompany : Engine {
  QString companyId;
  qint64 storedBytes = 0;
  LargeCompany() {
    const QString email = QStringLiteral("bench@example.com");
    const backend::User user =
        test::await(backend->signIn().createUserWithEmailAndPassword(email, QStringLiteral("secret1")));
    const workspace::Workspace w = workspace::generate(1, workspace::Sizes{}, {.email = email, .uid = user.uid()});
    companyId = w.company.id();
    test::await(workspace::writeDocuments(backend->documents(), w));
    storedBytes = static_cast<qint64>(plainRead(PlainReader(backend->path()).stmt, companyId.toUtf8()));
  }
};

LargeCompany& largeCompany() {
  static LargeCompany company;
  return company;
}

void BM_EagerLoadLargeCompany(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  for (auto _ : state) {
    test::await(c.store->loadCompanyData(c.companyId, false));
    if (c.store->allJournalEntries().size() != workspace::Sizes{}.journalEntries)
      state.SkipWithError("the company was not loaded whole");
  }
  // The documents' text, as the plain read below counts it: its rate is the
  // decoding speed of the whole load.
  state.SetBytesProcessed(c.storedBytes * state.iterations());
}
BENCHMARK(BM_EagerLoadLargeCompany)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSqliteSameRows(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  PlainReader reader(c.backend->path());
  const QByteArray company = c.companyId.toUtf8();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = plainRead(reader.stmt, company);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_PlainSqliteSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// One tap of "Save" in the invoice editor with the large company open: the
// store's list and the write through to the data file.
void BM_SaveInvoiceWithLargeCompany(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  test::await(c.store->loadCompanyData(c.companyId, false));
  int n = 0;
  for (auto _ : state) {
    Invoice made = invoice(1'000'000 + n++, c.companyId);
    test::await(c.store->addInvoice(made));
  }
}
BENCHMARK(BM_SaveInvoiceWithLargeCompany)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The part of that save that gives the invoice its number: the counter read
// and raised in one transaction of the data file. The save less this is
// what a save cost before invoices were numbered.
void BM_TakeInvoiceNumberWithLargeCompany(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  for (auto _ : state)
    benchmark::DoNotOptimize(test::await(c.cloud->takeInvoiceNumber(c.companyId)));
}
BENCHMARK(BM_TakeInvoiceNumberWithLargeCompany)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// One guest change with the whole large company as the guest's workspace:
// the local backup is written through each time.
void BM_GuestChangeLargeWorkspace(benchmark::State& state) {
  Engine e;
  MockDbService& store = *e.store;
  const workspace::Workspace w =
      workspace::generate(1, workspace::Sizes{}, {.email = kGuestEmail.toString(), .uid = std::nullopt});
  test::await(e.backend->preferences().setValue(prefs_keys::kGuestBackup,
                                                QString::fromStdString(workspace::guestBackupJson(w))));
  test::await(store.loadCloudData(kGuestEmail.toString()));
  store.setCurrentCompany(w.company);
  test::await(store.addClient(Client({.id = QStringLiteral("first"), .companyId = w.company.id()})));
  int n = 0;
  for (auto _ : state) {
    test::await(store.addClient(Client({.id = QStringLiteral("client-new-%1").arg(n++),
                                        .companyId = w.company.id(),
                                        .businessName = QStringLiteral("Customer")})));
  }
  state.counters["records"] = static_cast<double>(store.allJournalEntries().size() + store.allInvoices().size());
}
BENCHMARK(BM_GuestChangeLargeWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

namespace {

// ---- the activity trail ----

// A signed-in owner's company with one client, and (for the page) a trail
// of 200,000 lines by five members over two years.
struct Trail : Engine {
  QString companyId = QStringLiteral("c1");
  Client client{
      {.id = QStringLiteral("k1"), .companyId = QStringLiteral("c1"), .businessName = QStringLiteral("Birch")}};
  Trail() {
    const QString email = QStringLiteral("trail@example.com");
    const backend::User user =
        test::await(backend->signIn().createUserWithEmailAndPassword(email, QStringLiteral("secret1")));
    test::await(cloud->saveCompany(
        Company({.id = companyId, .name = QStringLiteral("Birch Ltd"), .ownerEmail = email, .ownerUid = user.uid()})));
    test::await(cloud->saveClient(client));
  }
  ActivityLine line(std::int64_t n) const {
    return ActivityLine({.id = newActivityId(1'700'000'000'000 + n),
                         .companyId = companyId,
                         .when = QStringLiteral("2026-12-18T07:00:00.000Z"),
                         .staffId = QStringLiteral("s%1").arg(n % 5),
                         .staffName = QStringLiteral("Member %1").arg(n % 5),
                         .action = activity_actions::kChanged,
                         .kind = QStringLiteral("clients"),
                         .recordId = client.id(),
                         .summary = QStringLiteral("Client Birch %1, changed").arg(n)});
  }
};

Trail& trail() {
  static Trail t;
  return t;
}

Client renamed(const Client& client, int n) {
  Client::Fields f = client.fields();
  f.businessName = QStringLiteral("Birch %1").arg(n);
  return Client(f);
}

// A client's change written through alone, as before the trail.
void BM_ChangeAlone(benchmark::State& state) {
  Trail& t = trail();
  int n = 0;
  for (auto _ : state)
    test::await(t.cloud->save(renamed(t.client, n++)));
}
BENCHMARK(BM_ChangeAlone)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// The same change with its activity line in the same transaction.
void BM_ChangeWithItsLine(benchmark::State& state) {
  Trail& t = trail();
  int n = 0;
  for (auto _ : state) {
    const Client changed = renamed(t.client, n);
    test::await(t.cloud->saveWithLine(changed, t.line(n++)));
  }
}
BENCHMARK(BM_ChangeWithItsLine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

void seedTrail(Trail& t) {
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  constexpr int kLines = 200'000;
  constexpr int kBatch = 5'000;
  const QString collection = kActivityCollection.toString();
  for (int from = 0; from < kLines; from += kBatch) {
    backend::WriteBatch batch;
    json::Document holder;
    for (int i = from; i < from + kBatch; ++i) {
      ActivityLine::Fields f = t.line(i).fields();
      // Two years, newest last; a few seconds apart.
      f.serverTime =
          QDateTime::fromMSecsSinceEpoch(1'735'689'600'000LL + i * 300'000LL, Qt::UTC).toString(Qt::ISODateWithMs);
      batch.set(collection, f.id, json::toCompact(ActivityLine(f).toJson(holder.GetAllocator())));
      holder.GetAllocator().Clear();
    }
    test::await(t.backend->documents().commitWrites(std::move(batch)));
  }
}

// What the Activity page waits for before its first paint: the first page
// (and one line more, to know whether another follows) of 200,000 lines.
void BM_FirstActivityPageOf200kLines(benchmark::State& state) {
  Trail& t = trail();
  seedTrail(t);
  FirestoreService::ActivityFilter filter;
  if (state.range(0) == 1) filter.staffId = QStringLiteral("s3");
  for (auto _ : state) {
    const QList<ActivityLine> page = test::await(t.cloud->getActivityPage(t.companyId, filter, std::nullopt, 101));
    if (page.size() != 101) state.SkipWithError("the page was not full");
  }
}
BENCHMARK(BM_FirstActivityPageOf200kLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
