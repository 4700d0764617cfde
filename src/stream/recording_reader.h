// Reading a recording again: a file that kova monitor or the monitor window
// wrote, in CSV (with its header) or JSON lines, row by row in constant
// memory. The columns and keys are the writers' own (record_writers.h), so a
// recording reads back to the records and events that were written.
//
// Lenient where a recording may be damaged, strict where a number is read:
// a line that cannot be read is counted and kept with its line number and
// the reader goes on; a last line without its line end (the writer was
// ended in the middle of it) is reported as cut short; a file whose first
// line is neither the CSV header nor a record in JSON lines is not a
// recording, and nothing of it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stream/link_stats.h"

namespace kova::stream {

enum class RecordingFormat { Unknown, Csv, JsonLines };
const char* Name(RecordingFormat format);  // "unknown", "CSV", "JSON lines"

struct RecordingRow {
  enum class Type { Frame, Event };
  Type type = Type::Frame;
  FrameRecord record;  // Type::Frame: a frame or an unreadable run (no `mono`)
  PortEvent event;     // Type::Event
  // The UTC offset written beside the time, in seconds east of UTC: the wall
  // time plus the offset is the local time the line shows.
  int utcOffset = 0;
  unsigned long long line = 0;  // 1 for the file's first line

  WallTime Wall() const { return type == Type::Frame ? record.wall : event.wall; }
};

struct RecordingCounts {
  unsigned long long passed = 0;          // frames whose check passed
  unsigned long long failed = 0;          // frames whose check failed
  unsigned long long unreadableRuns = 0;  // rows of kind unreadable
  unsigned long long unreadableBytes = 0; // their bytes
  unsigned long long events = 0;          // port-open, port-lost, port-back, port-refused
  unsigned long long badLines = 0;        // lines that cannot be read
};

struct BadLine {
  unsigned long long line = 0;
  std::string reason;  // "T is not a number: 2x.5", "the line is cut short"
};

class RecordingReader {
 public:
  // Bad lines kept with their reasons (all are counted).
  static constexpr std::size_t kBadLinesKept = 100;
  // A line longer than this is a bad line (and is skipped, not held).
  static constexpr std::size_t kLongestLine = 1 << 20;

  RecordingReader();
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // The file at `path` (the name's bytes as fopen takes them). False, with
  // Error(), when it cannot be opened.
  bool Open(const std::string& path);
  // `size` bytes at `data`, which must outlive the reading.
  void OpenMemory(const void* data, std::size_t size);

  enum class Result { Row, End, Error };
  // The next record or event into `row` (whose buffers are reused: one row
  // object read into again and again allocates nothing once warm). Error:
  // not a recording, or the file could not be read (Error()); End: the last
  // line was read, and the file is closed.
  Result Next(RecordingRow& row);

  RecordingFormat Format() const { return format_; }
  const RecordingCounts& Counts() const { return counts_; }
  // The first kBadLinesKept bad lines, in file order.
  const std::vector<BadLine>& BadLines() const { return badLines_; }
  // True once the last line turned out to have no line end.
  bool CutShort() const { return cutShort_; }
  const std::string& Error() const { return error_; }
  // Progress: the bytes read so far, of Size() (0 when unknown).
  std::uint64_t BytesRead() const { return consumed_; }
  std::uint64_t Size() const { return size_; }

  struct Fields;  // one line's cells by column (recording_reader.cpp)

 private:
  enum class Line { Got, TooLong, End, Error };
  Line NextLine(const char*& begin, std::size_t& length);
  bool Fill();
  bool ReadHeader(const char* line, std::size_t length);
  bool Decode(const char* line, std::size_t length, RecordingRow& row, std::string& reason);
  void Bad(std::string reason);

  std::FILE* file_ = nullptr;
  const char* memory_ = nullptr;
  std::size_t memoryLeft_ = 0;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes in buffer_
  bool eof_ = false;
  bool skipping_ = false;      // inside a line too long to hold
  bool unterminated_ = false;  // the line just taken had no line end
  bool started_ = false;
  unsigned long long lineNumber_ = 0;
  std::uint64_t consumed_ = 0, size_ = 0;
  RecordingFormat format_ = RecordingFormat::Unknown;
  std::vector<int> csvSlots_;  // per CSV cell, where it goes (recording_reader.cpp)
  RecordingCounts counts_;
  std::vector<BadLine> badLines_;
  bool cutShort_ = false;
  std::string error_;
  std::unique_ptr<Fields> fields_;
};

}  // namespace kova::stream
