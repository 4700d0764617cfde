// The platform operations under the serial port channel, named after the
// Win32 calls they stand for. The channel (port_channel.cpp) is written once
// over this interface; the build links one native implementation (Win32 on
// Windows, termios on POSIX) and tests put a fake in its place through the
// process-wide "current ops" pointer below.
//
// Every implementation gives the same guarantees:
// - CreateFileA opens an existing port exclusively; kInvalidPort otherwise.
// - ReadFile and WriteFile either complete at once (true), or fail with
//   GetLastError() == kErrorIoPending, after which GetOverlappedResult(wait)
//   waits for the operation to end. When either returns, the bytes have moved.
// - ClearCommError gives the input-queue count and clears the error state.
// - EscapeCommFunction may fail (a pseudo-terminal has no modem lines); the
//   channel never looks at its result.
// - ReadWait blocks without ticking until bytes arrive, its timeout passes or
//   WakeReadWait is called, and then takes what is queued: a frame is read the
//   moment its bytes are in. WakeReadWait may be called from a signal handler
//   or another thread; a wake that finds no wait in progress ends the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/port_channel.h"

namespace kova::serial {

// Error codes that GetLastError distinguishes (Win32 values).
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorIoIncomplete = 996;
inline constexpr std::uint32_t kErrorIoPending = 997;
// More codes of CreateFileA and ReadWait failures (Win32 values).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;  // the other end hung up
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// Why a port was lost, in words, from the error code of the call that failed
// (`what`: "read", "status query"): "the device hung up" (kErrorBrokenPipe),
// "the device was removed" (kErrorFileNotFound), else "read failed (error 31)".
std::string LostReason(std::uint32_t errorCode, const std::string& what);

// PurgeComm flags (Win32 values).
inline constexpr std::uint32_t kPurgeTxAbort = 0x0001;
inline constexpr std::uint32_t kPurgeRxAbort = 0x0002;
inline constexpr std::uint32_t kPurgeTxClear = 0x0004;
inline constexpr std::uint32_t kPurgeRxClear = 0x0008;
inline constexpr std::uint32_t kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// EscapeCommFunction codes (Win32 values).
enum class EscapeFunction : std::uint32_t {
  kSetRts = 3,
  kClrRts = 4,
  kSetDtr = 5,
  kClrDtr = 6,
};
const char* EscapeName(EscapeFunction f);  // "SETDTR", "CLRDTR", ...

// DTR and RTS control values of LineSettings (Win32 values).
inline constexpr std::uint8_t kDtrControlDisable = 0;
inline constexpr std::uint8_t kDtrControlEnable = 1;
inline constexpr std::uint8_t kRtsControlDisable = 0;
inline constexpr std::uint8_t kRtsControlEnable = 1;
inline constexpr std::uint8_t kRtsControlHandshake = 2;

// COMMTIMEOUTS, in milliseconds.
struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout;
  std::uint32_t ReadTotalTimeoutMultiplier;
  std::uint32_t ReadTotalTimeoutConstant;
  std::uint32_t WriteTotalTimeoutMultiplier;
  std::uint32_t WriteTotalTimeoutConstant;
};

// The part of COMSTAT the channel reads.
struct ComStat {
  std::uint32_t cbInQue;  // bytes waiting in the input queue
};

// Our mirror of a DCB: every field the channel sets or leaves as the port
// reported it. The Win32 layer fills DCBlength itself and keeps the reserved
// fields zero. Bit fields of the DCB are plain bytes here (0 or 1; fDtrControl
// 0..2, fRtsControl 0..3).
struct LineSettings {
  std::uint32_t BaudRate;
  std::uint8_t fBinary;
  std::uint8_t fParity;
  std::uint8_t fOutxCtsFlow;
  std::uint8_t fOutxDsrFlow;
  std::uint8_t fDtrControl;
  std::uint8_t fDsrSensitivity;
  std::uint8_t fTXContinueOnXoff;
  std::uint8_t fOutX;
  std::uint8_t fInX;
  std::uint8_t fErrorChar;
  std::uint8_t fNull;
  std::uint8_t fRtsControl;
  std::uint8_t fAbortOnError;
  std::uint16_t XonLim;
  std::uint16_t XoffLim;
  std::uint8_t ByteSize;
  std::uint8_t Parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t StopBits;  // 0 one, 1 one and a half, 2 two
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
};

// How a ReadWait ended.
enum class ReadWaitResult {
  kBytes,    // `done` bytes were taken (at least one)
  kTimeout,  // nothing arrived within the timeout (it may end early; callers look at their clock)
  kWoken,    // WakeReadWait was called
  kFailed,   // the port is lost (hung up, removed); GetLastError says why
};
inline constexpr std::int32_t kWaitForever = -1;

class PlatformOps {
 public:
  virtual ~PlatformOps() = default;
  // Zero-filled storage of `bytes`; null on failure. GlobalFree releases it.
  virtual void* GlobalAlloc(std::size_t bytes) = 0;
  virtual void GlobalFree(void* block) = 0;
  // A manual-reset, non-signalled, unnamed event; 0 on failure.
  virtual EventHandle CreateEventA() = 0;
  // `devicePath` is "\\.\COMn"; kInvalidPort when missing or held elsewhere.
  virtual PortHandle CreateFileA(const char* devicePath) = 0;
  virtual bool SetupComm(PortHandle port, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
  virtual bool PurgeComm(PortHandle port, std::uint32_t flags) = 0;
  virtual bool SetCommTimeouts(PortHandle port, const CommTimeouts& timeouts) = 0;
  virtual bool GetCommState(PortHandle port, LineSettings& settings) = 0;
  virtual bool SetCommState(PortHandle port, const LineSettings& settings) = 0;
  virtual bool EscapeCommFunction(PortHandle port, EscapeFunction function) = 0;
  virtual bool SetCommMask(PortHandle port, std::uint32_t mask) = 0;
  virtual bool ClearCommError(PortHandle port, std::uint32_t* errors, ComStat* stat) = 0;
  virtual bool ReadFile(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* done, Overlapped& overlapped) = 0;
  virtual bool WriteFile(PortHandle port, const std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t* done, Overlapped& overlapped) = 0;
  virtual bool GetOverlappedResult(PortHandle port, Overlapped& overlapped, std::uint32_t* done,
                                   bool wait) = 0;
  virtual std::uint32_t GetLastError() = 0;
  // Closes a port or an event.
  virtual bool CloseHandle(std::intptr_t handle) = 0;
  // Waits at most `timeoutMs` (kWaitForever: no limit) for input on `port`,
  // then takes up to `count` queued bytes into `buffer` (`done` set in every
  // case). With port == kInvalidPort it only waits for the timeout or a wake.
  virtual ReadWaitResult ReadWait(PortHandle port, std::uint8_t* buffer, std::uint32_t count,
                                  std::int32_t timeoutMs, std::uint32_t* done,
                                  Overlapped& overlapped) = 0;
  // Ends the ReadWait in progress, or the next one; async-signal-safe.
  virtual void WakeReadWait() = 0;
};

// The operations the channel calls: the native ones unless a test has put
// others in their place. SetCurrentOps(nullptr) restores the native ones.
PlatformOps& CurrentOps();
void SetCurrentOps(PlatformOps* ops);
// The build's native implementation (Win32 or POSIX).
PlatformOps& NativeOps();

}  // namespace kova::serial
