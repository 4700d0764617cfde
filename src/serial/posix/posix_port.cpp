// Serial ports on POSIX: termios, with the guarantees of port.h.
// - Open: "\\.\COMn" resolved through port_names, or a device path
//   ("/dev/ttyUSB0") as it is; exclusive through TIOCEXCL, which root passes,
//   and flock(LOCK_EX | LOCK_NB), which it does not. The tty driver sizes its
//   own queues.
// - Configure: raw mode, 9600 8N1, CLOCAL, no CRTSCTS or IXON/IXOFF; DTR and
//   RTS through TIOCMBIS/TIOCMBIC, whose failure (a pseudo-terminal has no
//   modem lines) does not refuse the settings.
// - Status: FIONREAD, one system call per poll tick. When it fails, a poll()
//   without waiting tells a hang-up (POLLHUP: the other end of a pty closed,
//   a USB converter removed) from other failures. Linux discards what a tty
//   held when it hangs up: there is nothing left to read after it.
// - Read: one non-blocking read() of what is queued.
// - WaitForBytes: poll() on the descriptor and on the system's wake pipe (the
//   self-pipe a signal handler writes to), then read().
// - Write: non-blocking write() and poll() until all is taken or 3 ms a byte
//   have passed.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "serial/port.h"
#include "serial/port_names.h"
#include "text/com_name.h"

namespace kova::serial {
namespace {

// 20000 / 9600 + 1 ms a byte: about three times one byte's time on the line.
constexpr std::int64_t kWriteMsPerByte = 20000 / kLineRate + 1;

std::uint32_t FromErrno(int e) {
  switch (e) {
    case ENOENT: case ENXIO: case ENODEV: return kErrorFileNotFound;
    case EBUSY: case EWOULDBLOCK: return kErrorSharingViolation;  // held by another opener
    case EACCES: case EPERM: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

// "\\.\COMn" -> n, 0 when not of that form.
int ComNumber(const char* path) {
  static constexpr char kPrefix[] = "\\\\.\\";
  if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  return text::ComNumber(path + sizeof kPrefix - 1);
}

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void ModemBits(int fd, unsigned long request, int bits) { (void)::ioctl(fd, request, &bits); }

class PosixPort final : public Port {
 public:
  explicit PosixPort(int wakeFd) : wakeFd_(wakeFd) {}
  ~PosixPort() override { Close(); }

  PortResult Open(const char* devicePath) override {
    if (fd_ >= 0) return Fail(PortResult::kFailed, kErrorInvalidParameter);
    const int n = ComNumber(devicePath);
    std::string path;
    if (n != 0) {
      path = ResolvePortPath(n);
    } else if (devicePath != nullptr && devicePath[0] == '/') {
      path = devicePath;
    }
    if (path.empty()) return Fail(PortResult::kNotFound, kErrorFileNotFound);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FailOpen(errno);
    if (::isatty(fd) == 0) {
      ::close(fd);
      return Fail(PortResult::kNotFound, kErrorFileNotFound);
    }
    // The advisory lock refuses a second opener even when it is root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      return FailOpen(e);
    }
    ::ioctl(fd, TIOCEXCL);
    ::tcflush(fd, TCIOFLUSH);  // what waited before the open is not ours
    fd_ = fd;
    return PortResult::kOk;
  }

  PortResult Configure() override {
    if (fd_ < 0) return Fail(PortResult::kRefused, kErrorInvalidHandle);
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return Fail(PortResult::kRefused, FromErrno(errno));
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &tio) != 0) {
      return Fail(PortResult::kRefused, FromErrno(errno));
    }
    ModemBits(fd_, TIOCMBIS, TIOCM_DTR);
    ModemBits(fd_, TIOCMBIC, TIOCM_RTS);
    return PortResult::kOk;
  }

  PortResult Status(std::uint32_t* waiting) override {
    *waiting = 0;
    if (fd_ < 0) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    int in = 0;
    if (::ioctl(fd_, FIONREAD, &in) == 0) {
      *waiting = static_cast<std::uint32_t>(in > 0 ? in : 0);
      return PortResult::kOk;
    }
    const int e = errno;
    // A hung-up tty (the other end of a pty closed, a USB converter removed)
    // fails the query with EIO and polls as POLLHUP.
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP) != 0) return Fail(PortResult::kLost, kErrorBrokenPipe);
    return Fail(PortResult::kLost, FromErrno(e));
  }

  PortResult Read(std::uint8_t* buffer, std::uint32_t limit, std::uint32_t* got) override {
    *got = 0;
    if (fd_ < 0) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    for (;;) {
      const ssize_t r = limit == 0 ? 0 : ::read(fd_, buffer, limit);
      if (r >= 0) {
        *got = static_cast<std::uint32_t>(r);
        return PortResult::kOk;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return PortResult::kOk;
      return Fail(errno == EIO ? PortResult::kLost : PortResult::kFailed, FromErrno(errno));
    }
  }

  PortResult WaitForBytes(std::uint8_t* buffer, std::uint32_t limit, std::int32_t timeoutMs,
                          std::uint32_t* got) override {
    *got = 0;
    if (fd_ < 0 || limit == 0) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0) {
      // A signal: its handler has woken us, or will have by the next wait.
      if (errno == EINTR) return PortResult::kWoken;
      return Fail(PortResult::kFailed, FromErrno(errno));
    }
    if (r == 0) return PortResult::kTimeout;
    if (fds[1].revents != 0) {
      // Bytes first, so a wake never cuts a frame that is already in.
      const ssize_t n = ::read(fd_, buffer, limit);
      if (n > 0) {
        *got = static_cast<std::uint32_t>(n);
        return PortResult::kOk;
      }
      if (n == 0 || (fds[1].revents & POLLHUP) != 0) return Fail(PortResult::kLost, kErrorBrokenPipe);
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return Fail(PortResult::kLost, FromErrno(errno));
      }
    }
    if (fds[0].revents != 0) {
      DrainWakes(wakeFd_);
      return PortResult::kWoken;
    }
    return PortResult::kTimeout;
  }

  PortResult Write(const std::uint8_t* bytes, std::uint32_t count) override {
    if (fd_ < 0) return Fail(PortResult::kFailed, kErrorInvalidHandle);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteMsPerByte * count);
    std::uint32_t sent = 0;
    while (sent < count) {
      const ssize_t r = ::write(fd_, bytes + sent, count - sent);
      if (r > 0) {
        sent += static_cast<std::uint32_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return Fail(errno == EIO ? PortResult::kLost : PortResult::kFailed, FromErrno(errno));
      }
      const int left = MsLeft(deadline);
      if (left == 0) break;  // timed out: the write ends with what was taken
      pollfd pfd{fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return Fail(PortResult::kFailed, FromErrno(errno));
      if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (pfd.revents & POLLOUT) == 0) {
        return Fail(PortResult::kLost, kErrorBrokenPipe);
      }
    }
    return PortResult::kOk;
  }

  void Close() override {
    if (fd_ < 0) return;
    ModemBits(fd_, TIOCMBIC, TIOCM_DTR);
    ModemBits(fd_, TIOCMBIC, TIOCM_RTS);
    ::tcflush(fd_, TCIOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

  std::uint32_t LastError() const override { return lastError_; }

  static void DrainWakes(int fd) {
    char drain[64];
    while (::read(fd, drain, sizeof drain) > 0) {
    }
  }

 private:
  PortResult Fail(PortResult r, std::uint32_t code) {
    lastError_ = code;
    return r;
  }
  PortResult FailOpen(int e) {
    const std::uint32_t code = FromErrno(e);
    if (code == kErrorSharingViolation) return Fail(PortResult::kBusy, code);
    if (code == kErrorFileNotFound) return Fail(PortResult::kNotFound, code);
    return Fail(PortResult::kFailed, code);
  }

  int wakeFd_;
  int fd_ = -1;
  std::uint32_t lastError_ = 0;
};

class PosixPorts final : public PortSystem {
 public:
  PosixPorts() {
    // Made before any handler can run, so waking never allocates.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }

  std::unique_ptr<Port> NewPort() override {
    return std::unique_ptr<Port>(new (std::nothrow) PosixPort(wake_[0]));
  }

  void WakeWaits() override {
    const char b = 1;
    // A full pipe already holds a wake.
    if (wake_[1] >= 0) (void)!::write(wake_[1], &b, 1);
  }

  PortResult IdleWait(std::int32_t timeoutMs) override {
    pollfd pfd{wake_[0], POLLIN, 0};
    const int r = ::poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0 && errno == EINTR) return PortResult::kWoken;
    if (r <= 0) return PortResult::kTimeout;
    PosixPort::DrainWakes(wake_[0]);
    return PortResult::kWoken;
  }

 private:
  int wake_[2] = {-1, -1};
};

}  // namespace

PortSystem& NativePorts() {
  static PosixPorts system;
  return system;
}

}  // namespace kova::serial
