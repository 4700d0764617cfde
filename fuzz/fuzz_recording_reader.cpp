// libFuzzer target: the recording reader on any bytes. It never reads out of
// bounds, its counts add up to the rows it gave, and what it read, written
// again by the writers, reads back the same: the reader takes every line the
// writers give for a record it accepted.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stream/record_writers.h"
#include "stream/recording_reader.h"

using namespace kova::stream;

namespace {

struct Pass {
  std::vector<std::string> lines;  // each row as the writers give it again
  RecordingFormat format = RecordingFormat::Unknown;
  RecordingReader::Result end = RecordingReader::Result::End;
};

Pass Read(const std::uint8_t* data, std::size_t size) {
  RecordingReader reader;
  reader.OpenMemory(data, size);
  RecordingRow row;
  Pass pass;
  unsigned long long rows = 0, lastLine = 0;
  while ((pass.end = reader.Next(row)) == RecordingReader::Result::Row) {
    ++rows;
    if (row.line <= lastLine) std::abort();  // in file order, one row per line
    lastLine = row.line;
    const bool csv = reader.Format() == RecordingFormat::Csv;
    if (row.type == RecordingRow::Type::Event) {
      if (!csv) pass.lines.push_back(JsonLine(row.event));
    } else {
      pass.lines.push_back(csv ? CsvRow(row.record) : JsonLine(row.record));
    }
  }
  const RecordingCounts& c = reader.Counts();
  if (c.passed + c.failed + c.unreadableRuns + c.events != rows) std::abort();
  if (reader.BadLines().size() > RecordingReader::kBadLinesKept ||
      reader.BadLines().size() > c.badLines) {
    std::abort();
  }
  if (reader.BytesRead() != size) {
    if (pass.end != RecordingReader::Result::Error) std::abort();
  }
  if ((pass.end == RecordingReader::Result::Error) == reader.Error().empty()) std::abort();
  pass.format = reader.Format();
  return pass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Pass first = Read(data, size);
  if (first.end == RecordingReader::Result::Error || first.lines.empty()) return 0;
  std::string again = first.format == RecordingFormat::Csv ? std::string(CsvHeader()) + "\n" : "";
  for (const std::string& line : first.lines) again += line;
  const Pass second = Read(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  if (second.end != RecordingReader::Result::End || second.format != first.format) std::abort();
  if (second.lines != first.lines) std::abort();
  return 0;
}
