// The trend plot's model on a day of readings at 10 a second (864000, with a
// failed frame every 200): one repaint of an 800 x 300 plot per iteration,
// for each time span, plus the cost of taking one reading in.
#include <benchmark/benchmark.h>

#include <cmath>

#include "monitor/plot_model.h"

namespace {

using kova::monitor::Millis;
using kova::monitor::PlotModel;
using kova::monitor::Reading;
using kova::monitor::Span;
using kova::monitor::TrendData;

constexpr Millis kDay = 24LL * 3600 * 1000;

Reading At(Millis t) {
  Reading r;
  r.t = t;
  const double x = static_cast<double>(t);
  r.v[kova::monitor::kT] = static_cast<float>(22 + 3 * std::sin(x / 3.6e6) + 0.1 * std::sin(x / 900));
  r.v[kova::monitor::kRH] = static_cast<float>(50 + 10 * std::cos(x / 5.4e6));
  r.v[kova::monitor::kDewp] = static_cast<float>(11 + 2 * std::sin(x / 4e6));
  return r;
}

const TrendData& DayOfReadings() {
  static const TrendData* data = [] {
    auto* d = new TrendData();
    for (Millis t = 0; t < kDay; t += 100) {
      if ((t / 100) % 200 == 0) d->AddFailure(t);
      d->Add(At(t));
    }
    return d;
  }();
  return *data;
}

void BM_Repaint(benchmark::State& state) {
  const TrendData& data = DayOfReadings();
  PlotModel model;
  model.SetSpan(static_cast<Span>(state.range(0)));
  const kova::monitor::TimeBase base;
  for (auto _ : state) {
    model.Invalidate();  // a whole repaint each time, the worst case
    auto frame = model.Render(data, kDay, 800, 300, base);
    benchmark::DoNotOptimize(frame.drawing.shapes.data());
  }
  state.SetLabel(kova::monitor::SpanName(model.GetSpan()));
}
BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_AddReading(benchmark::State& state) {
  TrendData data;
  Millis t = 0;
  for (auto _ : state) {
    data.Add(At(t));
    t += 100;
  }
}
BENCHMARK(BM_AddReading);

}  // namespace

BENCHMARK_MAIN();
