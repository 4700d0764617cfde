// Fake shell platform for tests.
#include "support/fake_shell_platform.h"

namespace kova::app {

const char* OpenModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read: return "Read";
    case OpenMode::CreateTruncate: return "CreateTruncate";
    case OpenMode::WriteExisting: return "WriteExisting";
  }
  return "?";
}

// An open in-memory file: a position into its entry of `files`.
class FakeFile final : public File {
 public:
  FakeFile(FakeShellPlatform& owner, std::string path) : owner_(owner), path_(std::move(path)) {}
  ~FakeFile() override {
    // Frees the exclusive open, so a later OpenFile of the same path can succeed.
    owner_.open_.erase(path_);
    owner_.calls_.push_back("Close " + path_);
  }
  FakeFile(const FakeFile&) = delete;
  FakeFile& operator=(const FakeFile&) = delete;

  long Read(std::uint8_t* buffer, std::size_t count) override {
    owner_.calls_.push_back("Read " + std::to_string(count));
    if (owner_.failReads) return -1;
    // The contents are looked up on each call, so a test's change to `files` shows in the next
    // read. At or past the end the result is 0, which differs from the -1 of a failed read.
    const std::vector<std::uint8_t>& data = owner_.files[path_];
    std::size_t n = 0;
    while (n < count && pos_ < data.size()) buffer[n++] = data[pos_++];
    return static_cast<long>(n);
  }

  bool Write(const std::uint8_t* buffer, std::size_t count) override {
    owner_.calls_.push_back("Write " + std::to_string(count));
    if (owner_.failWrites) return false;
    std::vector<std::uint8_t>& data = owner_.files[path_];
    // Bytes up to the old end are overwritten in place and the rest appended: 2 bytes written at
    // position 0 of a 5-byte file leave the last 3 as they were. Reads and writes share one
    // position.
    for (std::size_t i = 0; i < count; ++i, ++pos_) {
      if (pos_ < data.size()) {
        data[pos_] = buffer[i];
      } else {
        data.push_back(buffer[i]);
      }
    }
    return true;
  }

 private:
  FakeShellPlatform& owner_;
  std::string path_;
  std::size_t pos_ = 0;
};

void FakeShellPlatform::FailAllOpens(const std::string& path) { failAll_.insert(path); }

void FakeShellPlatform::HoldOpen(const std::string& path, bool held) {
  if (held) {
    open_.insert(path);
  } else {
    open_.erase(path);
  }
}

std::unique_ptr<File> FakeShellPlatform::OpenFile(const std::string& path, OpenMode mode) {
  // Logged before the checks, so refused opens appear in the log too.
  calls_.push_back(std::string("Open ") + OpenModeName(mode) + " " + path);
  if (failAll_.count(path) != 0 || failOpen_.count({path, mode}) != 0) return nullptr;
  // HoldOpen puts its paths in this same set, so a held file is refused just as one open through a
  // FakeFile.
  if (open_.count(path) != 0) return nullptr;  // exclusive
  const bool exists = files.count(path) != 0;
  if (!exists && mode != OpenMode::CreateTruncate) return nullptr;
  // Reached only after the refusals above, so a failed open never empties a file. The lookup also
  // creates the entry when the file is new.
  if (mode == OpenMode::CreateTruncate) files[path].clear();
  open_.insert(path);
  return std::make_unique<FakeFile>(*this, path);
}

std::string FakeShellPlatform::ExecutableDirectory() {
  calls_.emplace_back("ExecutableDirectory");
  return directory;
}

bool FakeShellPlatform::PortNameExists(const char* name) {
  ++portQueries_;
  return ports.count(name) != 0;
}

}  // namespace kova::app
