// Serial platform operations on POSIX: termios in place of the Win32 serial
// API, with the same guarantees.
// - CreateFileA: "\\.\COMn" resolved through port_names, or a device path
//   ("/dev/ttyUSB0") as it is; opened exclusively (TIOCEXCL, which root
//   passes, plus flock LOCK_EX|LOCK_NB, which it does not).
// - ReadWait: poll() on the descriptor and on a wake pipe (the self-pipe a
//   signal handler writes to), then read().
// - SetCommState: raw mode, the DCB's rate, size, parity, stop bits and flow
//   control; DTR and RTS through TIOCMBIS/TIOCMBIC, whose failure (a
//   pseudo-terminal has no modem lines) does not refuse the settings.
// - ClearCommError: FIONREAD (one ioctl per poll tick); PurgeComm: tcflush.
// - ReadFile and WriteFile complete within the call (never pending): a read
//   returns what is queued, or waits at most ReadTotalTimeoutConstant (50 ms)
//   for a first byte; a write polls until all is taken or its total timeout
//   (multiplier x bytes + constant) has passed.
// Handles are pointers to our own records, checked against the live set.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "serial/platform_ops.h"
#include "serial/port_names.h"

namespace kova::serial {
namespace {

constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidParameter = 87;

// Bound of a write whose timeouts are both 0 (no limit on Windows).
constexpr int kUnboundedWriteLimitMs = 5000;

struct Record {
  enum Kind { kPort, kEvent } kind;
};

struct Port : Record {
  int fd = -1;
  CommTimeouts timeouts{};
  LineSettings settings{};  // fields termios cannot hold, as last applied
  std::uint32_t mask = 0;
};

std::set<Record*> g_live;
thread_local std::uint32_t t_lastError = 0;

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

bool FailErrno() {
  t_lastError = FromErrno(errno);
  return false;
}

bool Fail(std::uint32_t code) {
  t_lastError = code;
  return false;
}

Port* PortOf(PortHandle h) {
  auto* r = reinterpret_cast<Record*>(h);
  if (h == 0 || h == kInvalidPort || g_live.count(r) == 0 || r->kind != Record::kPort) return nullptr;
  return static_cast<Port*>(r);
}

// "\\.\COMn" -> n, 0 when not of that form.
int ComNumber(const char* path) {
  static constexpr char kPrefix[] = "\\\\.\\";
  if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  return PortNumberOf(path + sizeof kPrefix - 1);
}

struct Rate {
  std::uint32_t bps;
  speed_t speed;
};
constexpr Rate kRates[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

bool SpeedOf(std::uint32_t bps, speed_t* speed) {
  for (const Rate& r : kRates) {
    if (r.bps == bps) {
      *speed = r.speed;
      return true;
    }
  }
  return false;
}

std::uint32_t BpsOf(speed_t speed) {
  for (const Rate& r : kRates) {
    if (r.speed == speed) return r.bps;
  }
  return 0;
}

int ModemBits(int fd, unsigned long request, int bits) {
  return ::ioctl(fd, request, &bits);
}

std::uint8_t Flag(bool on) { return on ? std::uint8_t{1} : std::uint8_t{0}; }

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

class PosixOps final : public PlatformOps {
 public:
  PosixOps() {
    // Made before any handler can run, so waking never allocates.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }

  void* GlobalAlloc(std::size_t bytes) override {
    void* p = std::calloc(1, bytes);
    if (p == nullptr) t_lastError = kErrorGenFailure;
    return p;
  }

  void GlobalFree(void* block) override { std::free(block); }

  EventHandle CreateEventA() override {
    // Reads and writes never pend here, so an event has nothing to signal;
    // it is a record so that the channel's bookkeeping stays the same.
    auto* e = new Record{Record::kEvent};
    g_live.insert(e);
    return reinterpret_cast<EventHandle>(e);
  }

  PortHandle CreateFileA(const char* devicePath) override {
    const int n = ComNumber(devicePath);
    std::string path;
    if (n != 0) {
      path = ResolvePortPath(n);
    } else if (devicePath != nullptr && devicePath[0] == '/') {
      path = devicePath;
    }
    if (path.empty()) {
      Fail(kErrorFileNotFound);
      return kInvalidPort;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      FailErrno();
      return kInvalidPort;
    }
    if (::isatty(fd) == 0) {
      ::close(fd);
      Fail(kErrorFileNotFound);
      return kInvalidPort;
    }
    // The advisory lock refuses a second opener even when it is root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      FailErrno();
      ::close(fd);
      return kInvalidPort;
    }
    ::ioctl(fd, TIOCEXCL);
    auto* p = new Port{};
    p->kind = Record::kPort;
    p->fd = fd;
    p->settings.XonLim = 2048;
    p->settings.XoffLim = 512;
    g_live.insert(p);
    return reinterpret_cast<PortHandle>(p);
  }

  bool SetupComm(PortHandle port, std::uint32_t, std::uint32_t) override {
    // The tty driver sizes its own queues.
    return PortOf(port) != nullptr || Fail(kErrorInvalidHandle);
  }

  bool PurgeComm(PortHandle port, std::uint32_t flags) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    if (!rx && !tx) return true;  // nothing is ever pending to abort
    const int which = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(p->fd, which) == 0 || FailErrno();
  }

  bool SetCommTimeouts(PortHandle port, const CommTimeouts& t) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    p->timeouts = t;
    return true;
  }

  bool GetCommState(PortHandle port, LineSettings& s) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    termios tio{};
    if (::tcgetattr(p->fd, &tio) != 0) return FailErrno();
    s = p->settings;
    s.BaudRate = BpsOf(::cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
      case CS5: s.ByteSize = 5; break;
      case CS6: s.ByteSize = 6; break;
      case CS7: s.ByteSize = 7; break;
      default: s.ByteSize = 8; break;
    }
    if ((tio.c_cflag & PARENB) == 0) {
      s.Parity = 0;
    } else {
#ifdef CMSPAR
      if ((tio.c_cflag & CMSPAR) != 0) {
        s.Parity = (tio.c_cflag & PARODD) != 0 ? 3 : 4;
      } else
#endif
      {
        s.Parity = (tio.c_cflag & PARODD) != 0 ? 1 : 2;
      }
    }
    s.StopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 0;
    s.fBinary = 1;
    s.fOutX = Flag((tio.c_iflag & IXON) != 0);
    s.fInX = Flag((tio.c_iflag & IXOFF) != 0);
    s.fOutxCtsFlow = Flag((tio.c_cflag & CRTSCTS) != 0);
    s.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    s.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    return true;
  }

  bool SetCommState(PortHandle port, const LineSettings& s) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    speed_t speed{};
    if (!SpeedOf(s.BaudRate, &speed)) return Fail(kErrorInvalidParameter);
    tcflag_t size = 0;
    switch (s.ByteSize) {
      case 5: size = CS5; break;
      case 6: size = CS6; break;
      case 7: size = CS7; break;
      case 8: size = CS8; break;
      default: return Fail(kErrorInvalidParameter);
    }
    tcflag_t parity = 0;
    switch (s.Parity) {
      case 0: break;
      case 1: parity = PARENB | PARODD; break;
      case 2: parity = PARENB; break;
#ifdef CMSPAR
      case 3: parity = PARENB | PARODD | CMSPAR; break;
      case 4: parity = PARENB | CMSPAR; break;
#endif
      default: return Fail(kErrorInvalidParameter);
    }
    if (s.StopBits != 0 && s.StopBits != 2) return Fail(kErrorInvalidParameter);

    termios tio{};
    if (::tcgetattr(p->fd, &tio) != 0) return FailErrno();
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    tio.c_cflag |= CLOCAL | CREAD | size | parity;
    if (s.StopBits == 2) tio.c_cflag |= CSTOPB;
    if (s.fOutxCtsFlow != 0 || s.fRtsControl == kRtsControlHandshake) tio.c_cflag |= CRTSCTS;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (s.fOutX != 0) tio.c_iflag |= IXON;
    if (s.fInX != 0) tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(s.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(s.XoffChar);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return FailErrno();
    if (::tcsetattr(p->fd, TCSANOW, &tio) != 0) return FailErrno();
    p->settings = s;
    // Modem lines: not examined (a pseudo-terminal has none).
    if (s.fDtrControl == kDtrControlEnable) ModemBits(p->fd, TIOCMBIS, TIOCM_DTR);
    if (s.fDtrControl == kDtrControlDisable) ModemBits(p->fd, TIOCMBIC, TIOCM_DTR);
    if (s.fRtsControl == kRtsControlEnable) ModemBits(p->fd, TIOCMBIS, TIOCM_RTS);
    if (s.fRtsControl == kRtsControlDisable) ModemBits(p->fd, TIOCMBIC, TIOCM_RTS);
    return true;
  }

  bool EscapeCommFunction(PortHandle port, EscapeFunction f) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    int r = -1;
    switch (f) {
      case EscapeFunction::kSetDtr: r = ModemBits(p->fd, TIOCMBIS, TIOCM_DTR); break;
      case EscapeFunction::kClrDtr: r = ModemBits(p->fd, TIOCMBIC, TIOCM_DTR); break;
      case EscapeFunction::kSetRts: r = ModemBits(p->fd, TIOCMBIS, TIOCM_RTS); break;
      case EscapeFunction::kClrRts: r = ModemBits(p->fd, TIOCMBIC, TIOCM_RTS); break;
    }
    return r == 0 || FailErrno();
  }

  bool SetCommMask(PortHandle port, std::uint32_t mask) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    p->mask = mask;
    return true;
  }

  bool ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    int in = 0;
    if (::ioctl(p->fd, FIONREAD, &in) != 0) return FailErrno();
    if (errors != nullptr) *errors = 0;  // the tty keeps no error state to clear
    if (stat != nullptr) *stat = ComStat{static_cast<std::uint32_t>(in > 0 ? in : 0)};
    return true;
  }

  bool ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* done,
                Overlapped& ov) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    std::uint32_t got = 0;
    const CommTimeouts& t = p->timeouts;
    // Waits for the first byte only with the channel's setting (interval and
    // multiplier all ones, a constant); otherwise returns what is there.
    const bool waitFirst = t.ReadIntervalTimeout == kMaxDword &&
                           t.ReadTotalTimeoutMultiplier == kMaxDword &&
                           t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != kMaxDword;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitFirst ? t.ReadTotalTimeoutConstant : 0);
    while (count > 0) {
      const ssize_t r = ::read(p->fd, buffer, count);
      if (r > 0) {
        got = static_cast<std::uint32_t>(r);
        break;
      }
      if (r == 0) break;  // hang-up: the read ends with nothing
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return FailErrno();
      const int left = MsLeft(deadline);
      if (left == 0) break;
      pollfd pfd{p->fd, POLLIN, 0};
      if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return FailErrno();
      if (pfd.revents == 0 && MsLeft(deadline) == 0) break;
    }
    std::memcpy(ov.platform, &got, sizeof got);
    if (done != nullptr) *done = got;
    return true;
  }

  bool WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* done, Overlapped& ov) override {
    Port* p = PortOf(port);
    if (p == nullptr) return Fail(kErrorInvalidHandle);
    const std::uint64_t total = static_cast<std::uint64_t>(p->timeouts.WriteTotalTimeoutMultiplier) * count +
                                p->timeouts.WriteTotalTimeoutConstant;
    const auto limit = std::chrono::milliseconds(total == 0 ? kUnboundedWriteLimitMs
                                                            : static_cast<std::int64_t>(total));
    const auto deadline = Clock::now() + limit;
    std::uint32_t sent = 0;
    while (sent < count) {
      const ssize_t r = ::write(p->fd, buffer + sent, count - sent);
      if (r > 0) {
        sent += static_cast<std::uint32_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FailErrno();
      const int left = MsLeft(deadline);
      if (left == 0) break;  // timed out: the write ends with what was taken
      pollfd pfd{p->fd, POLLOUT, 0};
      if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return FailErrno();
      if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (pfd.revents & POLLOUT) == 0) {
        return Fail(kErrorGenFailure);
      }
    }
    std::memcpy(ov.platform, &sent, sizeof sent);
    if (done != nullptr) *done = sent;
    return true;
  }

  bool GetOverlappedResult(PortHandle port, Overlapped& ov, std::uint32_t* done, bool) override {
    // Nothing ever pends: the result is that of the operation that ended.
    if (PortOf(port) == nullptr) return Fail(kErrorInvalidHandle);
    std::uint32_t n = 0;
    std::memcpy(&n, ov.platform, sizeof n);
    if (done != nullptr) *done = n;
    return true;
  }

  std::uint32_t GetLastError() override { return t_lastError; }

  ReadWaitResult ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                          std::int32_t timeoutMs, std::uint32_t* done, Overlapped&) override {
    if (done != nullptr) *done = 0;
    Port* p = nullptr;
    if (port != kInvalidPort) {
      p = PortOf(port);
      if (p == nullptr) {
        Fail(kErrorInvalidHandle);
        return ReadWaitResult::kFailed;
      }
    }
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {p != nullptr ? p->fd : -1, POLLIN, 0}};
    const int r = ::poll(fds, p != nullptr ? 2 : 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (r < 0) {
      // A signal: its handler has woken us, or will have by the next wait.
      if (errno == EINTR) return ReadWaitResult::kWoken;
      FailErrno();
      return ReadWaitResult::kFailed;
    }
    if (r == 0) return ReadWaitResult::kTimeout;
    if (p != nullptr && fds[1].revents != 0) {
      // Bytes first, so a wake never cuts a frame that is already in.
      const ssize_t n = ::read(p->fd, buffer, count);
      if (n > 0) {
        if (done != nullptr) *done = static_cast<std::uint32_t>(n);
        return ReadWaitResult::kBytes;
      }
      if (n == 0 || (fds[1].revents & POLLHUP) != 0) {
        Fail(kErrorBrokenPipe);  // hang-up: the other end closed
        return ReadWaitResult::kFailed;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        FailErrno();
        return ReadWaitResult::kFailed;
      }
    }
    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
      return ReadWaitResult::kWoken;
    }
    return ReadWaitResult::kTimeout;
  }

  void WakeReadWait() override {
    const char b = 1;
    // A full pipe already holds a wake.
    if (wake_[1] >= 0) (void)!::write(wake_[1], &b, 1);
  }

  bool CloseHandle(std::intptr_t handle) override {
    auto* r = reinterpret_cast<Record*>(handle);
    if (handle == 0 || handle == kInvalidPort || g_live.count(r) == 0) return Fail(kErrorInvalidHandle);
    g_live.erase(r);
    if (r->kind == Record::kEvent) {
      delete r;
      return true;
    }
    auto* p = static_cast<Port*>(r);
    ::ioctl(p->fd, TIOCNXCL);
    const bool ok = ::close(p->fd) == 0;
    delete p;
    return ok || FailErrno();
  }

 private:
  int wake_[2] = {-1, -1};
};

}  // namespace

PlatformOps& NativeOps() {
  static PosixOps ops;
  return ops;
}

}  // namespace kova::serial
