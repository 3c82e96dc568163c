// The Firestore client against the loopback Firestore server with 20 ms
// added to every answer, as a distant data centre would: opening a company
// of 10,000 invoices and 20,000 journal entries, deleting a company of
// 50,000 records, and restoring 10,000 records in batches.
#include "backend/firebase/firestore_database.h"
#include "services/firestore_service.h"
#include "support/async.h"
#include "support/fake_firestore.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <QNetworkAccessManager>

namespace {

using namespace venquil;

constexpr auto kLatency = std::chrono::milliseconds(20);

Invoice invoice(const QString& id, const QString& companyId) {
  QList<InvoiceItem> items;
  for (int i = 0; i < 3; ++i) {
    items.append(
        InvoiceItem({.name = QStringLiteral("Consulting hour"), .qty = 2.0 + i, .rate = 95.5, .taxRate = 7.5}));
  }
  return Invoice({.id = id,
                  .companyId = companyId,
                  .customerName = QStringLiteral("Northwind Traders"),
                  .amount = 1234.56,
                  .date = QStringLiteral("2025-03-05T10:00:00.000"),
                  .description = QStringLiteral("Services for March"),
                  .dueDate = QStringLiteral("2025-04-05T10:00:00.000"),
                  .billToAddress = QStringLiteral("1 Main Street, Springfield"),
                  .items = items,
                  .companyNameSnapshot = QStringLiteral("Acme Bookkeeping"),
                  .customerEmailSnapshot = QStringLiteral("billing@northwind.example")});
}

JournalEntry entry(const QString& id, const QString& companyId) {
  return JournalEntry({.id = id,
                       .companyId = companyId,
                       .date = DateTime::local(2025, 3, 5, 10),
                       .description = QStringLiteral("Sale"),
                       .lines = {JournalLine({.accountId = QStringLiteral("a1"), .debitCents = 12345}),
                                 JournalLine({.accountId = QStringLiteral("a2"), .creditCents = 12345})}});
}

struct World {
  test::FakeFirestore fake;
  test::FakeIdTokens tokens;
  QNetworkAccessManager network;
  std::unique_ptr<backend::firebase::FirestoreDocumentDatabase> db;
  std::unique_ptr<FirestoreService> service;

  World() {
    tokens.uid = QStringLiteral("bench-uid");
    tokens.email = QStringLiteral("bench@example.com");
    db = std::make_unique<backend::firebase::FirestoreDocumentDatabase>(
        network, tokens,
        backend::firebase::FirestoreOptions{.projectId = QStringLiteral("demo-test"), .origin = fake.origin()});
    service = std::make_unique<FirestoreService>(*db);
  }

  void company(const QString& id) {
    json::Document holder;
    fake.put(QStringLiteral("companies"), id,
             Company({.id = id, .name = id, .ownerEmail = tokens.email, .ownerUid = tokens.uid})
                 .toJson(holder.GetAllocator()));
  }
  void invoices(const QString& companyId, int count) {
    json::Document holder;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("inv-%1-%2").arg(companyId).arg(i, 6, 10, QChar(u'0'));
      fake.put(QStringLiteral("invoices"), id, invoice(id, companyId).toJson(holder.GetAllocator()));
    }
  }
  void entries(const QString& companyId, int count) {
    json::Document holder;
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("je-%1-%2").arg(companyId).arg(i, 6, 10, QChar(u'0'));
      fake.put(QStringLiteral("journalEntries"), id, entry(id, companyId).toJson(holder.GetAllocator()));
    }
  }
};

// The company's six lists asked for together, as the store opens a company;
// each list comes in pages one after the other.
QCoro::Task<qsizetype> openCompany(FirestoreService& service, QString companyId) {
  auto staff = service.getStaffForCompany(companyId);
  auto invoices = service.getInvoicesForCompany(companyId);
  auto clients = service.getClientsForCompany(companyId);
  auto items = service.getCatalogItemsForCompany(companyId);
  auto accounts = service.getAccountsForCompany(companyId);
  auto entries = service.getJournalEntriesForCompany(companyId);
  const QList<Staff> s = co_await std::move(staff);
  const QList<Invoice> i = co_await std::move(invoices);
  const QList<Client> c = co_await std::move(clients);
  const QList<CatalogItem> k = co_await std::move(items);
  const QList<Account> a = co_await std::move(accounts);
  const QList<JournalEntry> j = co_await std::move(entries);
  co_return s.size() + i.size() + c.size() + k.size() + a.size() + j.size();
}

void BM_OpenCompany10kInvoices20kEntries(benchmark::State& state) {
  World w;
  w.company(QStringLiteral("c1"));
  w.invoices(QStringLiteral("c1"), 10'000);
  w.entries(QStringLiteral("c1"), 20'000);
  w.fake.latency = kLatency;
  qsizetype read = 0;
  for (auto _ : state) {
    w.fake.requests.clear();
    read = test::await(openCompany(*w.service, QStringLiteral("c1")));
  }
  if (read != 30'000) state.SkipWithError("not every record came back");
  state.counters["requests"] = static_cast<double>(w.fake.requests.size());
}
BENCHMARK(BM_OpenCompany10kInvoices20kEntries)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteCompanyWith50kRecords(benchmark::State& state) {
  World w;
  w.fake.latency = kLatency;
  for (auto _ : state) {
    state.PauseTiming();
    w.company(QStringLiteral("c1"));
    w.invoices(QStringLiteral("c1"), 25'000);
    w.entries(QStringLiteral("c1"), 25'000);
    w.fake.requests.clear();
    state.ResumeTiming();
    test::await(w.service->deleteCompany(QStringLiteral("c1")));
  }
  if (w.fake.count(QStringLiteral("invoices")) + w.fake.count(QStringLiteral("journalEntries")) != 0) {
    state.SkipWithError("records were left");
  }
  state.counters["requests"] = static_cast<double>(w.fake.requests.size());
}
BENCHMARK(BM_DeleteCompanyWith50kRecords)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 records (the company, invoices, entries) as a restore hands them
// over: batches of 500 documents, the database packing each into requests.
void BM_Restore10kRecordsInBatches(benchmark::State& state) {
  World w;
  w.fake.latency = kLatency;
  json::Document holder;
  std::vector<std::pair<QString, std::string>> records;
  for (int i = 0; i < 5'000; ++i) {
    const QString id = QStringLiteral("inv%1").arg(i);
    records.emplace_back(QStringLiteral("invoices"),
                         json::toCompact(invoice(id, QStringLiteral("c1")).toJson(holder.GetAllocator())));
    const QString eid = QStringLiteral("je%1").arg(i);
    records.emplace_back(QStringLiteral("journalEntries"),
                         json::toCompact(entry(eid, QStringLiteral("c1")).toJson(holder.GetAllocator())));
  }
  const std::string company =
      json::toCompact(Company({.id = QStringLiteral("c1"), .name = QStringLiteral("c1"), .ownerUid = w.tokens.uid})
                          .toJson(holder.GetAllocator()));
  for (auto _ : state) {
    w.fake.requests.clear();
    backend::WriteBatch batch;
    batch.set(QStringLiteral("companies"), QStringLiteral("c1"), company);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& [collection, data] = records[i];
      json::Document parsed = json::parse(data);
      batch.set(collection, QString::fromUtf8(parsed["id"].GetString()), data);
      if (batch.size() == 500) {
        test::await(w.db->commitWrites(std::exchange(batch, backend::WriteBatch())));
      }
    }
    if (batch.size() > 0) test::await(w.db->commitWrites(std::move(batch)));
  }
  if (w.fake.count(QStringLiteral("invoices")) + w.fake.count(QStringLiteral("journalEntries")) != 10'000) {
    state.SkipWithError("records are missing");
  }
  state.counters["requests"] = static_cast<double>(w.fake.requests.size());
}
BENCHMARK(BM_Restore10kRecordsInBatches)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
