// The entry of the benchmarks without widgets: one core application, which
// the engine needs to hand results back through the event loop, and through
// which image plugins (JPEG among them) are found. The program's log lines
// are dropped: they are not what is measured, and would bury the figures.
#include <benchmark/benchmark.h>
#include <QCoreApplication>

#include "core/log.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  venquil::setLogSink([](const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
