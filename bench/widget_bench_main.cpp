// The entry of the benchmarks that make and paint widgets: one widget
// application with the kit installed, offscreen unless a platform is set.
// The program's log lines are dropped, as in core_bench_main.cpp.
#include <benchmark/benchmark.h>
#include <QApplication>

#include "core/log.h"
#include "ui/kit.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  venquil::ui::installKit(app);
  venquil::setLogSink([](const QString&) {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
