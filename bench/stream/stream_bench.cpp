// Frame splitter benchmarks: a stream of the module's frames of every kind
// (text and binary data, all six replies), good only or with damaged frames
// and stray bytes among them, fed in blocks of 4096, 64 or 1 bytes; and
// streams of one frame repeated, the very frames protocol_bench's parsers
// read, so that the time per frame stands beside the parser's. Reports MB/s
// and the time per frame.
//
// Beside them, the inputs that cost the splitter most per byte (runs of start
// bytes, start bytes whose type promises a usual length, replies' heads again
// and again, near misses, lines without CR LF), each 64 KiB, reported in ns
// per byte: none may cost more than 4 times the good frames' stream.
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
// The pieces of each feed go back to the splitter, as the frame stream hands
// back each feed's pieces once it has published them.
void Split(benchmark::State& state, const Stream& stream, bool exact = false) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  FrameSplitter splitter;
  std::vector<Piece> out;
  std::size_t pieces = 0;
  bool unreadable = false;
  auto take = [&] {
    pieces += out.size();
    for (const Piece& p : out) unreadable = unreadable || p.type == PieceType::Unreadable;
    benchmark::DoNotOptimize(out.data());
    splitter.Recycle(out);
  };
  for (auto _ : state) {
    pieces = 0;
    for (std::size_t at = 0; at < stream.bytes.size(); at += chunk) {
      const std::size_t n = std::min(chunk, stream.bytes.size() - at);
      splitter.Feed(stream.bytes.data() + at, n, MonoTime{}, out);
      take();
    }
    splitter.Flush(out);
    take();
  }
  if (pieces < stream.frames) state.SkipWithError("frames lost");
  if (exact && (pieces != stream.frames || unreadable)) state.SkipWithError("not one piece per frame");
  const auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.bytes.size()));
  if (stream.frames != 0) {
    state.counters["frame"] = benchmark::Counter(iterations * static_cast<double>(stream.frames),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  state.counters["byte"] = benchmark::Counter(iterations * static_cast<double>(stream.bytes.size()),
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

// `unit` repeated to 64 KiB; no frames are promised.
Stream Filled(const std::vector<std::uint8_t>& unit) {
  Stream s;
  while (s.bytes.size() < 64 * 1024) s.bytes.insert(s.bytes.end(), unit.begin(), unit.end());
  s.bytes.resize(64 * 1024);
  return s;
}

std::vector<std::uint8_t> Text(const char* text) { return {text, text + std::char_traits<char>::length(text)}; }

// Frames of the module one byte off: a damaged check, or a byte of the body.
Stream NearMisses() {
  std::mt19937 rng(11);
  Stream s;
  while (s.bytes.size() < 64 * 1024) {
    const kova::module::Readings r{21.5f, 40.25f, 9.5f, 11.0f, 13.75f};
    kova::module::Frame f = rng() % 2 ? kova::module::BuildBinaryData(r) : kova::module::BuildLongTextData(r);
    if (rng() % 2) {
      kova::module::CorruptCheck(f);
    } else {
      f[1 + rng() % (f.size() - 1)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    }
    s.bytes.insert(s.bytes.end(), f.begin(), f.end());
  }
  return s;
}

// Bytes the rules look at, drawn at random: start bytes, type bytes,
// letters, CR and LF, hex digits.
Stream TellingBytes() {
  static constexpr char kBytes[] = "##$$ cfgh\r\n09AF";
  std::mt19937 rng(13);
  Stream s;
  while (s.bytes.size() < 64 * 1024) s.bytes.push_back(static_cast<std::uint8_t>(kBytes[rng() % (sizeof kBytes - 1)]));
  return s;
}

// "# " and 22 random bytes: a data frame's head whose CRC fails, again and again.
Stream DataHeads() {
  std::mt19937 rng(17);
  Stream s;
  while (s.bytes.size() < 64 * 1024) {
    s.bytes.push_back('#');
    s.bytes.push_back(' ');
    for (int i = 0; i < 22; ++i) s.bytes.push_back(static_cast<std::uint8_t>(rng()));
  }
  return s;
}

void BM_Worst_HashRun(benchmark::State& state) {
  static const Stream stream = Filled({'#'});
  Split(state, stream);
}
void BM_Worst_DollarRun(benchmark::State& state) {
  static const Stream stream = Filled({'$'});
  Split(state, stream);
}
void BM_Worst_DollarsWithoutCrLf(benchmark::State& state) {
  static const Stream stream = Filled(Text("$1.0$"));
  Split(state, stream);
}
void BM_Worst_HashSpace(benchmark::State& state) {
  static const Stream stream = Filled(Text("# "));
  Split(state, stream);
}
void BM_Worst_ReplyHeads(benchmark::State& state) {
  static const Stream stream = Filled(Text("#cccf#c##g#chhh"));
  Split(state, stream);
}
void BM_Worst_DataHeads(benchmark::State& state) {
  static const Stream stream = DataHeads();
  Split(state, stream);
}
void BM_Worst_NearMisses(benchmark::State& state) {
  static const Stream stream = NearMisses();
  Split(state, stream);
}
void BM_Worst_TellingBytes(benchmark::State& state) {
  static const Stream stream = TellingBytes();
  Split(state, stream);
}
void BM_Worst_HashRunWithCrLf(benchmark::State& state) {
  std::vector<std::uint8_t> unit(200, '#');
  unit.push_back('\r');
  unit.push_back('\n');
  static const Stream stream = Filled(unit);
  Split(state, stream);
}

}  // namespace

BENCHMARK(BM_Split_GoodFrames)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Split_WithDamagedAndStray)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Split_AsciiShortData)->Arg(4096);
BENCHMARK(BM_Split_AsciiLongData)->Arg(4096);
BENCHMARK(BM_Split_AsciiReply)->Arg(4096);
BENCHMARK(BM_Split_BinaryData)->Arg(4096);
BENCHMARK(BM_Split_BinaryReply)->Arg(4096);
BENCHMARK(BM_Worst_HashRun)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Worst_DollarRun)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Worst_DollarsWithoutCrLf)->Arg(4096);
BENCHMARK(BM_Worst_HashSpace)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Worst_ReplyHeads)->Arg(4096);
BENCHMARK(BM_Worst_DataHeads)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Worst_NearMisses)->Arg(4096);
BENCHMARK(BM_Worst_TellingBytes)->Arg(4096)->Arg(64)->Arg(1);
BENCHMARK(BM_Worst_HashRunWithCrLf)->Arg(4096);

BENCHMARK_MAIN();
