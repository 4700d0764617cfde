// Recording the program hub's records as CSV.
#include "monitor/recorder.h"

#include <cerrno>
#include <cstring>

namespace kova::monitor {

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> Recorder::Start(const std::string& path) {
  errno = 0;
  // Binary: rows end in "\n" on every platform, as the writer makes them.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    const int err = errno;
    return err != 0 ? std::string(std::strerror(err)) : std::string("the file could not be opened");
  }
  Stop();
  file_ = file;
  path_ = path;
  writer_ = std::make_unique<stream::StreamWriter>(file_, stream::Format::Csv);
  hub_.Add(writer_.get());
  return std::nullopt;
}

void Recorder::Stop() {
  if (writer_ != nullptr) {
    hub_.Remove(writer_.get());
    writer_.reset();
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::string Recorder::StatusText() const {
  if (writer_ == nullptr) return "Not recording";
  const unsigned long long rows = writer_->Rows();
  std::string text = "Recording to " + FileNameOf(path_) + ": " + std::to_string(rows) +
                     (rows == 1 ? " row" : " rows");
  if (!writer_->Good()) text += ", a write failed";
  return text;
}

}  // namespace kova::monitor
