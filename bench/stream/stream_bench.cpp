// Frame splitter benchmarks: a stream of the module's frames of every kind
// (text and binary data, all six replies), good only or with damaged frames
// and stray bytes among them, fed in blocks of 4096, 64 or 1 bytes; and
// streams of one frame repeated, the very frames protocol_bench's parsers
// read, so that the time per frame stands beside the parser's. Reports MB/s
// and the time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_frames.h"
#include "module_frames.h"
#include "stream/frame_splitter.h"

namespace {

using kova::module::Framing;
using kova::stream::FrameSplitter;
using kova::stream::MonoTime;
using kova::stream::Piece;
using kova::stream::PieceType;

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

// `frame` repeated to 64 KiB.
Stream Repeated(const std::vector<std::uint8_t>& frame) {
  Stream s;
  while (s.bytes.size() < 64 * 1024) {
    s.bytes.insert(s.bytes.end(), frame.begin(), frame.end());
    ++s.frames;
  }
  return s;
}

// `exact`: the stream holds good frames only, each must come out as one piece.
void Split(benchmark::State& state, const Stream& stream, bool exact = false) {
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
  const bool unreadable =
      std::any_of(out.begin(), out.end(), [](const Piece& p) { return p.type == PieceType::Unreadable; });
  if (exact && (pieces != stream.frames || unreadable)) state.SkipWithError("not one piece per frame");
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

// One kind of frame at a time: the frames of protocol_bench's BM_Parse* cases.
void BM_Split_AsciiShortData(benchmark::State& state) {
  static const Stream stream = Repeated(kova::bench::AsciiShortData());
  Split(state, stream, true);
}
void BM_Split_AsciiLongData(benchmark::State& state) {
  static const Stream stream = Repeated(kova::bench::AsciiLongData());
  Split(state, stream, true);
}
void BM_Split_AsciiReply(benchmark::State& state) {
  static const Stream stream = Repeated(kova::bench::AsciiReply());
  Split(state, stream, true);
}
void BM_Split_BinaryData(benchmark::State& state) {
  static const Stream stream = Repeated(kova::bench::BinaryData());
  Split(state, stream, true);
}
void BM_Split_BinaryReply(benchmark::State& state) {
  static const Stream stream = Repeated(kova::bench::BinaryReply());
  Split(state, stream, true);
}

}  // namespace

BENCHMARK(BM_Split_GoodFrames)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Split_WithDamagedAndStray)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Split_AsciiShortData)->Arg(4096);
BENCHMARK(BM_Split_AsciiLongData)->Arg(4096);
BENCHMARK(BM_Split_AsciiReply)->Arg(4096);
BENCHMARK(BM_Split_BinaryData)->Arg(4096);
BENCHMARK(BM_Split_BinaryReply)->Arg(4096);

BENCHMARK_MAIN();
