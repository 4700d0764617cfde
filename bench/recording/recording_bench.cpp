// The recording reader on a day at 10 frames a second (864,000 frames,
// about 130 MB of CSV): the whole file read row by row, as the monitor's
// Open and kova convert read it. Target: well under 2 s a day. Build in the
// release preset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "day_recording.h"
#include "stream/recording_reader.h"

namespace {

using kova::stream::Format;
using kova::stream::RecordingReader;
using kova::stream::RecordingRow;

// Written once per format into the temporary folder, removed at exit.
const std::string& DayFile(Format format) {
  static struct Files {
    std::string csv, jsonl;
    ~Files() {
      std::error_code ignored;
      if (!csv.empty()) std::filesystem::remove(csv, ignored);
      if (!jsonl.empty()) std::filesystem::remove(jsonl, ignored);
    }
  } files;
  std::string& path = format == Format::Csv ? files.csv : files.jsonl;
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() /
            (format == Format::Csv ? "kova-bench-day.csv" : "kova-bench-day.jsonl"))
               .string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || !kova::bench::WriteDayRecording(out, format, kova::bench::kDayRows)) std::abort();
    std::fclose(out);
  }
  return path;
}

void ReadDay(benchmark::State& state, Format format) {
  const std::string& path = DayFile(format);
  std::uint64_t bytes = 0, rows = 0;
  for (auto _ : state) {
    RecordingReader reader;
    if (!reader.Open(path)) {
      state.SkipWithError(reader.Error().c_str());
      return;
    }
    RecordingRow row;
    std::uint64_t n = 0;
    while (reader.Next(row) == RecordingReader::Result::Row) ++n;
    if (reader.Counts().badLines != 0 || n < kova::bench::kDayRows) {
      state.SkipWithError("the day did not read back whole");
      return;
    }
    bytes += reader.BytesRead();
    rows += n;
    benchmark::DoNotOptimize(row);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
  state.counters["ns_per_row"] = benchmark::Counter(
      static_cast<double>(rows), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadDayCsv(benchmark::State& state) { ReadDay(state, Format::Csv); }
void BM_ReadDayJsonLines(benchmark::State& state) { ReadDay(state, Format::JsonLines); }
BENCHMARK(BM_ReadDayCsv)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadDayJsonLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
