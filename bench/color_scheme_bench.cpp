// What a theme switch costs before any widget repaints: generating the schemes.
#include <benchmark/benchmark.h>

#include "ui/color_scheme.h"
#include "ui/hct.h"

namespace {

using venquil::ui::Brightness;
using venquil::ui::ColorScheme;

void BM_SchemeFromSeed(benchmark::State& state) {
  const Brightness brightness = state.range(0) ? Brightness::dark : Brightness::light;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ColorScheme::fromSeed(QColor(0x1e88e5), brightness));
  }
}
BENCHMARK(BM_SchemeFromSeed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One tone of a palette; out-of-gamut requests take the slower bisection path.
void BM_SolveHct(benchmark::State& state) {
  const double chroma = static_cast<double>(state.range(0));
  double tone = 0;
  for (auto _ : state) {
    tone = tone >= 99 ? 1 : tone + 1;
    benchmark::DoNotOptimize(venquil::ui::Hct::solveToArgb(282.0, chroma, tone));
  }
}
BENCHMARK(BM_SolveHct)->Arg(16)->Arg(200);

}  // namespace
