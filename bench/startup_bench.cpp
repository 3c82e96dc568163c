// Start-up and memory of the whole program, each in a process of its own:
// the first frame of the login screen and of a restored shell on the large
// company (10,000 invoices, 100,000 journal entries...) against a plain Qt
// window started the same way (the "x_bare" counter is the ratio), and the
// resident memory with that company open, after its load and after visiting
// every area.
//
// The company is written once per run (about a minute); set
// VENQUIL_LARGE_COMPANY to a data file written by `startup_probe prepare
// FILE` to reuse one.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

namespace {

QString probe(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

// The named numbers of the probe's output ("name value" pairs); empty when
// it failed.
std::map<QString, double> run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VENQUIL_LAUNCH_NS"),
                     QString::number(static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec));
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(600'000) || process.exitCode() != 0) return {};
  // The program logs to the same output: only lines of "name number" pairs count.
  static const QRegularExpression figures(QStringLiteral("^([a-z_]+ -?[0-9.]+ ?)+$"));
  std::map<QString, double> values;
  for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    if (!figures.match(line.trimmed()).hasMatch()) continue;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < words.size(); i += 2)
      values[words[i]] = words[i + 1].toDouble();
  }
  return values;
}

const QString& largeCompany() {
  static const QString path = [] {
    const QString given = qEnvironmentVariable("VENQUIL_LARGE_COMPANY");
    if (!given.isEmpty()) return given;
    const QString made = scratch().filePath(QStringLiteral("large.sqlite"));
    std::fprintf(stderr, "writing the large company...\n");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(probe(QStringLiteral("startup_probe")), {QStringLiteral("prepare"), made});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return QString();
    return made;
  }();
  return path;
}

double bareFrameMs() {
  const auto values = run(probe(QStringLiteral("startup_bare")), {});
  const auto it = values.find(QStringLiteral("first_frame_ms"));
  return it == values.end() ? -1 : it->second;
}

void BM_FirstFrameBare(benchmark::State& state) {
  for (auto _ : state) {
    const double ms = bareFrameMs();
    if (ms < 0) return state.SkipWithError("the bare window did not paint");
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_FirstFrameBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// `mode` of the probe on `file`, against a bare window started right after.
void firstFrame(benchmark::State& state, const QString& mode, const QString& file) {
  if (file.isEmpty()) return state.SkipWithError("no data file");
  // The first start makes the file or warms the page cache.
  (void)run(probe(QStringLiteral("startup_probe")), {mode, file});
  double total = 0;
  double bare = 0;
  for (auto _ : state) {
    const auto values = run(probe(QStringLiteral("startup_probe")), {mode, file});
    const auto it = values.find(QStringLiteral("first_frame_ms"));
    if (it == values.end()) return state.SkipWithError("the window did not paint");
    state.SetIterationTime(it->second / 1000.0);
    total += it->second;
    bare += bareFrameMs();
  }
  state.counters["x_bare"] = bare > 0 ? total / bare : 0;
}

void BM_FirstFrameLogin(benchmark::State& state) {
  firstFrame(state, QStringLiteral("login"), scratch().filePath(QStringLiteral("empty.sqlite")));
}
BENCHMARK(BM_FirstFrameLogin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstFrameRestoredShell(benchmark::State& state) { firstFrame(state, QStringLiteral("shell"), largeCompany()); }
BENCHMARK(BM_FirstFrameRestoredShell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory in MB, as /proc/self/status gives it: VmRSS now, VmHWM the
// peak, after the company's load and after visiting every area.
void BM_ResidentMemory(benchmark::State& state) {
  const QString file = largeCompany();
  if (file.isEmpty()) return state.SkipWithError("no data file");
  std::map<QString, double> values;
  for (auto _ : state) {
    values = run(probe(QStringLiteral("startup_probe")), {QStringLiteral("visit"), file});
    if (values.empty()) return state.SkipWithError("the visit failed");
  }
  for (const char* name : {"loaded_rss_kb", "loaded_hwm_kb", "visited_rss_kb", "visited_hwm_kb"}) {
    QString key = QString::fromLatin1(name);
    const double mb = values[key] / 1024.0;
    key.chop(3);
    state.counters[(key + QStringLiteral("_mb")).toStdString()] = mb;
  }
  state.counters["invoices"] = values[QStringLiteral("invoices")];
  state.counters["journal_entries"] = values[QStringLiteral("journal_entries")];
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
