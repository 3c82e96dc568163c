// Finding things in the generated large company (10,000 invoices, 1,000
// clients and products, 200 accounts, 100,000 journal entries): a keystroke
// in the invoices' and the journal's filter, and in the command palette,
// on the states and on the pages with their next picture. The invoices'
// folded texts are made at the first keystroke (the "first" case) and kept;
// the journal's are made on a worker as it opens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "screens/invoices/dashboard_page.h"
#include "screens/ledger/journal_entries_screen.h"
#include "screens/palette/command_palette_state.h"
#include "support/async.h"
#include "support/fake_services.h"
#include "support/recording_context.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "ui/text_field.h"
#include "workspace_generator.h"

namespace {

using namespace venquil;

struct LargeCompany {
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase database;
  FirestoreService cloud{database};
  test::MemoryPreferences preferences;
  MockDbService store{signIn, cloud, preferences};
  test::RecordingContext context;
  workspace::Workspace made;

  LargeCompany() {
    const QString email = QStringLiteral("ann@example.com");
    signIn.setUser(backend::User(QStringLiteral("u-ann"), email));
    store.setCurrentUserEmail(email);
    made = workspace::generate(1, workspace::Sizes{}, {.email = email, .uid = QStringLiteral("u-ann")});
    test::await(workspace::writeDocuments(database, made));
    test::await(store.loadCompanyData(made.company.id()));
    store.setCurrentCompany(made.company);
    store.setCurrentStaff(made.staff.first());
  }
};

LargeCompany& company() {
  static LargeCompany c;
  return c;
}

// What a person looking for the first invoice's client types, key by key.
QString typedFor(const QString& name, int keys) { return name.left(keys).toLower(); }

// A keystroke that widens the search (the first key, or a deleted one)
// scans every record; one that narrows it looks only among those shown.
enum Step { firstKey = 0, wideKey = 1, narrowingKey = 2 };

template <typename Filter>
void keystroke(benchmark::State& state, Filter&& filter, const QString& name) {
  const auto step = static_cast<Step>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    filter(step == narrowingKey ? typedFor(name, 2) : QString());
    state.ResumeTiming();
    filter(typedFor(name, step == narrowingKey ? 3 : 1));
  }
}

void BM_InvoiceFilterKeystroke(benchmark::State& state) {
  LargeCompany& c = company();
  const QString name = c.made.invoices.first().customerName();
  if (static_cast<Step>(state.range(0)) == firstKey) {
    for (auto _ : state) {
      state.PauseTiming();
      DashboardPageState fresh(c.context, c.store);
      state.ResumeTiming();
      fresh.model()->setFilter(typedFor(name, 1));
    }
    return;
  }
  DashboardPageState invoices(c.context, c.store);
  keystroke(
      state, [&](const QString& typed) { invoices.model()->setFilter(typed); }, name);
  state.counters["shown"] = static_cast<double>(invoices.invoices().size());
}
BENCHMARK(BM_InvoiceFilterKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The journal's search texts are made on a worker as the page opens.
void waitForIndex(const JournalEntriesState& journal) {
  while (!journal.isIndexed())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Opening the journal, and its search texts made on a worker: the time is
// the whole, the CPU time the window's thread's share.
void BM_JournalOpenAndIndex(benchmark::State& state) {
  LargeCompany& c = company();
  for (auto _ : state) {
    auto journal = std::make_unique<JournalEntriesState>(c.context, c.store);
    waitForIndex(*journal);
    state.PauseTiming();
    journal.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JournalOpenAndIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke before the worker is done: the entries' texts are made on
// the spot.
void BM_JournalFilterKeystrokeAtOpen(benchmark::State& state) {
  LargeCompany& c = company();
  for (auto _ : state) {
    state.PauseTiming();
    auto fresh = std::make_unique<JournalEntriesState>(c.context, c.store);
    state.ResumeTiming();
    fresh->setFilter(QStringLiteral("e"));
    state.PauseTiming();
    waitForIndex(*fresh);
    fresh.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JournalFilterKeystrokeAtOpen)->Unit(benchmark::kMillisecond);

void BM_JournalFilterKeystroke(benchmark::State& state) {
  LargeCompany& c = company();
  const QString text = QStringLiteral("entry 12");
  if (static_cast<Step>(state.range(0)) == firstKey) {
    for (auto _ : state) {
      state.PauseTiming();
      auto fresh = std::make_unique<JournalEntriesState>(c.context, c.store);
      waitForIndex(*fresh);
      state.ResumeTiming();
      fresh->setFilter(text.left(1));
      state.PauseTiming();
      fresh.reset();
      state.ResumeTiming();
    }
    return;
  }
  JournalEntriesState journal(c.context, c.store);
  waitForIndex(journal);
  keystroke(
      state, [&](const QString& typed) { journal.setFilter(typed); }, text);
  state.counters["shown"] = static_cast<double>(journal.entries().size());
}
BENCHMARK(BM_JournalFilterKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The page: the field's text changed, the rows filtered, the next picture.
template <typename Page>
void BM_PageFilterKeystrokeWithPicture(benchmark::State& state) {
  LargeCompany& c = company();
  Page page(c.context, c.store);
  page.resize(900, 700);
  (void)page.grab();
  const QString name = c.made.invoices.first().customerName();
  // Made once, as the first keystroke does.
  page.filterField()->setText(typedFor(name, 1));
  for (auto _ : state) {
    state.PauseTiming();
    page.filterField()->setText(typedFor(name, 2));
    state.ResumeTiming();
    page.filterField()->setText(typedFor(name, 3));
    benchmark::DoNotOptimize(page.grab());
  }
}
BENCHMARK_TEMPLATE(BM_PageFilterKeystrokeWithPicture, DashboardPage)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PageFilterKeystrokeWithPicture, JournalEntriesScreen)->Unit(benchmark::kMillisecond);

PaletteRecents& recents() {
  static PaletteRecents kept;
  return kept;
}

// The palette's index, made once for the shell and kept.
PaletteIndex& paletteIndex() {
  static PaletteIndex made(company().store);
  return made;
}

// Making the palette's index on a worker, as the shell does after its
// first picture: the time is the whole, the CPU time the window's thread's.
void BM_PaletteIndexOnWorker(benchmark::State& state) {
  LargeCompany& c = company();
  for (auto _ : state) {
    auto index = std::make_unique<PaletteIndex>(c.store);
    index->warm();
    while (!index->isMade())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    index.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PaletteIndexOnWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the palette over an index already made.
void BM_PaletteOpen(benchmark::State& state) {
  LargeCompany& c = company();
  (void)paletteIndex().records(PaletteKind::client);
  for (auto _ : state) {
    CommandPaletteState palette(c.context, c.store, {}, recents(), paletteIndex());
    palette.setOpenAccount([](const Account&) {});
    benchmark::DoNotOptimize(palette.results().size());
  }
}
BENCHMARK(BM_PaletteOpen)->Unit(benchmark::kMillisecond);

// The first results of a keystroke across all kinds.
void BM_PaletteKeystroke(benchmark::State& state) {
  LargeCompany& c = company();
  CommandPaletteState palette(c.context, c.store, {}, recents(), paletteIndex());
  palette.setOpenAccount([](const Account&) {});
  const QString name = c.made.clients.first().businessName();
  keystroke(
      state, [&](const QString& typed) { palette.setQuery(typed); }, name);
  state.counters["shown"] = static_cast<double>(palette.results().size());
}
BENCHMARK(BM_PaletteKeystroke)->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

}  // namespace
