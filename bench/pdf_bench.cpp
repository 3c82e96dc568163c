// The invoice PDF from call to bytes, fonts already loaded: one line (one
// page), 50 lines and 1,000 lines. "rss_growth_kb" is how much the
// process's resident memory grew over the timed calls after a warm-up call;
// it should stay near zero whatever the number of calls.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <cstdio>

#include "services/invoice_pdf_service.h"

namespace {

using namespace venquil;

long residentKb() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

Invoice invoice(int lines) {
  Invoice::Fields f;
  f.id = QStringLiteral("inv1741171391123");
  f.customerName = QStringLiteral("Acme Ltd");
  f.date = QStringLiteral("2025-03-05T14:20:00.000");
  for (int i = 0; i < lines; ++i)
    f.items.append(InvoiceItem({.name = QStringLiteral("Paper, A4 white %1").arg(i),
                                .sku = QStringLiteral("A-1"),
                                .description = QStringLiteral("500 sheets a ream; recycled; delivered to the door"),
                                .qty = 12,
                                .rate = 4.75,
                                .taxRate = 18}));
  return Invoice(f);
}

void BM_InvoicePdf(benchmark::State& state) {
  const Invoice inv = invoice(int(state.range(0)));
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const pdf::InvoiceValues values = pdf::resolveInvoiceValues(inv, std::nullopt, {});
  const QString copy = QStringLiteral("Original Copy");
  PrintJob warm = InvoicePdfService::buildJob(inv, copy, values, QImage(), fonts);
  const long before = residentKb();
  for (auto _ : state) {
    PrintJob job = InvoicePdfService::buildJob(inv, copy, values, QImage(), fonts);
    benchmark::DoNotOptimize(job.pdf.data());
  }
  state.counters["pages"] = warm.pageCount;
  state.counters["pdf_kb"] = double(warm.pdf.size()) / 1024;
  state.counters["rss_growth_kb"] = double(residentKb() - before);
}
BENCHMARK(BM_InvoicePdf)->Arg(1)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

// Lines of Hebrew and Arabic among Latin, each with emoji: the layout a
// worker does ("build"), then the painting a preview or printer does again
// on the window's thread ("paint", here onto a PDF writer).
Invoice mixedInvoice(int lines) {
  Invoice::Fields f = invoice(0).fields();
  for (int i = 0; i < lines; ++i)
    f.items.append(InvoiceItem(
        {.name = QStringLiteral("\u05E9\u05DC\u05D5\u05DD %1 \u0645\u0631\u062D\u0628\u0627 \U0001F600").arg(i),
         .description = QStringLiteral("box %1 \U0001F4E6 \u05D8\u05E7\u05E1\u05D8 \U0001F972").arg(i),
         .qty = 1,
         .rate = 2.5}));
  return Invoice(f);
}

void BM_InvoicePdfMixedScripts(benchmark::State& state) {
  const Invoice inv = mixedInvoice(int(state.range(0)));
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const pdf::InvoiceValues values = pdf::resolveInvoiceValues(inv, std::nullopt, {});
  const QString copy = QStringLiteral("Original Copy");
  for (auto _ : state) {
    PrintJob job = InvoicePdfService::buildJob(inv, copy, values, QImage(), fonts);
    benchmark::DoNotOptimize(job.pdf.data());
    state.counters["pages"] = job.pageCount;
  }
}
BENCHMARK(BM_InvoicePdfMixedScripts)->Arg(5000)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_InvoicePaintMixedScripts(benchmark::State& state) {
  const Invoice inv = mixedInvoice(int(state.range(0)));
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const pdf::InvoiceValues values = pdf::resolveInvoiceValues(inv, std::nullopt, {});
  const PrintJob job = InvoicePdfService::buildJob(inv, QStringLiteral("Original Copy"), values, QImage(), fonts);
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    job.paint(writer);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_InvoicePaintMixedScripts)->Arg(5000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
