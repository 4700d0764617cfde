// Serial ports on Windows: the Win32 serial API with overlapped reads and
// writes, with the guarantees of port.h.
// - Open: a read event and a write event (manual reset, unnamed), then
//   CreateFileA share mode 0 with FILE_FLAG_OVERLAPPED, SetupComm 4608/4096,
//   PurgeComm of both queues, and read timeouts MAXDWORD/MAXDWORD/50 ms: a
//   read returns at once with what is queued. The write timeout is 3 ms a
//   byte (20000 / 9600 + 1).
// - Configure: the port's DCB with the module's line; fDtrControl ENABLE
//   raises DTR, fRtsControl DISABLE holds RTS low. Fields it does not name
//   stay as the port reported them.
// - Status: ClearCommError (it also clears the line's error state); a query
//   that fails means the device is gone.
// - Read and Write: an overlapped call, waited for with GetOverlappedResult
//   (again while it reports ERROR_IO_INCOMPLETE); after a failed wait the
//   error state is cleared so that the next operation can go on.
// - WaitForBytes: an overlapped one-byte ReadFile, which ends the moment a
//   byte is in, waited for together with the system's wake event; then the
//   rest of the input queue is read, which ends at once. Its read timeouts
//   (interval and multiplier MAXDWORD, a constant just below MAXDWORD) mean
//   "no limit". A read of more than one byte under those timeouts would end
//   at the first byte on Windows, but wine (8.0, on a pty) waits until the
//   whole count has arrived; and WaitCommEvent does not block under wine.
// - Close: SetCommMask 0, CLRDTR, CLRRTS, PurgeComm, then the handles; a
//   one-byte read still pending is cancelled and waited for first.
#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "serial/port.h"

namespace kova::serial {
namespace {

static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorSharingViolation == ERROR_SHARING_VIOLATION && kErrorBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND && kErrorGenFailure == ERROR_GEN_FAILURE &&
              kErrorDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED &&
              kErrorInvalidHandle == ERROR_INVALID_HANDLE && kErrorNotEnoughMemory == ERROR_NOT_ENOUGH_MEMORY);

constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kWriteMsPerByte = 20000 / kLineRate + 1;
static_assert(kWriteMsPerByte == 3);

class Win32Port final : public Port {
 public:
  explicit Win32Port(HANDLE wake) : wake_(wake) {}
  ~Win32Port() override {
    Close();
    if (readEvent_ != nullptr) ::CloseHandle(readEvent_);
    if (writeEvent_ != nullptr) ::CloseHandle(writeEvent_);
  }

  PortResult Open(const char* path) override {
    if (port_ != INVALID_HANDLE_VALUE) return Fail(PortResult::kFailed, ERROR_INVALID_PARAMETER);
    if (readEvent_ == nullptr) {
      readEvent_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (readEvent_ == nullptr) return Fail(PortResult::kNoReadSignal, ::GetLastError());
    }
    if (writeEvent_ == nullptr) {
      writeEvent_ = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
      if (writeEvent_ == nullptr) return Fail(PortResult::kNoWriteSignal, ::GetLastError());
    }
    port_ = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port_ == INVALID_HANDLE_VALUE) {
      const DWORD e = ::GetLastError();
      switch (e) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return Fail(PortResult::kBusy, e);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Fail(PortResult::kNotFound, e);
        default: return Fail(PortResult::kFailed, e);
      }
    }
    // Not examined: a port that cannot take them still reads and writes.
    ::SetupComm(port_, kInputQueueSize, kOutputQueueSize);
    ::PurgeComm(port_, kPurgeAll);
    COMMTIMEOUTS t{MAXDWORD, MAXDWORD, 50, kWriteMsPerByte, 0};
    ::SetCommTimeouts(port_, &t);
    waitTimeouts_ = false;
    return PortResult::kOk;
  }

  PortResult Configure() override {
    DCB d;
    std::memset(&d, 0, sizeof d);
    d.DCBlength = sizeof(DCB);
    ::GetCommState(port_, &d);  // not examined: the fields below are all that count
    d.DCBlength = sizeof(DCB);
    d.BaudRate = kLineRate;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = 1;
    d.fOutxCtsFlow = 0;
    d.fOutxDsrFlow = 0;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_DISABLE;
    d.fOutX = 0;
    d.fInX = 0;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    d.EvtChar = 0x0D;
    if (::SetCommState(port_, &d) == 0) return Fail(PortResult::kRefused, ::GetLastError());
    return PortResult::kOk;
  }

  PortResult Status(std::uint32_t* waiting) override {
    *waiting = 0;
    DWORD errors = 0;
    COMSTAT stat;
    std::memset(&stat, 0, sizeof stat);
    if (::ClearCommError(port_, &errors, &stat) == 0) return Fail(PortResult::kLost, ::GetLastError());
    *waiting = stat.cbInQue;
    return PortResult::kOk;
  }

  PortResult Read(std::uint8_t* buffer, std::uint32_t limit, std::uint32_t* got) override {
    *got = 0;
    OVERLAPPED ov = Overlapped(readEvent_);
    DWORD n = 0;
    if (::ReadFile(port_, buffer, limit, &n, &ov)) {
      *got = n;
      return PortResult::kOk;
    }
    if (::GetLastError() != ERROR_IO_PENDING) return Fail(PortResult::kFailed, ::GetLastError());
    if (!WaitPending(ov, &n)) return FailAndClear();
    *got = n;
    return PortResult::kOk;
  }

  PortResult Write(const std::uint8_t* bytes, std::uint32_t count) override {
    OVERLAPPED ov = Overlapped(writeEvent_);
    DWORD n = 0;
    if (::WriteFile(port_, bytes, count, &n, &ov)) return PortResult::kOk;
    if (::GetLastError() != ERROR_IO_PENDING) return FailAndClear();
    // Ended is sent, whatever count it reports.
    if (!WaitPending(ov, &n)) return FailAndClear();
    return PortResult::kOk;
  }

  PortResult WaitForBytes(std::uint8_t* buffer, std::uint32_t limit, std::int32_t timeoutMs,
                          std::uint32_t* got) override {
    *got = 0;
    if (port_ == INVALID_HANDLE_VALUE || limit == 0) return Fail(PortResult::kFailed, ERROR_INVALID_HANDLE);
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (!waitTimeouts_) {
      if (!SetWaitTimeouts()) return Fail(PortResult::kLost, ::GetLastError());
      waitTimeouts_ = true;
    }
    DWORD n = 0;
    if (!pending_) {
      waitOv_ = Overlapped(readEvent_);
      if (!::ReadFile(port_, &first_, 1, &n, &waitOv_)) {
        if (::GetLastError() != ERROR_IO_PENDING) return Fail(PortResult::kLost, ::GetLastError());
        pending_ = true;
      }
    }
    if (pending_) {
      HANDLE both[2] = {readEvent_, wake_};
      const DWORD w = ::WaitForMultipleObjects(2, both, FALSE, wait);
      if (w == WAIT_TIMEOUT) return PortResult::kTimeout;  // the read stays pending
      if (w == WAIT_OBJECT_0 + 1) {
        ::ResetEvent(wake_);
        return PortResult::kWoken;
      }
      pending_ = false;
      if (w != WAIT_OBJECT_0 || !::GetOverlappedResult(port_, &waitOv_, &n, FALSE)) {
        return Fail(PortResult::kLost, ::GetLastError());
      }
    }
    // The first byte's read has no limit of its own: it ends empty only when
    // the line is gone (a hang-up).
    if (n == 0) return Fail(PortResult::kLost, ERROR_BROKEN_PIPE);
    buffer[0] = first_;
    std::uint32_t taken = 1;
    // The rest of what is queued is there already: this read ends at once.
    DWORD errors = 0;
    COMSTAT stat;
    std::memset(&stat, 0, sizeof stat);
    if (::ClearCommError(port_, &errors, &stat) && stat.cbInQue > 0 && limit > 1) {
      const DWORD want = stat.cbInQue < limit - 1 ? stat.cbInQue : limit - 1;
      OVERLAPPED ov = Overlapped(readEvent_);
      DWORD more = 0;
      BOOL ok = ::ReadFile(port_, buffer + 1, want, &more, &ov);
      if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(port_, &ov, &more, TRUE);
      if (ok) taken += more;
    }
    *got = taken;
    return PortResult::kOk;
  }

  void Close() override {
    if (port_ == INVALID_HANDLE_VALUE) return;
    if (pending_) {
      // The pending read writes into its record until it has ended.
      DWORD n = 0;
      ::CancelIo(port_);
      ::GetOverlappedResult(port_, &waitOv_, &n, TRUE);
      pending_ = false;
    }
    // Not examined: an unplugged converter fails them all.
    ::SetCommMask(port_, 0);
    ::EscapeCommFunction(port_, CLRDTR);
    ::EscapeCommFunction(port_, CLRRTS);
    ::PurgeComm(port_, kPurgeAll);
    ::CloseHandle(port_);
    port_ = INVALID_HANDLE_VALUE;
  }

  std::uint32_t LastError() const override { return lastError_; }

 private:
  static OVERLAPPED Overlapped(HANDLE event) {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.hEvent = event;
    return ov;
  }

  bool WaitPending(OVERLAPPED& ov, DWORD* n) {
    for (;;) {
      if (::GetOverlappedResult(port_, &ov, n, TRUE)) return true;
      if (::GetLastError() != ERROR_IO_INCOMPLETE) return false;
    }
  }

  PortResult FailAndClear() {
    lastError_ = ::GetLastError();
    DWORD errors = 0;
    COMSTAT stat;
    ::ClearCommError(port_, &errors, &stat);
    return PortResult::kFailed;
  }

  PortResult Fail(PortResult r, DWORD code) {
    lastError_ = code;
    return r;
  }

  // The read timeouts of WaitForBytes; the write timeouts stay.
  bool SetWaitTimeouts() {
    COMMTIMEOUTS c;
    if (!::GetCommTimeouts(port_, &c)) return false;
    c.ReadIntervalTimeout = MAXDWORD;
    c.ReadTotalTimeoutMultiplier = MAXDWORD;
    c.ReadTotalTimeoutConstant = MAXDWORD - 1;
    return ::SetCommTimeouts(port_, &c) != 0;
  }

  HANDLE wake_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE readEvent_ = nullptr;
  HANDLE writeEvent_ = nullptr;
  DWORD lastError_ = 0;
  // The one-byte read of WaitForBytes, which stays pending across waits that
  // time out (no read is ever cancelled with bytes in it).
  bool waitTimeouts_ = false;
  bool pending_ = false;
  std::uint8_t first_ = 0;
  OVERLAPPED waitOv_{};
};

class Win32Ports final : public PortSystem {
 public:
  Win32Ports() : wake_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

  std::unique_ptr<Port> NewPort() override {
    return std::unique_ptr<Port>(new (std::nothrow) Win32Port(wake_));
  }

  void WakeWaits() override { ::SetEvent(wake_); }

  PortResult IdleWait(std::int32_t timeoutMs) override {
    const DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (::WaitForSingleObject(wake_, wait) != WAIT_OBJECT_0) return PortResult::kTimeout;
    ::ResetEvent(wake_);
    return PortResult::kWoken;
  }

 private:
  HANDLE wake_;
};

}  // namespace

PortSystem& NativePorts() {
  static Win32Ports system;
  return system;
}

}  // namespace kova::serial
