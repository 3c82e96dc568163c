// The embedded engine under the load of a large company: writing 100,000
// invoices, reading the 10,000 of one company into records, and deleting a
// company with 50,000 records in one batch; and the guest's workspace, one
// multi-megabyte preference, written after a small change and read back.
#include "backend/embedded/embedded_backend.h"
#include "services/firestore_service.h"
#include "support/async.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace {

using namespace venquil;

// Each call gives the same invoice but for its id and company, so the documents are of nearly
// equal size. The amount is a fixed figure, not the sum of the items.
Invoice invoice(const QString& id, const QString& companyId) {
  QList<InvoiceItem> items;
  for (int i = 0; i < 3; ++i) {
    // The quantities come out as 2, 3 and 4.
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

// Members are destroyed in reverse order, so the service goes before the backend whose documents
// it was built on, and the directory holding the database file goes last. Keep this order when
// adding members.
struct World {
  QTemporaryDir dir;
  std::unique_ptr<backend::embedded::EmbeddedBackend> backend;
  std::unique_ptr<FirestoreService> service;
  QString uid;

  World() {
    // Must come first: the engine hands results back through the event loop, and the constructor
    // already awaits one below.
    test::ensureApplication();
    backend = std::make_unique<backend::embedded::EmbeddedBackend>(backend::embedded::Options{
        .path = dir.filePath(QStringLiteral("bench.sqlite")), .passwordHashIterations = 1000});
    // This uid becomes the ownerUid of the companies made by company().
    uid = test::await(backend->signIn().createUserWithEmailAndPassword(QStringLiteral("bench@example.com"),
                                                                       QStringLiteral("secret1")))
              .uid();
    service = std::make_unique<FirestoreService>(backend->documents());
  }

  void company(const QString& id) {
    test::await(service->saveCompany(
        Company({.id = id, .name = id, .ownerEmail = QStringLiteral("bench@example.com"), .ownerUid = uid})));
  }

  // Many writes in flight at once, as a restore would make them if it did
  // not wait for each; the engine still runs them one after the other.
  void invoices(const QString& companyId, int count, const QString& prefix) {
    std::vector<QCoro::Task<>> pending;
    pending.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // A QCoro task starts running when it is called, so each save is under way before the first
      // await below.
      pending.push_back(service->saveInvoice(invoice(prefix + QString::number(i), companyId)));
    }
    // Returns only when every save has finished, so a caller's timing covers the writes themselves
    // and not just their queuing.
    for (auto& t : pending)
      test::await(std::move(t));
  }
};

// One store shared by all benchmarks here and made at the first call, which falls outside the
// timed loops. What one benchmark writes is there for the next.
World& world() {
  static World w;
  return w;
}

void BM_Set100kInvoices(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // Ten companies, c0 to c9, of 10,000 invoices each, with ids such as c3-inv0 to c3-inv9999.
    for (int c = 0; c < 10; ++c) {
      const QString id = QStringLiteral("c") + QString::number(c);
      w.company(id);
      w.invoices(id, 10'000, id + QStringLiteral("-inv"));
    }
  }
  // kIsRate divides by the elapsed time: 100,000 invoices in 4 seconds would show as 25,000
  // docs/s. The ten company documents are not counted.
  state.counters["docs/s"] =
      benchmark::Counter(100'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Set100kInvoices)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Query10kInvoicesIntoRecords(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    // Company c3 is filled by BM_Set100kInvoices, so a filter that leaves that benchmark out ends
    // in the error below.
    const QList<Invoice> invoices = test::await(w.service->getInvoicesForCompany(QStringLiteral("c3")));
    if (invoices.size() != 10'000) state.SkipWithError("expected 10,000 invoices (run the set benchmark first)");
    benchmark::DoNotOptimize(invoices.data());
  }
}
BENCHMARK(BM_Query10kInvoicesIntoRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteCompanyWith50kRecords(benchmark::State& state) {
  World& w = world();
  int round = 0;
  for (auto _ : state) {
    // Filling the company is kept off the clock; only the deletion is timed.
    state.PauseTiming();
    // Every round needs a company of its own, big0 and then big1, as the deletion uses it up.
    const QString id = QStringLiteral("big") + QString::number(round++);
    w.company(id);
    w.invoices(id, 50'000, id + QStringLiteral("-inv"));
    state.ResumeTiming();
    test::await(w.service->deleteCompany(id));
  }
}
BENCHMARK(BM_DeleteCompanyWith50kRecords)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store holds the guest's workspace as UTF-8 JSON and wants it back as
// such: the figure is what one change and one load cost the store.
void BM_GuestDocumentChangeAndLoad(benchmark::State& state) {
  World& w = world();
  std::string text = "{\"invoices\":[";
  // The size counts UTF-8 bytes, é taking two and ✅ three. At about 77 bytes a record this makes
  // some 104,000 of them.
  for (int i = 0; text.size() < 8'000'000; ++i) {
    text += R"({"id":"inv)" + std::to_string(i) + R"(","customerName":"Northwind Traders é✅","amount":1234.56},)";
  }
  // Every record ends in a comma, so an empty object closes the list to keep the JSON valid.
  text += "{}]}";
  const QString key = QStringLiteral("local_guest_backup");
  std::size_t loaded = 0;
  int round = 0;
  for (auto _ : state) {
    // Overwrites one byte with a digit that cycles from 0 to 9, so successive rounds store
    // different values of the same length.
    text[text.size() / 2] = static_cast<char>('0' + round++ % 10);
    // A copy, because the text is changed again next round while the store is handed this one.
    QByteArray value(text.data(), static_cast<qsizetype>(text.size()));
    test::await(w.backend->preferences().setBytes(key, std::move(value)));
    const std::optional<QByteArray> back = test::await(w.backend->preferences().bytes(key));
    const std::string copy(back->constData(), static_cast<std::size_t>(back->size()));
    loaded = copy.size();
  }
  // Compares the byte length from the last round.
  if (loaded != text.size()) state.SkipWithError("the value did not come back whole");
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_GuestDocumentChangeAndLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
