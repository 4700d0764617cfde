// Serial port channel (portable): the slot table, the order of the steps, the
// line settings and the result codes, over the current PlatformOps.
#include "serial/port_channel.h"

#include <cstdio>
#include <new>

#include "serial/platform_ops.h"

namespace kova::serial {
namespace {

constexpr std::uint32_t kRateTable[7] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr std::uint32_t kLineRate = kRateTable[2];

// The per-byte write timeout: 20000 divided by the line rate, plus 1 ms
// (3 ms at 9600, about three times the time one byte takes on the line).
constexpr std::uint32_t kWriteTimeoutPerByte = 20000 / kLineRate + 1;
static_assert(kWriteTimeoutPerByte == 3);

constexpr CommTimeouts kTimeouts = {
    kMaxDword,             // ReadIntervalTimeout
    kMaxDword,             // ReadTotalTimeoutMultiplier
    50,                    // ReadTotalTimeoutConstant
    kWriteTimeoutPerByte,  // WriteTotalTimeoutMultiplier
    0,                     // WriteTotalTimeoutConstant
};

// "\\.\COM%d" with the terminator.
constexpr std::size_t kDevicePathSize = 15;

// The largest read: one byte of the receive buffer stays free after the
// bytes read, for the parser's terminating zero.
constexpr std::uint32_t kMaxRead = static_cast<std::uint32_t>(kReceiveBufferSize) - 1;

PortTable g_ports{};
std::string g_openPaths[kSlotCount];  // what each open slot was opened as

std::uint32_t QueueCount(PortSlot* slot) {
  std::uint32_t errors = 0;
  ComStat stat{};
  // A failed query (the converter unplugged) counts as nothing waiting.
  if (!CurrentOps().ClearCommError(slot->port, &errors, &stat)) return 0;
  return stat.cbInQue;
}

void ClearErrors(PortSlot* slot) {
  std::uint32_t errors = 0;
  ComStat stat{};
  CurrentOps().ClearCommError(slot->port, &errors, &stat);
}

// Waits for a pending read or write; true with its count once it has ended.
bool WaitPending(PortSlot* slot, Overlapped& ov, std::uint32_t* done) {
  PlatformOps& ops = CurrentOps();
  for (;;) {
    if (ops.GetOverlappedResult(slot->port, ov, done, true)) return true;
    if (ops.GetLastError() != kErrorIoIncomplete) return false;
  }
}

// A buffer of the open that cannot be had: the slot is closed again and the
// entry emptied.
int CloseAfterFailure(int index, int result) {
  g_ports.entry[index]->state = 0;
  PortClose(index);
  return result;
}

}  // namespace

PortTable& Ports() { return g_ports; }

int PortSlotAlloc(int index) {
  PlatformOps& ops = CurrentOps();
  void* block = ops.GlobalAlloc(sizeof(PortSlot));
  if (block == nullptr) return kOpenNoRecord;
  auto* slot = new (block) PortSlot{};
  slot->port = kInvalidPort;  // no port yet
  slot->read.event = ops.CreateEventA();
  if (slot->read.event == 0) {
    ops.GlobalFree(block);
    return kOpenNoReadEvent;
  }
  slot->write.event = ops.CreateEventA();
  if (slot->write.event == 0) {
    ops.CloseHandle(slot->read.event);
    ops.GlobalFree(block);
    return kOpenNoWriteEvent;
  }
  g_ports.entry[index] = slot;
  return kOpenOk;
}

int PortOpen(int index, int portNumber, OwnerWindow owner) {
  char path[kDevicePathSize];
  const int len = std::snprintf(path, sizeof path, "\\\\.\\COM%d", portNumber);
  // A number whose name does not fit names no port (it is never truncated
  // into the name of another one).
  if (len < 0 || static_cast<std::size_t>(len) >= sizeof path) {
    const int alloc = PortSlotAlloc(index);
    return alloc != kOpenOk ? alloc : kOpenNoPort;
  }
  return PortOpenPath(index, path, owner);
}

int PortOpenPath(int index, const char* path, OwnerWindow owner) {
  const int alloc = PortSlotAlloc(index);
  if (alloc != kOpenOk) return alloc;
  PortSlot* slot = g_ports.entry[index];
  PlatformOps& ops = CurrentOps();

  slot->port = ops.CreateFileA(path);
  if (slot->port == kInvalidPort) return kOpenNoPort;

  ops.SetupComm(slot->port, kInputQueueSize, kOutputQueueSize);
  ops.PurgeComm(slot->port, kPurgeAll);
  ops.SetCommTimeouts(slot->port, kTimeouts);

  if (PortConfigure(slot) == 0) {
    slot->state = 0;
    ops.CloseHandle(slot->port);
    slot->port = kInvalidPort;
    return kOpenSettingsRefused;
  }
  slot->state = 1;

  slot->rxBuffer = static_cast<std::uint8_t*>(ops.GlobalAlloc(kReceiveBufferSize));
  if (slot->rxBuffer == nullptr) return CloseAfterFailure(index, kOpenNoReceiveBuffer);
  slot->txBuffer = static_cast<std::uint8_t*>(ops.GlobalAlloc(kTransmitBufferSize));
  if (slot->txBuffer == nullptr) return CloseAfterFailure(index, kOpenNoTransmitBuffer);
  ops.EscapeCommFunction(slot->port, EscapeFunction::kSetDtr);
  slot->owner = owner;
  g_openPaths[index] = path;
  return kOpenOk;
}

int PortConfigure(PortSlot* slot) {
  if (slot == nullptr) return 0;
  PlatformOps& ops = CurrentOps();
  LineSettings s{};
  ops.GetCommState(slot->port, s);
  s.BaudRate = kLineRate;
  s.ByteSize = 8;
  s.Parity = 0;
  s.StopBits = 0;
  s.fBinary = 1;
  s.fOutxCtsFlow = 0;
  s.fOutxDsrFlow = 0;
  s.fDtrControl = kDtrControlEnable;
  s.fRtsControl = kRtsControlDisable;
  s.fOutX = 0;
  s.fInX = 0;
  s.XonChar = 0x11;
  s.XoffChar = 0x13;
  s.EvtChar = 0x0D;
  return ops.SetCommState(slot->port, s) ? 1 : 0;
}

std::uint32_t PortInQueue(PortSlot* slot, std::uint32_t limit) {
  if (slot == nullptr) return 0;
  const std::uint32_t count = QueueCount(slot);
  return count < limit ? count : limit;
}

bool PortStatus(PortSlot* slot, std::uint32_t* errorCode) {
  if (errorCode != nullptr) *errorCode = 0;
  if (slot == nullptr || slot->port == kInvalidPort) return false;
  std::uint32_t errors = 0;
  ComStat stat{};
  if (CurrentOps().ClearCommError(slot->port, &errors, &stat)) return true;
  if (errorCode != nullptr) *errorCode = CurrentOps().GetLastError();
  return false;
}

std::uint32_t PortRead(PortSlot* slot, std::uint32_t limit) {
  if (slot == nullptr || slot->rxBuffer == nullptr) return 0;
  PlatformOps& ops = CurrentOps();
  std::uint32_t n = QueueCount(slot);
  if (limit < n) n = limit;
  if (kMaxRead < n) n = kMaxRead;
  if (n == 0) {
    ClearErrors(slot);
    return 0;
  }
  std::uint32_t done = 0;
  if (ops.ReadFile(slot->port, slot->rxBuffer, n, &done, slot->read)) {
    return done < n ? done : n;
  }
  if (ops.GetLastError() != kErrorIoPending) return 0;
  if (WaitPending(slot, slot->read, &done)) return done < n ? done : n;
  ClearErrors(slot);
  return 0;
}

int PortWrite(PortSlot* slot) {
  if (slot == nullptr || slot->txBuffer == nullptr) return 0;
  // A length past the transmit buffer would send bytes from beyond it.
  if (slot->txLength > kTransmitBufferSize) return 0;
  PlatformOps& ops = CurrentOps();
  std::uint32_t done = 0;
  if (ops.WriteFile(slot->port, slot->txBuffer, slot->txLength, &done, slot->write)) return 1;
  if (ops.GetLastError() != kErrorIoPending) {
    ClearErrors(slot);
    return 0;
  }
  if (WaitPending(slot, slot->write, &done)) return 1;
  ClearErrors(slot);
  return 0;
}

int PortClose(int index) {
  PortSlot* slot = g_ports.entry[index];
  if (slot == nullptr) return 0;
  g_openPaths[index].clear();
  PlatformOps& ops = CurrentOps();
  slot->state = 0;
  if (slot->port != kInvalidPort) {
    ops.SetCommMask(slot->port, 0);
    ops.EscapeCommFunction(slot->port, EscapeFunction::kClrDtr);
    ops.EscapeCommFunction(slot->port, EscapeFunction::kClrRts);
    ops.PurgeComm(slot->port, kPurgeAll);
    ops.CloseHandle(slot->port);
    slot->port = kInvalidPort;
  }
  if (slot->rxBuffer != nullptr) ops.GlobalFree(slot->rxBuffer);
  if (slot->txBuffer != nullptr) ops.GlobalFree(slot->txBuffer);
  slot->rxBuffer = nullptr;
  slot->txBuffer = nullptr;
  ops.CloseHandle(slot->read.event);
  ops.CloseHandle(slot->write.event);
  g_ports.entry[index] = nullptr;
  ops.GlobalFree(slot);
  return 1;
}

std::string OpenPortPath(int index) {
  if (index < 0 || index >= kSlotCount) return "";
  const PortSlot* slot = g_ports.entry[index];
  return (slot != nullptr && slot->state == 1) ? g_openPaths[index] : "";
}

ReadWaitResult PortReadWait(PortSlot* slot, std::int32_t timeoutMs, std::uint32_t* count) {
  *count = 0;
  if (slot == nullptr || slot->state != 1 || slot->rxBuffer == nullptr) return ReadWaitResult::kFailed;
  return CurrentOps().ReadWait(slot->port, slot->rxBuffer, kMaxRead, timeoutMs, count, slot->read);
}

ReadWaitResult PortIdleWait(std::int32_t timeoutMs) {
  Overlapped none{};
  std::uint32_t count = 0;
  return CurrentOps().ReadWait(kInvalidPort, nullptr, 0, timeoutMs, &count, none);
}

void ResetPortTableForTests() {
  for (int i = 0; i < kSlotCount; ++i) PortClose(i);
}

std::string LostReason(std::uint32_t errorCode, const std::string& what) {
  switch (errorCode) {
    case kErrorBrokenPipe: return "the device hung up";
    case kErrorFileNotFound: return "the device was removed";
    default: return what + " failed (error " + std::to_string(errorCode) + ")";
  }
}

// --- current operations ---

namespace {
PlatformOps* g_ops = nullptr;
}

PlatformOps& CurrentOps() { return g_ops != nullptr ? *g_ops : NativeOps(); }
void SetCurrentOps(PlatformOps* ops) { g_ops = ops; }

const char* EscapeName(EscapeFunction f) {
  switch (f) {
    case EscapeFunction::kSetRts: return "SETRTS";
    case EscapeFunction::kClrRts: return "CLRRTS";
    case EscapeFunction::kSetDtr: return "SETDTR";
    case EscapeFunction::kClrDtr: return "CLRDTR";
  }
  return "?";
}

}  // namespace kova::serial
