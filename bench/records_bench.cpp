// Encoding and decoding a large invoice book, and the cost of one PIN hash.
// Run: build/bench/records_bench
#include "core/json.h"
#include "core/pin_hash.h"
#include "models/invoice.h"
#include "models/journal_entry.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

using namespace venquil;

// The item rates below multiply by this count, so every list those benchmarks handle must hold
// exactly this many invoices.
constexpr int kInvoices = 100'000;

QList<Invoice> makeInvoices() {
  QList<Invoice> invoices;
  invoices.reserve(kInvoices);
  // The values vary with i but repeat in cycles, which keeps them the same on each run. For i =
  // 750 the customer is "Customer 250", each line's rate is 19.99 + 50 = 69.99 and the amount is
  // 1984.56. The ids run from inv1700000000000 to inv1700000099999, with no duplicates.
  for (int i = 0; i < kInvoices; ++i) {
    QList<InvoiceItem> items;
    for (int k = 0; k < 5; ++k) {
      items.append(InvoiceItem({.name = QStringLiteral("Product %1").arg(k),
                                .sku = QStringLiteral("SKU-%1").arg(k),
                                .description = QStringLiteral("Line description %1").arg(k),
                                .qty = 1.0 + k,
                                .rate = 19.99 + i % 100,
                                .taxRate = 7.5}));
    }
    invoices.append(Invoice({.id = QStringLiteral("inv%1").arg(1700000000000LL + i),
                             .companyId = QStringLiteral("c1700000000000"),
                             .customerName = QStringLiteral("Customer %1").arg(i % 500),
                             .amount = 1234.56 + i,
                             .date = QStringLiteral("2025-03-05T14:20:00.000"),
                             .description = QStringLiteral("Monthly services"),
                             .dueDate = QStringLiteral("2025-04-04T14:20:00.000"),
                             .terms = QStringLiteral("Net 30"),
                             .billToAddress = QStringLiteral("1 Main Street\nSpringfield"),
                             .shipToAddress = QStringLiteral("1 Main Street\nSpringfield"),
                             .items = items,
                             .companyNameSnapshot = QStringLiteral("Example Trading Ltd"),
                             .companyAddressSnapshot = QStringLiteral("2 Harbour Road"),
                             .companyPhoneSnapshot = QStringLiteral("555-0100"),
                             .customerEmailSnapshot = QStringLiteral("billing@example.com")}));
  }
  return invoices;
}

// Each invoice is built with the writer's own allocator and handed over at once, so no list of
// JSON values is gathered here. The text is taken from finish() once the last invoice is added.
std::string encodeAll(const QList<Invoice>& invoices) {
  json::CompactArrayWriter writer;
  for (const Invoice& invoice : invoices)
    writer.add(invoice.toJson(writer.allocator()));
  return writer.finish();
}

// The same through one document holding every invoice, for comparison.
std::string encodeAllAsOneDocument(const QList<Invoice>& invoices) {
  json::Document doc;
  doc.SetArray();
  // Room for every element is taken up front. RapidJSON's pool allocator does not give back single
  // blocks, so an array that had to move while growing would leave its old storage behind until
  // the document goes.
  doc.Reserve(static_cast<rapidjson::SizeType>(invoices.size()), doc.GetAllocator());
  for (const Invoice& invoice : invoices)
    doc.PushBack(invoice.toJson(doc.GetAllocator()), doc.GetAllocator());
  return json::toCompact(doc);
}

void BM_EncodeInvoices(benchmark::State& state) {
  const QList<Invoice> invoices = makeInvoices();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = encodeAll(invoices);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // This gives the rate per invoice, not per pass: 3 passes count as 300,000 items.
  state.SetItemsProcessed(state.iterations() * kInvoices);
  // The size comes from the last pass, but the invoices never change, so one size times the passes
  // is the total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeInvoices)->Unit(benchmark::kMillisecond);

void BM_EncodeInvoicesAsOneDocument(benchmark::State& state) {
  const QList<Invoice> invoices = makeInvoices();
  // The encoded string is a temporary that lives to the end of the statement, so its data pointer
  // is still valid when it is handed over. Freeing the string and the document falls within the
  // timed pass.
  for (auto _ : state)
    benchmark::DoNotOptimize(encodeAllAsOneDocument(invoices).data());
  state.SetItemsProcessed(state.iterations() * kInvoices);
}
BENCHMARK(BM_EncodeInvoicesAsOneDocument)->Unit(benchmark::kMillisecond);

void BM_DecodeInvoices(benchmark::State& state) {
  const std::string text = encodeAll(makeInvoices());
  for (auto _ : state) {
    // The document has to stay alive while the loop below runs, since each v refers to a value
    // inside it.
    const json::Document doc = json::parse(text);
    QList<Invoice> invoices;
    invoices.reserve(kInvoices);
    for (const json::Value& v : doc.GetArray())
      invoices.append(Invoice::fromJson(v));
    benchmark::DoNotOptimize(invoices.data());
  }
  state.SetItemsProcessed(state.iterations() * kInvoices);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeInvoices)->Unit(benchmark::kMillisecond);

// Parses the same text as BM_DecodeInvoices but makes no records, so the difference between the
// two is roughly what Invoice::fromJson and filling the list cost.
void BM_ParseInvoicesOnly(benchmark::State& state) {
  const std::string text = encodeAll(makeInvoices());
  for (auto _ : state) {
    const json::Document doc = json::parse(text);
    benchmark::DoNotOptimize(&doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseInvoicesOnly)->Unit(benchmark::kMillisecond);

// The generated company's journal, one compact document per entry as the
// data file holds them.
const std::vector<std::string>& journalRows() {
  // Built on the first call and kept for the rest of the process, so all three modes of
  // BM_DecodeJournalRows read the same rows and the generation is paid for once.
  static const std::vector<std::string> rows = [] {
    const workspace::Workspace w =
        workspace::generate(1, workspace::Sizes{}, {.email = QStringLiteral("owner@example.com")});
    std::vector<std::string> texts;
    json::Document holder;
    for (const JournalEntry& e : w.journalEntries) {
      texts.push_back(json::toCompact(e.toJson(holder.GetAllocator())));
      // The entry's text is already a separate string and its JSON value is gone by now, so the
      // pool can be emptied. Without this it would grow with every entry; clearing before
      // toCompact would pull the memory from under the value.
      holder.GetAllocator().Clear();
    }
    return texts;
  }();
  return rows;
}

std::int64_t bytesOf(const std::vector<std::string>& rows) {
  std::int64_t n = 0;
  for (const std::string& r : rows)
    n += static_cast<std::int64_t>(r.size());
  return n;
}

// Row by row as a query reads them: parsing only, then into records, then
// into records sharing equal texts.
void BM_DecodeJournalRows(benchmark::State& state) {
  const auto& rows = journalRows();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    json::DocumentParser parser;
    json::SharedTexts texts;
    // Filled in mode 2 only, so modes 0 and 1 decode with no scope made here. It is declared after
    // the texts it refers to and is therefore destroyed before them at the end of each pass.
    std::optional<json::SharedTexts::Scope> scope;
    if (mode == 2) scope.emplace(texts);
    QList<JournalEntry> entries;
    for (const std::string& row : rows) {
      // One parser serves all the rows of a pass. The value is held by reference and used up
      // before the next call to parse.
      const json::Value& v = parser.parse(row);
      if (mode > 0) entries.append(JournalEntry::fromJson(v));
    }
    benchmark::DoNotOptimize(entries.data());
  }
  // Mode 0 leaves the list empty, yet all modes report against the same input bytes, so their
  // throughputs compare directly.
  state.SetBytesProcessed(bytesOf(rows) * state.iterations());
  state.SetLabel(mode == 0 ? "parse" : mode == 1 ? "records" : "records, shared texts");
}
BENCHMARK(BM_DecodeJournalRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// No iteration count is passed to hashPin, so this times its default cost. The fixed five passes
// replace the library's own search for a count.
void BM_HashPin(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(hashPin(QStringLiteral("1234")));
}
BENCHMARK(BM_HashPin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PinMatches(benchmark::State& state) {
  // The stored hash is made outside the loop, so only the check is timed, and with the right PIN:
  // the matching case.
  const QString stored = hashPin(QStringLiteral("1234"));
  for (auto _ : state)
    benchmark::DoNotOptimize(pinMatches(stored, QStringLiteral("1234")));
}
BENCHMARK(BM_PinMatches)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
