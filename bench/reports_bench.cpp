// The reports of the large company (100,000 journal entries, 200 accounts,
// 10,000 invoices), each from the shared lists to the finished report, as
// the reports page and the chart work them out on a worker: the chart's
// balances, trial balance, profit and loss for a year, balance sheet; an
// account's ledger of about 20,000 lines (a company of 15 accounts); the
// whole journal as CSV; and a 50-page report laid out and written as PDF.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "pdf/fonts.h"
#include "pdf/report_layout.h"
#include "reports/books.h"
#include "workspace_generator.h"

namespace {

using namespace venquil;

const workspace::Owner kGuest{.email = QStringLiteral("guest@venquil.local"), .uid = std::nullopt};

reports::Books booksOf(const workspace::Workspace& w) {
  return reports::booksOf(w.company.id(), w.accounts, w.journalEntries, w.invoices, w.company.currencySymbol());
}

const reports::Books& large() {
  static const reports::Books books = booksOf(workspace::generate(1, workspace::Sizes{}, kGuest));
  return books;
}

// The same number of entries over 15 accounts: about 20,000 lines each.
const reports::Books& fewAccounts() {
  static const reports::Books books = [] {
    workspace::Sizes sizes;
    sizes.accounts = 15;
    return booksOf(workspace::generate(1, sizes, kGuest));
  }();
  return books;
}

const QDate kAsOf(2030, 12, 31);
const reports::Period kAllTime{QDate(2000, 1, 1), kAsOf};

void BM_ChartBalances(benchmark::State& state) {
  const reports::Books& books = large();
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::accountBalances(books, kAsOf));
}
BENCHMARK(BM_ChartBalances)->Unit(benchmark::kMillisecond);

void BM_TrialBalance(benchmark::State& state) {
  const reports::Books& books = large();
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::trialBalance(books, kAsOf));
}
BENCHMARK(BM_TrialBalance)->Unit(benchmark::kMillisecond);

void BM_ProfitAndLossOneYear(benchmark::State& state) {
  const reports::Books& books = large();
  const reports::Period year = reports::periodOf(reports::PeriodKind::lastYear, QDate::currentDate());
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::profitAndLoss(books, year));
}
BENCHMARK(BM_ProfitAndLossOneYear)->Unit(benchmark::kMillisecond);

void BM_BalanceSheet(benchmark::State& state) {
  const reports::Books& books = large();
  for (auto _ : state)
    benchmark::DoNotOptimize(reports::balanceSheet(books, kAsOf));
}
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond);

// The shared lists filtered to the company first, as the page's worker does.
void BM_BooksOfTheCompany(benchmark::State& state) {
  const reports::Books& books = large();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        reports::booksOf(books.accounts.first().companyId(), books.accounts, books.entries, books.invoices));
  }
}
BENCHMARK(BM_BooksOfTheCompany)->Unit(benchmark::kMillisecond);

void BM_Ledger20kLines(benchmark::State& state) {
  const reports::Books& books = fewAccounts();
  const QString account = books.accounts.first().id();
  qsizetype lines = 0;
  for (auto _ : state) {
    const reports::Report report = reports::accountLedger(books, account, kAllTime);
    lines = report.rows.size() - 2;
    benchmark::DoNotOptimize(report);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Ledger20kLines)->Unit(benchmark::kMillisecond);

void BM_SalesByClientAndAgeing(benchmark::State& state) {
  const reports::Books& books = large();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reports::salesByClient(books, kAllTime));
    benchmark::DoNotOptimize(reports::receivablesAgeing(books, kAsOf));
  }
}
BENCHMARK(BM_SalesByClientAndAgeing)->Unit(benchmark::kMillisecond);

// All 100,000 entries (about 300,000 lines) from the lists to CSV bytes.
void BM_JournalCsv(benchmark::State& state) {
  const reports::Books& books = large();
  qsizetype bytes = 0;
  qsizetype rows = 0;
  for (auto _ : state) {
    const reports::Report report = reports::journal(books, kAllTime);
    const QByteArray csv = reports::toCsv(report);
    bytes = csv.size();
    rows = report.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_JournalCsv)->Unit(benchmark::kMillisecond);

// A ledger cut to 50 pages, laid out and written, fonts loaded.
void BM_Pdf50Pages(benchmark::State& state) {
  reports::Report report = reports::accountLedger(fewAccounts(), fewAccounts().accounts.first().id(), kAllTime);
  const pdf::FontSet fonts = pdf::BundledFonts::shared().fonts();
  const pdf::ReportHeading heading{.companyName = QStringLiteral("Harbour Supplies")};
  // Find the row count that fills 50 pages, then time that document.
  qsizetype keep = 2000;
  report.rows.resize(keep);
  while (pdf::layoutReport(report, heading, fonts).pages.size() > 50)
    report.rows.resize(keep -= 20);
  std::size_t pages = 0;
  qsizetype size = 0;
  for (auto _ : state) {
    const pdf::Document document = pdf::layoutReport(report, heading, fonts);
    const QByteArray bytes = pdf::writePdf(document, fonts, report.title);
    pages = document.pages.size();
    size = bytes.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["rows"] = static_cast<double>(report.rows.size());
  state.counters["KB"] = static_cast<double>(size) / 1024;
}
BENCHMARK(BM_Pdf50Pages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
