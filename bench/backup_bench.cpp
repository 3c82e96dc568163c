// Backups of a company of 100,000 records: the export as the file form, the
// reading of a backup document, the restore into memory (the guest, whose
// workspace goes to the local backup) and into the embedded engine (a
// signed-in account, in batches), with the peak growth of resident memory over the
// document's size; the import of a backup file as the settings page does it;
// and a 12 MB backup uploaded to Drive and restored from it, played on
// loopback.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "backend/embedded/embedded_backend.h"
#include "backend/google/api_authorization.h"
#include "services/backup_document.h"
#include "services/backup_service.h"
#include "services/firestore_service.h"
#include "services/google_drive_service.h"
#include "services/mock_db_service.h"
#include "support/async.h"
#include "support/fake_drive.h"
#include "support/fake_google.h"
#include "support/fake_services.h"
#include "support/recording_document_database.h"
#include "support/scripted_sign_in.h"
#include "workspace_generator.h"

namespace {

using namespace venquil;

WorkspaceLists listsOf(const workspace::Workspace& w) {
  WorkspaceLists lists;
  lists.of<Company>() = {w.company};
  lists.of<Staff>() = w.staff;
  lists.of<Invoice>() = w.invoices;
  lists.of<Client>() = w.clients;
  lists.of<CatalogItem>() = w.items;
  lists.of<Account>() = w.accounts;
  lists.of<JournalEntry>() = w.journalEntries;
  return lists;
}

// 100,000 records: the generator's company with fewer journal entries.
const WorkspaceLists& hundredThousand() {
  static const WorkspaceLists lists = [] {
    const workspace::Sizes sizes{.journalEntries = 100'000 - 10'000 - 1'000 - 1'000 - 200 - 5 - 1};
    return listsOf(workspace::generate(7, sizes, {.email = QStringLiteral("bench@example.com")}));
  }();
  return lists;
}

const std::string& fileForm() {
  static const std::string text = backup::encodeFileForm(hundredThousand(), QStringLiteral("2025-03-05T10:00:00.000"));
  return text;
}

// Resident memory, sampled every millisecond while `work` runs: its peak
// above where it started (pages the allocator reserved but never touched
// do not count).
template <typename Work>
double peakMemoryGrowth(Work&& work) {
  const auto resident = [] {
    long pages = 0;
    long residentPages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
      std::fclose(f);
    }
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE));
  };
  malloc_trim(0);
  const double start = resident();
  std::atomic<bool> done{false};
  std::atomic<double> peak{start};
  std::thread sampler([&] {
    while (!done.load()) {
      const double now = resident();
      if (now > peak.load()) peak.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  work();
  done.store(true);
  sampler.join();
  return peak.load() - start;
}

class SaveTo : public FileDialogs {
 public:
  explicit SaveTo(QString path) : path_(std::move(path)) {}
  QCoro::Task<std::optional<QString>> openFile(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString, QString) override {
    const std::optional<QString> path = path_;
    co_return path;
  }

 private:
  QString path_;
};

void BM_ExportFileForm100k(benchmark::State& state) {
  const WorkspaceLists& lists = hundredThousand();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = backup::encodeFileForm(lists, QStringLiteral("2025-03-05T10:00:00.000"));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["doc MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportFileForm100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole export: the store's lists, the text on a worker, the file
// replaced through a save file.
void BM_DownloadBackup100k(benchmark::State& state) {
  QTemporaryDir dir;
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase db;
  FirestoreService cloud(db);
  test::MemoryPreferences preferences;
  MockDbService store(signIn, cloud, preferences);
  store.setCurrentUserEmail(kGuestEmail.toString());
  store.setSafetyCopyFolder(dir.filePath(QStringLiteral("safety")));
  const std::string text = backup::encodeDriveForm(hundredThousand(), QStringLiteral("t"));
  if (test::await(store.restoreFromBackup(QByteArray::fromStdString(text))))
    state.SkipWithError("the workspace did not restore");
  SaveTo dialogs(dir.filePath(QStringLiteral("backup.json")));
  FileSaver saver(dialogs);
  BackupService backups(store, saver);
  for (auto _ : state) {
    test::await(backups.downloadBackup());
  }
  state.counters["file MB"] = static_cast<double>(QFileInfo(dir.filePath(QStringLiteral("backup.json"))).size()) / 1e6;
}
BENCHMARK(BM_DownloadBackup100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReadBackup100k(benchmark::State& state) {
  const std::string& text = fileForm();
  for (auto _ : state) {
    const backup::ReadBackup read = backup::read(text);
    if (read.lists.recordCount() != 100'000) state.SkipWithError("not every record read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadBackup100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The guest: the document read, the safety copy of the workspace it
// replaces, the lists in memory and the local backup written.
// Argument 0: into an empty workspace; 1: replacing one of the same size.
void BM_GuestRestore100k(benchmark::State& state) {
  QTemporaryDir dir;
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase db;
  FirestoreService cloud(db);
  backend::embedded::EmbeddedBackend engine(
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("bench.sqlite")), .passwordHashIterations = 1000});
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<MockDbService>(signIn, cloud, engine.preferences());
    store->setCurrentUserEmail(kGuestEmail.toString());
    store->setSafetyCopyFolder(dir.filePath(QStringLiteral("safety")));
    if (state.range(0) == 1 && test::await(store->restoreFromBackup(QByteArray::fromStdString(fileForm()))))
      state.SkipWithError("no workspace");
    // The bytes as a file's reading hands them over: made before, and the
    // restore's own.
    QByteArray bytes = QByteArray::fromStdString(fileForm());
    state.ResumeTiming();
    growth = peakMemoryGrowth([&] {
      if (test::await(store->restoreFromBackup(std::move(bytes)))) state.SkipWithError("the restore failed");
    });
  }
  const double utf8 = static_cast<double>(fileForm().size());
  state.counters["doc MB"] = utf8 / 1e6;
  state.counters["peak RSS growth MB"] = growth / 1e6;
  state.counters["growth / doc"] = growth / utf8;
}
BENCHMARK(BM_GuestRestore100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A backup file imported as the settings page does it: the file read off the
// UI thread and checked as UTF-8, then restored into an empty guest
// workspace. The peak counts everything the text passes through on its way.
void BM_FileImport100k(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("backup.json"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(fileForm().data(), static_cast<qint64>(fileForm().size())) != static_cast<qint64>(fileForm().size()))
      state.SkipWithError("the backup file could not be written");
  }
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase db;
  FirestoreService cloud(db);
  test::MemoryPreferences preferences;
  SaveTo dialogs(dir.filePath(QStringLiteral("unused.json")));
  FileSaver saver(dialogs);
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<MockDbService>(signIn, cloud, preferences);
    store->setCurrentUserEmail(kGuestEmail.toString());
    store->setSafetyCopyFolder(dir.filePath(QStringLiteral("safety")));
    BackupService backups(*store, saver);
    state.ResumeTiming();
    growth = peakMemoryGrowth([&] {
      auto json = test::await(backup::readFile(path));
      const RestoreOutcome outcome = test::await(backups.importBackup(std::move(json), {}));
      if (outcome.kind != RestoreOutcome::Kind::restored) state.SkipWithError("the import failed");
    });
  }
  const double utf8 = static_cast<double>(fileForm().size());
  state.counters["doc MB"] = utf8 / 1e6;
  state.counters["peak RSS growth MB"] = growth / 1e6;
  state.counters["growth / doc"] = growth / utf8;
}
BENCHMARK(BM_FileImport100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A signed-in account on the embedded engine: 200 batches of 500 into SQLite.
void BM_EmbeddedRestore100k(benchmark::State& state) {
  QTemporaryDir dir;
  backend::embedded::EmbeddedBackend engine(
      backend::embedded::Options{.path = dir.filePath(QStringLiteral("bench.sqlite")), .passwordHashIterations = 1000});
  FirestoreService cloud(engine.documents());
  test::await(
      engine.signIn().createUserWithEmailAndPassword(QStringLiteral("bench@example.com"), QStringLiteral("secret1")));
  double growth = 0;
  for (auto _ : state) {
    // Into an empty workspace, over the documents of the last round.
    state.PauseTiming();
    auto store = std::make_unique<MockDbService>(engine.signIn(), cloud, engine.preferences());
    store->setCurrentUserEmail(QStringLiteral("bench@example.com"));
    QByteArray bytes = QByteArray::fromStdString(fileForm());
    state.ResumeTiming();
    growth = peakMemoryGrowth([&] {
      if (test::await(store->restoreFromBackup(std::move(bytes)))) state.SkipWithError("the restore failed");
    });
  }
  state.counters["peak RSS growth MB"] = growth / 1e6;
  state.counters["growth / doc"] = growth / static_cast<double>(fileForm().size());
}
BENCHMARK(BM_EmbeddedRestore100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A 12 MB backup to Drive on loopback, resumable in 4 MiB chunks.
void BM_DriveUpload12MB(benchmark::State& state) {
  test::fake_google::FakeGoogle google;
  test::fake_google::HttpClientBrowser browser;
  backend::google::ApiAuthorization auth(
      backend::google::GoogleSignInOptions{.clientId = test::fake_google::kClientId,
                                           .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
                                           .tokenEndpoint = google.server.url(QStringLiteral("/token"))},
      browser);
  test::FakeDrive drive;
  backend::google::DriveClientOptions options;
  options.apiHost = drive.host();
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase db;
  FirestoreService cloud(db);
  test::MemoryPreferences preferences;
  MockDbService store(signIn, cloud, preferences);
  store.setCurrentUserEmail(kGuestEmail.toString());
  // About 12 MB in the Drive form.
  WorkspaceLists lists = hundredThousand();
  lists.of<Invoice>() = lists.of<Invoice>().mid(0, 8'500);
  lists.of<JournalEntry>().clear();
  const std::string text = backup::encodeDriveForm(lists, QStringLiteral("t"));
  if (test::await(store.restoreFromBackup(QByteArray::fromStdString(text))))
    state.SkipWithError("the workspace did not restore");
  GoogleDriveService service(store, auth, options);
  if (!test::await(service.backupToDrive()).isDone()) state.SkipWithError("the first backup failed");
  for (auto _ : state) {
    drive.server.requests.clear();
    if (!test::await(service.backupToDrive()).isDone()) state.SkipWithError("a backup failed");
  }
  const qint64 size = drive.files.value(0).content.size();
  state.SetBytesProcessed(size * state.iterations());
  state.counters["upload MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_DriveUpload12MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same 12 MB backup read back from Drive on loopback and restored into
// the guest's workspace.
void BM_DriveRestore12MB(benchmark::State& state) {
  test::fake_google::FakeGoogle google;
  test::fake_google::HttpClientBrowser browser;
  backend::google::ApiAuthorization auth(
      backend::google::GoogleSignInOptions{.clientId = test::fake_google::kClientId,
                                           .authorizationEndpoint = google.server.url(QStringLiteral("/auth")),
                                           .tokenEndpoint = google.server.url(QStringLiteral("/token"))},
      browser);
  test::FakeDrive drive;
  backend::google::DriveClientOptions options;
  options.apiHost = drive.host();
  QTemporaryDir dir;
  test::ScriptedSignInService signIn;
  test::RecordingDocumentDatabase db;
  FirestoreService cloud(db);
  test::MemoryPreferences preferences;
  MockDbService store(signIn, cloud, preferences);
  store.setCurrentUserEmail(kGuestEmail.toString());
  store.setSafetyCopyFolder(dir.filePath(QStringLiteral("safety")));
  WorkspaceLists lists = hundredThousand();
  lists.of<Invoice>() = lists.of<Invoice>().mid(0, 8'500);
  lists.of<JournalEntry>().clear();
  const std::string text = backup::encodeDriveForm(lists, QStringLiteral("t"));
  drive.files.append(test::FakeDrive::File{.id = QStringLiteral("backup-1"),
                                           .name = GoogleDriveService::kFileName,
                                           .content = QByteArray(text.data(), static_cast<qsizetype>(text.size()))});
  GoogleDriveService service(store, auth, options);
  double growth = 0;
  for (auto _ : state) {
    growth = peakMemoryGrowth([&] {
      if (!test::await(service.restoreFromDrive({})).isDone()) state.SkipWithError("a restore failed");
    });
  }
  state.counters["doc MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak RSS growth MB"] = growth / 1e6;
}
BENCHMARK(BM_DriveRestore12MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
