// The shell platform on Linux (and other POSIX systems). Programs are
// installed where a user cannot write, so the configuration file lives in
// $XDG_CONFIG_HOME/kova-interface/ (~/.config/kova-interface/ when the
// variable is unset, empty or not absolute), created when missing. Opens are
// made exclusive with an advisory lock (flock), which also holds for root;
// the file is emptied only once the lock is held.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "app/settings.h"
#include "app/shell_platform.h"
#include "serial/port_names.h"

namespace kova::app {
namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  long Read(std::uint8_t* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, count);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -1;
    }
  }

  bool Write(const std::uint8_t* buffer, std::size_t count) override {
    while (count > 0) {
      const ssize_t n = ::write(fd_, buffer, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return false;
      buffer += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr && pw.pw_dir != nullptr) {
    return pw.pw_dir;
  }
  return "/tmp";
}

// mkdir -p: every missing component, mode 0700 as the XDG rules ask.
void MakeDirectories(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

class PosixShellPlatform final : public ShellPlatform {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) override {
    // O_NONBLOCK: a FIFO or device in the file's place must not hold up
    // start-up; anything but a regular file is refused below.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (mode) {
      case OpenMode::Read: flags |= O_RDONLY; break;
      case OpenMode::CreateTruncate: flags |= O_WRONLY | O_CREAT; break;
      case OpenMode::WriteExisting: flags |= O_WRONLY; break;
    }
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<PosixFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return nullptr;
    if (mode == OpenMode::CreateTruncate && ::ftruncate(fd, 0) != 0) return nullptr;
    return file;
  }

  std::string ExecutableDirectory() override {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
      base = xdg;
    } else {
      base = HomeDirectory() + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string dir = base + "/kova-interface";
    MakeDirectories(dir);
    return dir + "/";
  }

  bool PortNameExists(const char* name) override { return serial::PortNameExists(name); }

  void PrepareFramework() override {}
};

}  // namespace

// Beside KOVAInterface.CFG in the configuration folder; a Linux name.
const char* SettingsFileName() { return "settings.ini"; }

ShellPlatform& NativeShellPlatform() {
  static PosixShellPlatform platform;
  return platform;
}

}  // namespace kova::app
