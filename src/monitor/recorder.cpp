// Recording the program hub's records as CSV.
#include "monitor/recorder.h"

#include "monitor/file_error.h"

#include <cerrno>
#include <cstring>

namespace kova::monitor {

// Either separator counts, whatever the platform; a path that ends in one gives an empty name.
std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> Recorder::Start(const std::string& path) {
  errno = 0;
  // Binary: rows end in "\n" on every platform, as the writer makes them.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return FileProblemText(LastOpenError());
  // Only once the new file is open, so a failed open leaves the running recording as it was.
  Stop();
  // Stop has just stored the old recording's count; it must not outlive the start of a new one.
  stoppedRows_.reset();
  file_ = file;
  path_ = path;
  writer_ = std::make_unique<stream::StreamWriter>(file_, stream::Format::Csv);
  hub_.Add(writer_.get());
  return std::nullopt;
}

// Harmless when nothing is recording, so Start and the destructor call it freely. The order
// matters: the results are copied while the writer exists, the hub lets go of the writer before it
// is destroyed, and the file is closed after the writer that was given it is gone.
void Recorder::Stop() {
  if (writer_ != nullptr) {
    stoppedRows_ = writer_->Rows();
    stoppedGood_ = writer_->Good();
    stoppedError_ = writer_->Error();
    hub_.Remove(writer_.get());
    writer_.reset();
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::string GroupThousands(unsigned long long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one before the 2 (six
    // left) and one before the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Recorder::StatusText() const {
  if (writer_ == nullptr) {
    if (!stoppedRows_) return "Not recording";
    std::string text = "Recorded " + GroupThousands(*stoppedRows_) + (*stoppedRows_ == 1 ? " frame" : " frames") +
                       " to " + FileNameOf(path_);
    if (!stoppedGood_) text += ", a write failed: " + stoppedError_;
    return text;
  }
  const unsigned long long rows = writer_->Rows();
  std::string text = "Recording to " + FileNameOf(path_) + ": " + std::to_string(rows) +
                     (rows == 1 ? " row" : " rows");
  if (!writer_->Good()) text += ", a write failed: " + writer_->Error();
  return text;
}

}  // namespace kova::monitor
