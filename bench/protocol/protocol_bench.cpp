// Protocol benchmarks: each parser on the frames it meets (short and long
// text data frames, binary data frames, command replies), in the program's
// 4608-byte receive buffer (frames and MB/s; stream_bench splits streams of
// these same frames), and Crc16 beside the bit-by-bit CRC-16/MODBUS
// loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_frames.h"
#include "protocol/frame_checks.h"
#include "protocol/response_parser.h"

namespace {

using kova::protocol::DeviceReadings;
using kova::protocol::FrameView;

// A view that only keeps what it is handed, as cheaply as possible.
class SinkView : public FrameView {
 public:
  // Passing the pointer to DoNotOptimize makes the compiler treat the text as used, so the
  // parser's formatting work can't be dropped; nothing is copied.
  void SetRawText(const char* text) override { benchmark::DoNotOptimize(text); }
  void SetParsedText(const char* text) override { benchmark::DoNotOptimize(text); }
  void ShowMessage(const char* text) override { benchmark::DoNotOptimize(text); }
  // ParseFrame compares this count with the iterations to tell whether the frames were accepted.
  void ActivityIndicator() override { ++turns; }
  DeviceReadings& Readings() override { return readings; }
  int turns = 0;
  DeviceReadings readings;
};

// The parser is chosen at compile time, so the timed loop holds no branch between text and binary.
template <bool kText>
void ParseFrame(benchmark::State& state, const std::vector<std::uint8_t>& frame) {
  // The bytes after the frame are digits, not zeros, so no terminator follows it and a parser has
  // to go by the length. The frame must fit in the 4608 bytes, as the copy below has no check.
  std::vector<std::uint8_t> buffer(4608, '9');
  std::memcpy(buffer.data(), frame.data(), frame.size());
  SinkView view;
  const auto length = static_cast<std::uint16_t>(frame.size());
  for (auto _ : state) {
    if constexpr (kText) {
      kova::protocol::ParseAsciiFrame(view, buffer.data(), length, buffer.size());
    } else {
      kova::protocol::ParseBinaryFrame(view, buffer.data(), length, buffer.size());
    }
    benchmark::ClobberMemory();
  }
  // Relies on one ActivityIndicator call per accepted frame. Any other total marks the run as
  // failed, so the speed of a rejection is never reported as that of a parse.
  if (view.turns != static_cast<int>(state.iterations())) state.SkipWithError("frame rejected");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  // Counts the frame's own bytes, not the whole buffer: 15 per iteration for the short text frame.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.size()));
}

void BM_ParseAscii_ShortData(benchmark::State& s) {
  ParseFrame<true>(s, kova::bench::AsciiShortData());
}
void BM_ParseAscii_LongData(benchmark::State& s) {
  ParseFrame<true>(s, kova::bench::AsciiLongData());
}
void BM_ParseAscii_Reply(benchmark::State& s) {
  ParseFrame<true>(s, kova::bench::AsciiReply());
}
void BM_ParseBinary_Data(benchmark::State& s) {
  ParseFrame<false>(s, kova::bench::BinaryData());
}
void BM_ParseBinary_Reply(benchmark::State& s) {
  ParseFrame<false>(s, kova::bench::BinaryReply());
}
BENCHMARK(BM_ParseAscii_ShortData);
BENCHMARK(BM_ParseAscii_LongData);
BENCHMARK(BM_ParseAscii_Reply);
BENCHMARK(BM_ParseBinary_Data);
BENCHMARK(BM_ParseBinary_Reply);

// The fixed seed gives both CRC benchmarks the same bytes. The top byte is taken because the low
// bits of such a generator repeat after short periods; the first step gives x = 1015568748, hence
// 0x3C.
std::vector<std::uint8_t> Noise(std::size_t n) {
  std::vector<std::uint8_t> data(n);
  std::uint32_t x = 1;
  for (auto& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return data;
}

void BM_Crc16_Table(benchmark::State& state) {
  const auto data = Noise(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kova::protocol::Crc16(data.data(), static_cast<std::uint16_t>(data.size())));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
void BM_Crc16_Bitwise(benchmark::State& state) {
  const auto data = Noise(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kova::protocol::Crc16ModbusBitwise(data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// 24 is the size of the binary data frame, and 65535 the largest length the uint16_t cast keeps:
// 65536 would become 0.
BENCHMARK(BM_Crc16_Table)->Arg(24)->Arg(4096)->Arg(65535);
BENCHMARK(BM_Crc16_Bitwise)->Arg(24)->Arg(4096)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
