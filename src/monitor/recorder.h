// Recording: every record of the program hub written to a CSV file with the
// frame stream's one CSV writer, flushed per row, from Start until Stop.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "stream/link_stats.h"
#include "stream/record_writers.h"

namespace kova::monitor {

class Recorder {
 public:
  explicit Recorder(stream::RecordHub& hub) : hub_(hub) {}
  ~Recorder() { Stop(); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates (or empties) `path` and records into it from the next record
  // on, in place of any file being recorded. When the file cannot be
  // created, gives the reason in the person's words (file_error.h) and
  // nothing changes.
  std::optional<std::string> Start(const std::string& path);
  void Stop();
  bool Recording() const { return writer_ != nullptr; }
  unsigned long long Rows() const { return writer_ ? writer_->Rows() : 0; }
  const std::string& Path() const { return path_; }
  // "Not recording", "Recording to run.csv: 12 rows", and "..., a write
  // failed: No space left on device" once the file stopped taking rows;
  // after Stop, until the next recording, "Recorded 1,234 frames to
  // run.csv" (with the failed write and its reason, if one failed).
  std::string StatusText() const;

 private:
  stream::RecordHub& hub_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<stream::StreamWriter> writer_;
  std::string path_;
  std::optional<unsigned long long> stoppedRows_;  // rows of the file last stopped
  std::string stoppedError_;  // why the stopped recording's write failed
  bool stoppedGood_ = true;
};

// 1234567 as "1,234,567".
std::string GroupThousands(unsigned long long n);

// The last part of a path (after the last "/" or "\").
std::string FileNameOf(const std::string& path);

}  // namespace kova::monitor
