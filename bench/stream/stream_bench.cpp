// Frame splitter benchmarks: a stream of the module's frames of every kind
// (text and binary data, all six replies), good only or with damaged frames
// and stray bytes among them, fed in blocks of 4096, 64 or 1 bytes. Reports
// MB/s and the time per frame; compare with protocol_bench's parsers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "module_frames.h"
#include "stream/frame_splitter.h"

namespace {

using kova::module::Framing;
using kova::stream::FrameSplitter;
using kova::stream::MonoTime;
using kova::stream::Piece;

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::size_t frames = 0;
};

Stream MixedStream(bool damaged) {
  std::mt19937 rng(7);
  auto value = [&] { return static_cast<float>(rng() % 1000) / 10.0f; };
  Stream s;
  while (s.bytes.size() < 64 * 1024) {
    const kova::module::Readings r{value(), value(), value(), value(), value()};
    const kova::module::TargetSetting t{value(), value(), value()};
    kova::module::Frame f;
    switch (rng() % 8) {
      case 0: f = kova::module::BuildShortTextData(r); break;
      case 1: f = kova::module::BuildLongTextData(r); break;
      case 2:
      case 3: f = kova::module::BuildBinaryData(r); break;
      case 4: f = kova::module::BuildModeReply(rng() % 2 ? Framing::Text : Framing::Binary, 2); break;
      case 5: f = kova::module::BuildReadTargetReply(rng() % 2 ? Framing::Text : Framing::Binary, t); break;
      default: f = kova::module::BuildWriteTargetReply(rng() % 2 ? Framing::Text : Framing::Binary, t); break;
    }
    if (damaged && rng() % 10 == 0) {
      kova::module::CorruptCheck(f);
      const auto g = kova::module::BuildGarbage(1 + rng() % 8, [&] { return rng(); });
      f.insert(f.end(), g.begin(), g.end());
    }
    s.bytes.insert(s.bytes.end(), f.begin(), f.end());
    ++s.frames;
  }
  return s;
}

void Split(benchmark::State& state, const Stream& stream) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  FrameSplitter splitter;
  std::vector<Piece> out;
  out.reserve(stream.frames * 2 + 16);
  std::size_t pieces = 0;
  for (auto _ : state) {
    out.clear();
    for (std::size_t at = 0; at < stream.bytes.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.bytes.size() - at);
      splitter.Feed(stream.bytes.data() + at, n, MonoTime{}, out);
    }
    splitter.Flush(out);
    pieces = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  if (pieces < stream.frames) state.SkipWithError("frames lost");
  const auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.bytes.size()));
  state.counters["frame"] = benchmark::Counter(iterations * static_cast<double>(stream.frames),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Split_GoodFrames(benchmark::State& state) {
  static const Stream stream = MixedStream(false);
  Split(state, stream);
}
void BM_Split_WithDamagedAndStray(benchmark::State& state) {
  static const Stream stream = MixedStream(true);
  Split(state, stream);
}

}  // namespace

BENCHMARK(BM_Split_GoodFrames)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Split_WithDamagedAndStray)->Arg(4096)->Arg(64)->Arg(1);

BENCHMARK_MAIN();
