// The entry of the benchmarks without widgets: one core application, which
// the engine needs to hand results back through the event loop, and through
// which image plugins (JPEG among them) are found.
#include <benchmark/benchmark.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
