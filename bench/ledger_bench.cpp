// The ledger over a large company: 200 accounts and 100,000 journal entries
// of 2 to 4 lines. Opening the journal list (store read, sort, first
// picture), one scroll step, unfolding one card, opening the chart, and the
// reports page's ledger of its busiest account (about 21,500 lines).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>

#include "screens/ledger/chart_of_accounts_screen.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/reports/reports_screen.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_context.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "ui/kit.h"

namespace {

using namespace venquil;

constexpr int kAccounts = 200;
constexpr int kEntries = 100'000;

struct BigCompany {
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  test::RecordingContext context;

  BigCompany() {
    store.setCurrentUserEmail(QStringLiteral("ann@example.com"));
    const Company company({.id = QStringLiteral("c1"), .name = QStringLiteral("Acme")});
    store.setCurrentCompany(company);
    store.setCurrentStaff(
        Staff({.id = QStringLiteral("s1"), .companyId = company.id(), .role = QStringLiteral("owner")}));
    QList<Account> accounts;
    for (int i = 0; i < kAccounts; ++i) {
      const Account account({.id = QStringLiteral("a%1").arg(i),
                             .code = QString::number(1000 + i),
                             .name = QStringLiteral("Account %1").arg(i),
                             .type = static_cast<AccountType>(i % 5),
                             .companyId = company.id()});
      test::await(store.addAccount(account));
      accounts << account;
    }
    QRandomGenerator random(7);
    for (int i = 0; i < kEntries; ++i) {
      const int count = 2 + static_cast<int>(random.bounded(3));
      QList<JournalLine> lines;
      const std::int64_t cents = 100 + static_cast<std::int64_t>(random.bounded(100000));
      for (int l = 0; l < count; ++l) {
        // Every fifth entry debits the first account, which so gets a
        // ledger of some 20,000 lines; the draw is made anyway so that the
        // other accounts get the lines they always had.
        const Account& drawn = accounts.at(static_cast<int>(random.bounded(kAccounts)));
        const Account& a = l == 0 && i % 5 == 0 ? accounts.at(0) : drawn;
        // The first line's debit is spread as credits over the others.
        const std::int64_t credit =
            l == 0 ? 0 : (l == count - 1 ? cents - (cents / (count - 1)) * (count - 2) : cents / (count - 1));
        lines << JournalLine(
            {.accountId = a.id(), .accountName = a.name(), .debitCents = l == 0 ? cents : 0, .creditCents = credit});
      }
      const int day = static_cast<int>(random.bounded(5 * 12 * 28));
      test::await(store.addJournalEntry(
          JournalEntry({.id = QStringLiteral("e%1").arg(i),
                        .companyId = company.id(),
                        .date = DateTime::local(2020 + day / (12 * 28), 1 + day / 28 % 12, 1 + day % 28),
                        .description = QStringLiteral("Entry %1").arg(i),
                        .lines = lines})));
    }
  }
};

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

BigCompany& company() {
  static BigCompany c;
  return c;
}

// The part without widgets: the store's list read and sorted newest first.
void BM_JournalListReadAndSort(benchmark::State& state) {
  BigCompany& c = company();
  for (auto _ : state) {
    JournalEntriesState list(c.context, c.store);
    benchmark::DoNotOptimize(list.entries().size());
  }
}
BENCHMARK(BM_JournalListReadAndSort)->Unit(benchmark::kMillisecond);

void BM_JournalListFirstPicture(benchmark::State& state) {
  BigCompany& c = company();
  for (auto _ : state) {
    JournalEntriesScreen screen(c.context, c.store);
    screen.resize(900, 700);
    benchmark::DoNotOptimize(screen.grab());
  }
}
BENCHMARK(BM_JournalListFirstPicture)->Unit(benchmark::kMillisecond);

void BM_JournalListScrollStep(benchmark::State& state) {
  BigCompany& c = company();
  JournalEntriesScreen screen(c.context, c.store);
  screen.resize(900, 700);
  screen.show();
  QScrollBar* bar = screen.list()->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->singleStep());
    benchmark::DoNotOptimize(screen.list()->viewport()->grab());
  }
}
BENCHMARK(BM_JournalListScrollStep)->Unit(benchmark::kMicrosecond);

void BM_JournalUnfoldOneCard(benchmark::State& state) {
  BigCompany& c = company();
  JournalEntriesScreen screen(c.context, c.store);
  screen.resize(900, 700);
  screen.show();
  const QModelIndex card = screen.model()->index(2, 0);
  for (auto _ : state) {
    screen.list()->setExpanded(card, !screen.list()->isExpanded(card));
    benchmark::DoNotOptimize(screen.list()->viewport()->grab());
  }
}
BENCHMARK(BM_JournalUnfoldOneCard)->Unit(benchmark::kMicrosecond);

void BM_ChartFirstPicture(benchmark::State& state) {
  BigCompany& c = company();
  for (auto _ : state) {
    ChartOfAccountsScreen screen(c.context, c.store);
    screen.resize(900, 700);
    benchmark::DoNotOptimize(screen.grab());
  }
}
BENCHMARK(BM_ChartFirstPicture)->Unit(benchmark::kMillisecond);

// From choosing the busiest account's ledger on the reports page to the
// table's first picture. The report is worked out on a worker; the longest
// the window's thread went without a turn meanwhile is the pause a user
// would feel (a 1 ms timer's longest gap, reported as longest_pause_ms);
// on a busy machine that gap also holds the waits for a core, so the window
// thread's own processor time over the same gap is reported beside it
// (longest_turn_cpu_ms).
void BM_ReportsLedgerFirstPicture(benchmark::State& state) {
  BigCompany& c = company();
  double longestPauseMs = 0;
  double longestTurnCpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ReportsScreen screen(c.context, c.store, nullptr);
    screen.resize(1000, 700);
    screen.show();
    // The choice is kept per company across pages: start each round from
    // another report so that choosing the ledger works it out again.
    screen.state()->setKind(ReportKind::trialBalance);
    screen.state()->setCustomRange(QDate(2020, 1, 1), QDate(2024, 12, 31));
    QEventLoop settled;
    QObject::connect(screen.state(), &ReportsState::reportChanged, &settled, &QEventLoop::quit);
    settled.exec();
    state.ResumeTiming();

    QElapsedTimer sinceTurn;
    double turnStartCpuMs = threadCpuMs();
    const auto turnEnded = [&] {
      longestPauseMs = std::max(longestPauseMs, static_cast<double>(sinceTurn.nsecsElapsed()) / 1e6);
      const double cpu = threadCpuMs();
      longestTurnCpuMs = std::max(longestTurnCpuMs, cpu - turnStartCpuMs);
      turnStartCpuMs = cpu;
      sinceTurn.restart();
    };
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, turnEnded);
    QEventLoop computed;
    QObject::connect(screen.state(), &ReportsState::reportChanged, &computed, &QEventLoop::quit);
    sinceTurn.start();
    ticker.start();
    screen.state()->setKind(ReportKind::accountLedger);
    screen.state()->setAccount(QStringLiteral("a0"));
    computed.exec();
    // The last turn put the report in the table.
    turnEnded();
    ticker.stop();
    benchmark::DoNotOptimize(screen.table()->viewport()->grab());
    state.counters["rows"] = screen.model()->rowCount();
  }
  state.counters["longest_pause_ms"] = longestPauseMs;
  state.counters["longest_turn_cpu_ms"] = longestTurnCpuMs;
}
BENCHMARK(BM_ReportsLedgerFirstPicture)->Unit(benchmark::kMillisecond);

}  // namespace
