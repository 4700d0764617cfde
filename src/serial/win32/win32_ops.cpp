// Serial platform operations on Windows: the Win32 serial API itself, with
// overlapped reads and writes. Each call maps one to one; this file only
// translates our LineSettings to and from a DCB and our Overlapped record to
// an OVERLAPPED.
//
// ReadWait is an overlapped one-byte ReadFile, which ends the moment a byte
// is in, waited for together with a wake event; then the rest of the input
// queue (ClearCommError) is read, which ends at once. Its read timeouts
// (interval and multiplier MAXDWORD, a constant just below MAXDWORD) mean "no
// limit" everywhere. A read of more than one byte under those timeouts would
// end at the first byte on Windows, but wine (8.0, on a pty) waits until the
// whole count has arrived; and WaitCommEvent does not block under wine.
#include <windows.h>

#include <cstring>

#include "serial/platform_ops.h"

namespace kova::serial {
namespace {

static_assert(sizeof(OVERLAPPED) <= sizeof(Overlapped::platform), "OVERLAPPED must fit the record");
static_assert(alignof(OVERLAPPED) <= 8, "OVERLAPPED alignment");
static_assert(kErrorIoPending == ERROR_IO_PENDING && kErrorIoIncomplete == ERROR_IO_INCOMPLETE);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorSharingViolation == ERROR_SHARING_VIOLATION && kErrorBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND && kErrorGenFailure == ERROR_GEN_FAILURE &&
              kErrorDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED);
static_assert(kPurgeAll == (PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
static_assert(static_cast<DWORD>(EscapeFunction::kSetDtr) == SETDTR &&
              static_cast<DWORD>(EscapeFunction::kClrDtr) == CLRDTR &&
              static_cast<DWORD>(EscapeFunction::kSetRts) == SETRTS &&
              static_cast<DWORD>(EscapeFunction::kClrRts) == CLRRTS);

HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The platform record inside our Overlapped, its event set from ours each
// time (the record is reused without being cleared).
OVERLAPPED* Ov(Overlapped& ov) {
  auto* o = reinterpret_cast<OVERLAPPED*>(ov.platform);
  o->hEvent = H(ov.event);
  return o;
}

void ToSettings(const DCB& d, LineSettings& s) {
  s.BaudRate = d.BaudRate;
  s.fBinary = static_cast<std::uint8_t>(d.fBinary);
  s.fParity = static_cast<std::uint8_t>(d.fParity);
  s.fOutxCtsFlow = static_cast<std::uint8_t>(d.fOutxCtsFlow);
  s.fOutxDsrFlow = static_cast<std::uint8_t>(d.fOutxDsrFlow);
  s.fDtrControl = static_cast<std::uint8_t>(d.fDtrControl);
  s.fDsrSensitivity = static_cast<std::uint8_t>(d.fDsrSensitivity);
  s.fTXContinueOnXoff = static_cast<std::uint8_t>(d.fTXContinueOnXoff);
  s.fOutX = static_cast<std::uint8_t>(d.fOutX);
  s.fInX = static_cast<std::uint8_t>(d.fInX);
  s.fErrorChar = static_cast<std::uint8_t>(d.fErrorChar);
  s.fNull = static_cast<std::uint8_t>(d.fNull);
  s.fRtsControl = static_cast<std::uint8_t>(d.fRtsControl);
  s.fAbortOnError = static_cast<std::uint8_t>(d.fAbortOnError);
  s.XonLim = d.XonLim;
  s.XoffLim = d.XoffLim;
  s.ByteSize = d.ByteSize;
  s.Parity = d.Parity;
  s.StopBits = d.StopBits;
  s.XonChar = d.XonChar;
  s.XoffChar = d.XoffChar;
  s.ErrorChar = d.ErrorChar;
  s.EofChar = d.EofChar;
  s.EvtChar = d.EvtChar;
}

DWORD Bit(std::uint8_t v, std::uint8_t max) { return static_cast<DWORD>(v > max ? max : v); }

void ToDcb(const LineSettings& s, DCB& d) {
  std::memset(&d, 0, sizeof d);  // the reserved fields stay zero
  d.DCBlength = sizeof(DCB);
  d.BaudRate = s.BaudRate;
  d.fBinary = Bit(s.fBinary, 1) & 1u;
  d.fParity = Bit(s.fParity, 1) & 1u;
  d.fOutxCtsFlow = Bit(s.fOutxCtsFlow, 1) & 1u;
  d.fOutxDsrFlow = Bit(s.fOutxDsrFlow, 1) & 1u;
  d.fDtrControl = Bit(s.fDtrControl, 2) & 3u;
  d.fDsrSensitivity = Bit(s.fDsrSensitivity, 1) & 1u;
  d.fTXContinueOnXoff = Bit(s.fTXContinueOnXoff, 1) & 1u;
  d.fOutX = Bit(s.fOutX, 1) & 1u;
  d.fInX = Bit(s.fInX, 1) & 1u;
  d.fErrorChar = Bit(s.fErrorChar, 1) & 1u;
  d.fNull = Bit(s.fNull, 1) & 1u;
  d.fRtsControl = Bit(s.fRtsControl, 3) & 3u;
  d.fAbortOnError = Bit(s.fAbortOnError, 1) & 1u;
  d.XonLim = s.XonLim;
  d.XoffLim = s.XoffLim;
  d.ByteSize = s.ByteSize;
  d.Parity = s.Parity;
  d.StopBits = s.StopBits;
  d.XonChar = s.XonChar;
  d.XoffChar = s.XoffChar;
  d.ErrorChar = s.ErrorChar;
  d.EofChar = s.EofChar;
  d.EvtChar = s.EvtChar;
}

class Win32Ops final : public PlatformOps {
 public:
  Win32Ops() : wake_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

  void* GlobalAlloc(std::size_t bytes) override {
    return reinterpret_cast<void*>(::GlobalAlloc(GMEM_ZEROINIT, bytes));
  }

  void GlobalFree(void* block) override { ::GlobalFree(reinterpret_cast<HGLOBAL>(block)); }

  EventHandle CreateEventA() override {
    return reinterpret_cast<EventHandle>(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  }

  PortHandle CreateFileA(const char* devicePath) override {
    HANDLE h = ::CreateFileA(devicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidPort : reinterpret_cast<PortHandle>(h);
  }

  bool SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) override {
    return ::SetupComm(H(port), inQueue, outQueue) != 0;
  }

  bool PurgeComm(PortHandle port, std::uint32_t flags) override {
    return ::PurgeComm(H(port), flags) != 0;
  }

  bool SetCommTimeouts(PortHandle port, const CommTimeouts& t) override {
    COMMTIMEOUTS c{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                   t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
    return ::SetCommTimeouts(H(port), &c) != 0;
  }

  bool GetCommState(PortHandle port, LineSettings& s) override {
    DCB d;
    std::memset(&d, 0, sizeof d);
    d.DCBlength = sizeof(DCB);
    const bool ok = ::GetCommState(H(port), &d) != 0;
    ToSettings(d, s);
    return ok;
  }

  bool SetCommState(PortHandle port, const LineSettings& s) override {
    DCB d;
    ToDcb(s, d);
    return ::SetCommState(H(port), &d) != 0;
  }

  bool EscapeCommFunction(PortHandle port, EscapeFunction f) override {
    return ::EscapeCommFunction(H(port), static_cast<DWORD>(f)) != 0;
  }

  bool SetCommMask(PortHandle port, std::uint32_t mask) override {
    return ::SetCommMask(H(port), mask) != 0;
  }

  bool ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) override {
    DWORD e = 0;
    COMSTAT c;
    std::memset(&c, 0, sizeof c);
    const bool ok = ::ClearCommError(H(port), &e, &c) != 0;
    if (errors != nullptr) *errors = e;
    if (stat != nullptr) *stat = ComStat{c.cbInQue};
    return ok;
  }

  bool ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t* done,
                Overlapped& ov) override {
    DWORD n = 0;
    const bool ok = ::ReadFile(H(port), buffer, count, &n, Ov(ov)) != 0;
    if (done != nullptr) *done = n;
    return ok;
  }

  bool WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* done, Overlapped& ov) override {
    DWORD n = 0;
    const bool ok = ::WriteFile(H(port), buffer, count, &n, Ov(ov)) != 0;
    if (done != nullptr) *done = n;
    return ok;
  }

  bool GetOverlappedResult(PortHandle port, Overlapped& ov, std::uint32_t* done,
                           bool wait) override {
    DWORD n = 0;
    const bool ok = ::GetOverlappedResult(H(port), Ov(ov), &n, wait ? TRUE : FALSE) != 0;
    if (done != nullptr) *done = n;
    return ok;
  }

  std::uint32_t GetLastError() override { return ::GetLastError(); }

  bool CloseHandle(std::intptr_t handle) override {
    if (handle == wait_.port) {
      // The pending read writes into its record until it has ended.
      if (wait_.pending) {
        DWORD n = 0;
        ::CancelIo(H(handle));
        ::GetOverlappedResult(H(handle), wait_.ov, &n, TRUE);
      }
      wait_ = WaitState{};
    }
    return ::CloseHandle(H(handle)) != 0;
  }

  ReadWaitResult ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                          std::int32_t timeoutMs, std::uint32_t* done, Overlapped& ov) override {
    if (done != nullptr) *done = 0;
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    if (port == kInvalidPort) {
      if (::WaitForSingleObject(wake_, limit) != WAIT_OBJECT_0) return ReadWaitResult::kTimeout;
      ::ResetEvent(wake_);
      return ReadWaitResult::kWoken;
    }
    if (count == 0) return ReadWaitResult::kFailed;
    if (port != wait_.port) {
      if (wait_.pending) return ReadWaitResult::kFailed;  // one waited port at a time
      if (!SetWaitTimeouts(port)) return ReadWaitResult::kFailed;
      wait_ = WaitState{port, false, 0, nullptr};
    }
    DWORD n = 0;
    if (!wait_.pending) {
      wait_.ov = Ov(ov);
      if (!::ReadFile(H(port), &wait_.first, 1, &n, wait_.ov)) {
        if (::GetLastError() != ERROR_IO_PENDING) return ReadWaitResult::kFailed;
        wait_.pending = true;
      }
    }
    if (wait_.pending) {
      HANDLE both[2] = {wait_.ov->hEvent, wake_};
      const DWORD w = ::WaitForMultipleObjects(2, both, FALSE, limit);
      if (w == WAIT_TIMEOUT) return ReadWaitResult::kTimeout;  // the read stays pending
      if (w == WAIT_OBJECT_0 + 1) {
        ::ResetEvent(wake_);
        return ReadWaitResult::kWoken;
      }
      wait_.pending = false;
      if (w != WAIT_OBJECT_0 || !::GetOverlappedResult(H(port), wait_.ov, &n, FALSE)) {
        return ReadWaitResult::kFailed;
      }
    }
    if (n == 0) {
      // The first byte's read has no limit of its own: it ends empty only
      // when the line is gone (a hang-up).
      ::SetLastError(ERROR_BROKEN_PIPE);
      return ReadWaitResult::kFailed;
    }
    buffer[0] = wait_.first;
    std::uint32_t got = 1;
    // The rest of what is queued is there already: this read ends at once.
    DWORD errors = 0;
    COMSTAT stat;
    std::memset(&stat, 0, sizeof stat);
    if (::ClearCommError(H(port), &errors, &stat) && stat.cbInQue > 0 && count > 1) {
      const DWORD want = stat.cbInQue < count - 1 ? stat.cbInQue : count - 1;
      DWORD more = 0;
      BOOL ok = ::ReadFile(H(port), buffer + 1, want, &more, wait_.ov);
      if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(H(port), wait_.ov, &more, TRUE);
      if (ok) got += more;
    }
    if (done != nullptr) *done = got;
    return ReadWaitResult::kBytes;
  }

  void WakeReadWait() override { ::SetEvent(wake_); }

 private:
  // The read timeouts of ReadWait, set once per port; the write timeouts stay.
  bool SetWaitTimeouts(PortHandle port) {
    COMMTIMEOUTS c;
    if (!::GetCommTimeouts(H(port), &c)) return false;
    c.ReadIntervalTimeout = MAXDWORD;
    c.ReadTotalTimeoutMultiplier = MAXDWORD;
    c.ReadTotalTimeoutConstant = MAXDWORD - 1;
    return ::SetCommTimeouts(H(port), &c) != 0;
  }

  // The port ReadWait serves, and its one-byte read, which stays pending
  // across waits that time out (no read is ever cancelled with bytes in it).
  struct WaitState {
    PortHandle port = kInvalidPort;
    bool pending = false;
    std::uint8_t first = 0;
    OVERLAPPED* ov = nullptr;
  };

  HANDLE wake_;
  WaitState wait_;
};

}  // namespace

PlatformOps& NativeOps() {
  static Win32Ops ops;
  return ops;
}

}  // namespace kova::serial
