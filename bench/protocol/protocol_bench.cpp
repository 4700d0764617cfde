// Protocol benchmarks: each parser on the frames it meets (short and long
// text data frames, binary data frames, command replies), in the program's
// 4608-byte receive buffer (frames and MB/s; stream_bench splits streams of
// these same frames), and Crc16 beside the bit-by-bit CRC-16/MODBUS
// loop over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/frame_checks.h"
#include "protocol/response_parser.h"

namespace {

using kova::protocol::DeviceReadings;
using kova::protocol::FrameView;

// A view that only keeps what it is handed, as cheaply as possible.
class SinkView : public FrameView {
 public:
  void SetRawText(const char* text) override { benchmark::DoNotOptimize(text); }
  void SetParsedText(const char* text) override { benchmark::DoNotOptimize(text); }
  void ShowMessage(const char* text) override { benchmark::DoNotOptimize(text); }
  void ActivityIndicator() override { ++turns; }
  DeviceReadings& Readings() override { return readings; }
  int turns = 0;
  DeviceReadings readings;
};

// "23 20 00" -> bytes: pairs of uppercase hexadecimal digits, one blank apart.
std::vector<std::uint8_t> Hex(const char* text) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < std::strlen(text); i += 3) {
    out.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return out;
}

std::vector<std::uint8_t> Ascii(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

template <bool kText>
void ParseFrame(benchmark::State& state, const std::vector<std::uint8_t>& frame) {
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
  if (view.turns != static_cast<int>(state.iterations())) state.SkipWithError("frame rejected");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.size()));
}

void BM_ParseAscii_ShortData(benchmark::State& s) {
  ParseFrame<true>(s, Ascii("$ 25.3 45.606\r\n"));
}
void BM_ParseAscii_LongData(benchmark::State& s) {
  ParseFrame<true>(s, Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n"));
}
void BM_ParseAscii_Reply(benchmark::State& s) {
  ParseFrame<true>(s, Ascii("$cmdb 25.0 50.0 11.5068\r\n"));
}
void BM_ParseBinary_Data(benchmark::State& s) {
  ParseFrame<false>(s, Hex("23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B"));
}
void BM_ParseBinary_Reply(benchmark::State& s) {
  ParseFrame<false>(s, Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F"));
}
BENCHMARK(BM_ParseAscii_ShortData);
BENCHMARK(BM_ParseAscii_LongData);
BENCHMARK(BM_ParseAscii_Reply);
BENCHMARK(BM_ParseBinary_Data);
BENCHMARK(BM_ParseBinary_Reply);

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
BENCHMARK(BM_Crc16_Table)->Arg(24)->Arg(4096)->Arg(65535);
BENCHMARK(BM_Crc16_Bitwise)->Arg(24)->Arg(4096)->Arg(65535);

}  // namespace

BENCHMARK_MAIN();
