// A serial port as one object: open, wait for bytes, read, write, status,
// close, each with one result of the closed set PortResult. The build links
// one native implementation (win32/win32_port.cpp, posix/posix_port.cpp);
// tests put the scriptable fake (tests/support/fake_ops.h) in its place through the
// process-wide "current port system" below. The slot table of the dialog
// (port_channel.h) and kova's port session (cli/port_session.h) are written
// over this type only.
//
// Every implementation gives the same guarantees:
// - Open opens an existing port exclusively (a second opener is refused, root
//   included), asks for queues of 4608 bytes in and 4096 out, discards what
//   waited before, and lets a read return at once with what is queued.
//   kNotFound when there is no such port, kBusy when another program holds it.
// - Configure applies the module's line: 9600 baud, 8 data bits, no parity,
//   one stop bit, no hardware or XON/XOFF flow control, DTR raised, RTS low.
//   kRefused when the port does not take it. Modem lines that cannot be set
//   (a pseudo-terminal has none) do not refuse it.
// - Status gives the bytes waiting without reading or waiting; kLost when the
//   device is gone (removed, hung up). A port that fails still gives the
//   bytes it holds: Status counts them where the system can, and Read takes
//   them until none are left.
// - Read takes at most `limit` bytes that are queued; it does not wait for
//   more than that.
// - WaitForBytes blocks without ticking until bytes arrive, its timeout passes
//   or the system's WakeWaits is called, then takes what is queued: a frame is
//   read the moment its bytes are in. A port waited on this way is not also
//   read with Read (the wait changes the port's read timing).
// - Write ends once the line has taken the bytes (or its per-byte timeout of
//   3 ms at 9600 has passed); kOk whatever count it reports.
// - Close lowers DTR, then RTS, discards both queues and releases the device;
//   the destructor closes a port left open. Nothing of it is examined.
// - LastError gives the code of the last failure in Win32 numbering
//   (kError*), whatever the system: the words of LostReason come from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kova::serial {

enum class PortResult {
  kOk,
  kTimeout,        // WaitForBytes: nothing arrived within the timeout
  kWoken,          // WaitForBytes, IdleWait: WakeWaits was called
  kNoMemory,       // storage for the port could not be had
  kNoReadSignal,   // Open: the completion signal of reads could not be made
  kNoWriteSignal,  // Open: the completion signal of writes could not be made
  kNotFound,       // Open: no such port, or nothing behind its name
  kBusy,           // Open: another program holds the port
  kRefused,        // Configure: the line settings were refused
  kLost,           // the device is gone (removed, hung up)
  kFailed,         // any other failure; LastError says which
};
const char* PortResultName(PortResult r);  // "ok", "lost", ...

inline constexpr std::int32_t kWaitForever = -1;
inline constexpr std::uint32_t kInputQueueSize = 4608;
inline constexpr std::uint32_t kOutputQueueSize = 4096;
inline constexpr std::uint32_t kLineRate = 9600;

// Error codes of LastError (Win32 values on every system).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorGenFailure = 31;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorBrokenPipe = 109;  // the other end hung up
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// Why a port was lost, in words, from the error code of the call that failed
// (`what`: "read", "status query"): "the device hung up" (kErrorBrokenPipe),
// "the device was removed" (kErrorFileNotFound), else "read failed (error 31)".
std::string LostReason(std::uint32_t errorCode, const std::string& what);

class Port {
 public:
  virtual ~Port() = default;
  // `path` is "\\.\COMn" (on POSIX resolved through port_names), or a device
  // path as it is ("/dev/ttyUSB0").
  virtual PortResult Open(const char* path) = 0;
  virtual PortResult Configure() = 0;
  virtual PortResult Status(std::uint32_t* waiting) = 0;
  virtual PortResult Read(std::uint8_t* buffer, std::uint32_t limit, std::uint32_t* got) = 0;
  // `timeoutMs` kWaitForever: no limit. kOk with `*got` bytes (at least one).
  virtual PortResult WaitForBytes(std::uint8_t* buffer, std::uint32_t limit, std::int32_t timeoutMs,
                                  std::uint32_t* got) = 0;
  virtual PortResult Write(const std::uint8_t* bytes, std::uint32_t count) = 0;
  virtual void Close() = 0;
  virtual std::uint32_t LastError() const = 0;
};

// Where ports come from: the build's native system, or a test's fake.
class PortSystem {
 public:
  virtual ~PortSystem() = default;
  // A port not yet open; null when there is no memory for it.
  virtual std::unique_ptr<Port> NewPort() = 0;
  // Ends the WaitForBytes or IdleWait in progress, or the next one; may be
  // called from a signal handler or another thread.
  virtual void WakeWaits() = 0;
  // Waits without a port for the timeout or a wake: kTimeout or kWoken.
  virtual PortResult IdleWait(std::int32_t timeoutMs) = 0;
  // Zero-filled storage for the slot table's records and buffers; null on
  // failure. A test's system counts it and can refuse it.
  virtual void* Allocate(std::size_t bytes);
  virtual void Free(void* block);
};

// The ports the channel and kova open: the native ones unless a test has put
// others in their place. SetCurrentPorts(nullptr) restores the native ones.
PortSystem& CurrentPorts();
void SetCurrentPorts(PortSystem* system);
PortSystem& NativePorts();

// A port ready for the module (Open, then Configure), from the current
// system; null with the failing step's result (and its error code) otherwise.
std::unique_ptr<Port> OpenModulePort(const char* path, PortResult* result, std::uint32_t* error = nullptr);

}  // namespace kova::serial
