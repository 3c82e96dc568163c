// The workspace store on the embedded engine: one guest change with a large
// workspace (the local backup written each time), and the eager load of a
// large company, set against reading the same rows with plain SQLite.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "backend/embedded/embedded_backend.h"
#include "services/firestore_service.h"
#include "services/mock_db_service.h"
#include "support/async.h"

namespace {

using namespace venquil;

Invoice invoice(int i, const QString& companyId) {
  QList<InvoiceItem> items;
  for (int k = 0; k < 3; ++k) {
    items.append(InvoiceItem({.name = QStringLiteral("Consulting hour"), .qty = 2.0 + k, .rate = 95.5, .taxRate = 7.5}));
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
    backend = std::make_unique<backend::embedded::EmbeddedBackend>(
        backend::embedded::Options{.path = dir.filePath(QStringLiteral("bench.sqlite")), .passwordHashIterations = 1000});
    cloud = std::make_unique<FirestoreService>(backend->documents());
    store = std::make_unique<MockDbService>(backend->signIn(), *cloud, backend->preferences());
    store->setLogSink({});
  }
};

void BM_GuestAddClientWith10kInvoices(benchmark::State& state) {
  Engine e;
  MockDbService& store = *e.store;
  test::await(store.loadCloudData(kGuestEmail.toString()));
  for (int i = 0; i < 10'000; ++i) test::await(store.addInvoice(invoice(i, QStringLiteral("c1"))));
  int n = 0;
  for (auto _ : state) {
    test::await(store.addClient(Client({.id = QStringLiteral("client%1").arg(n++), .companyId = QStringLiteral("c1"),
                                        .businessName = QStringLiteral("Customer")})));
  }
  state.counters["backup MB"] =
      static_cast<double>(test::await(e.backend->preferences().value(prefs_keys::kGuestBackup))->size()) / 1e6;
}
BENCHMARK(BM_GuestAddClientWith10kInvoices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

struct LargeCompany : Engine {
  QString companyId = QStringLiteral("c-large");
  LargeCompany() {
    const backend::User user = test::await(e().backend->signIn().createUserWithEmailAndPassword(
        QStringLiteral("bench@example.com"), QStringLiteral("secret1")));
    test::await(cloud->saveCompany(Company({.id = companyId, .name = QStringLiteral("Large"),
                                            .ownerEmail = QStringLiteral("bench@example.com"), .ownerUid = user.uid()})));
    std::vector<QCoro::Task<>> pending;
    for (int i = 0; i < 10'000; ++i) pending.push_back(cloud->saveInvoice(invoice(i, companyId)));
    for (int i = 0; i < 1'000; ++i) {
      pending.push_back(cloud->saveClient(Client({.id = QStringLiteral("client%1").arg(i), .companyId = companyId,
                                                  .businessName = QStringLiteral("Customer %1").arg(i),
                                                  .email = QStringLiteral("billing@example.com")})));
      pending.push_back(cloud->saveCatalogItem(CatalogItem({.id = QStringLiteral("item%1").arg(i), .companyId = companyId,
                                                            .name = QStringLiteral("Product %1").arg(i),
                                                            .unitPrice = 19.99, .defaultTaxRate = 7.5})));
    }
    for (int i = 0; i < 200; ++i) {
      pending.push_back(cloud->saveAccount(Account({.id = QStringLiteral("acc%1").arg(i), .code = QString::number(1000 + i),
                                                    .name = QStringLiteral("Account %1").arg(i), .companyId = companyId})));
    }
    for (int i = 0; i < 20'000; ++i) {
      pending.push_back(cloud->saveJournalEntry(JournalEntry(
          {.id = QStringLiteral("je%1").arg(i), .companyId = companyId, .date = DateTime::local(2025, 3, 5, 9),
           .description = QStringLiteral("Sale"),
           .lines = {JournalLine({.accountId = QStringLiteral("acc1"), .accountName = QStringLiteral("Bank"), .debitCents = 12345}),
                     JournalLine({.accountId = QStringLiteral("acc2"), .accountName = QStringLiteral("Sales"), .creditCents = 12345})}})));
    }
    for (auto& t : pending) test::await(std::move(t));
  }
  Engine& e() { return *this; }
};

LargeCompany& largeCompany() {
  static LargeCompany company;
  return company;
}

void BM_EagerLoadLargeCompany(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  for (auto _ : state) {
    test::await(c.store->loadCompanyData(c.companyId, false));
    if (c.store->allJournalEntries().size() != 20'000) state.SkipWithError("the company was not loaded whole");
  }
}
BENCHMARK(BM_EagerLoadLargeCompany)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same six queries with plain SQLite, each row's text read and dropped.
void BM_PlainSqliteSameRows(benchmark::State& state) {
  LargeCompany& c = largeCompany();
  sqlite3* db = nullptr;
  sqlite3_open_v2(c.backend->path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT data FROM documents WHERE collection = ?1 AND json_extract(data, '$.companyId') = ?2 "
                     "ORDER BY id",
                     -1, &stmt, nullptr);
  const QByteArray company = c.companyId.toUtf8();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const char* collection : {"staff", "invoices", "clients", "catalogItems", "accounts", "journalEntries"}) {
      sqlite3_bind_text(stmt, 1, collection, -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 2, company.constData(), static_cast<int>(company.size()), SQLITE_STATIC);
      while (sqlite3_step(stmt) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
      sqlite3_reset(stmt);
    }
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_PlainSqliteSameRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
