// Serial port channel (portable): the slot table, the order of the steps and
// the result codes, over the current system's port objects.
#include "serial/port_channel.h"

#include <cstdio>
#include <new>

#include "text/com_name.h"

namespace kova::serial {
namespace {

// "\\.\COM" and up to seven digits, with the terminator.
constexpr std::size_t kDevicePathSize = 15;

// The largest read: one byte of the receive buffer stays free after the
// bytes read, for the parser's terminating zero.
constexpr std::uint32_t kMaxRead = static_cast<std::uint32_t>(kReceiveBufferSize) - 1;

PortTable g_ports{};

std::uint32_t Smaller(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// Keeps the first failure of the slot's port: a failed status query (the
// poll's 10 ms query is what sees an unplugged converter first) or a loss
// that a read or write met.
void Keep(PortSlot* slot, PortResult r) {
  if (r == PortResult::kOk || slot->lastError != 0) return;
  const std::uint32_t code = slot->port->LastError();
  slot->lastError = code != 0 ? code : (r == PortResult::kLost ? kErrorBrokenPipe : kErrorGenFailure);
}

PortResult Query(PortSlot* slot, std::uint32_t* waiting) {
  *waiting = 0;
  ++slot->statusQueries;
  const PortResult r = slot->port->Status(waiting);
  Keep(slot, r);
  return r;
}

void DropPort(PortSlot* slot) {
  if (slot->port == nullptr) return;
  slot->port->Close();
  delete slot->port;
  slot->port = nullptr;
}

// The slot record is released and the entry emptied (results 1, 2, 3).
int ForgetSlot(int index, int result) {
  PortSlot* slot = g_ports.entry[index];
  DropPort(slot);
  g_ports.entry[index] = nullptr;
  CurrentPorts().Free(slot);
  return result;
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

int OpenResultOf(PortResult r) {
  switch (r) {
    case PortResult::kOk: return kOpenOk;
    case PortResult::kNoMemory: return kOpenNoRecord;
    case PortResult::kNoReadSignal: return kOpenNoReadEvent;
    case PortResult::kNoWriteSignal: return kOpenNoWriteEvent;
    case PortResult::kRefused: return kOpenSettingsRefused;
    default: return kOpenNoPort;
  }
}

int PortSlotAlloc(int index) {
  void* block = CurrentPorts().Allocate(sizeof(PortSlot));
  if (block == nullptr) return kOpenNoRecord;
  g_ports.entry[index] = new (block) PortSlot{};
  return kOpenOk;
}

std::string ComDevicePath(int portNumber) {
  std::string path = "\\\\.\\" + text::ComName(portNumber);
  if (path.size() >= kDevicePathSize) return "";
  return path;
}

int PortOpen(int index, int portNumber, OwnerWindow owner) {
  const std::string path = ComDevicePath(portNumber);
  if (path.empty()) {
    // A number whose name does not fit names no port.
    const int alloc = PortSlotAlloc(index);
    return alloc != kOpenOk ? alloc : kOpenNoPort;
  }
  return PortOpenPath(index, path.c_str(), owner);
}

int PortOpenPath(int index, const char* path, OwnerWindow owner) {
  const int alloc = PortSlotAlloc(index);
  if (alloc != kOpenOk) return alloc;
  PortSlot* slot = g_ports.entry[index];

  slot->port = CurrentPorts().NewPort().release();
  if (slot->port == nullptr) return ForgetSlot(index, kOpenNoRecord);
  const PortResult opened = slot->port->Open(path);
  if (opened != PortResult::kOk) {
    const int result = OpenResultOf(opened);
    // The port object's own storage failed: nothing of the slot stays.
    if (result != kOpenNoPort) return ForgetSlot(index, result);
    DropPort(slot);
    return kOpenNoPort;
  }
  if (PortConfigure(slot) == 0) {
    slot->state = 0;
    DropPort(slot);
    return kOpenSettingsRefused;
  }
  slot->state = 1;

  PortSystem& system = CurrentPorts();
  slot->rxBuffer = static_cast<std::uint8_t*>(system.Allocate(kReceiveBufferSize));
  if (slot->rxBuffer == nullptr) return CloseAfterFailure(index, kOpenNoReceiveBuffer);
  slot->txBuffer = static_cast<std::uint8_t*>(system.Allocate(kTransmitBufferSize));
  if (slot->txBuffer == nullptr) return CloseAfterFailure(index, kOpenNoTransmitBuffer);
  slot->owner = owner;
  g_ports.openPath[index] = path;
  return kOpenOk;
}

int PortConfigure(PortSlot* slot) {
  if (slot == nullptr || slot->port == nullptr) return 0;
  return slot->port->Configure() == PortResult::kOk ? 1 : 0;
}

std::uint32_t PortInQueue(PortSlot* slot, std::uint32_t limit) {
  if (slot == nullptr || slot->port == nullptr) return 0;
  std::uint32_t waiting = 0;
  Query(slot, &waiting);
  return Smaller(waiting, limit);
}

bool PortStatus(PortSlot* slot, std::uint32_t* errorCode) {
  if (errorCode != nullptr) *errorCode = 0;
  if (slot == nullptr || slot->port == nullptr) return false;
  std::uint32_t waiting = 0;
  if (Query(slot, &waiting) == PortResult::kOk) return true;
  if (errorCode != nullptr) *errorCode = slot->lastError;
  return false;
}

std::uint32_t PortLastError(const PortSlot* slot) { return slot != nullptr ? slot->lastError : 0; }

std::uint32_t PortRead(PortSlot* slot, std::uint32_t limit) {
  if (slot == nullptr || slot->port == nullptr || slot->rxBuffer == nullptr) return 0;
  std::uint32_t waiting = 0;
  const PortResult status = Query(slot, &waiting);
  // A port whose status fails may still hold bytes it cannot count: it is
  // asked for as many as the caller takes.
  std::uint32_t n = status == PortResult::kOk || waiting != 0 ? waiting : limit;
  n = Smaller(Smaller(n, limit), kMaxRead);
  if (n == 0) {
    if (status == PortResult::kOk) Query(slot, &waiting);  // clears the line's error state
    return 0;
  }
  std::uint32_t got = 0;
  const PortResult r = slot->port->Read(slot->rxBuffer, n, &got);
  if (r == PortResult::kLost) Keep(slot, r);
  return r == PortResult::kOk ? Smaller(got, n) : 0;
}

int PortWrite(PortSlot* slot) {
  if (slot == nullptr || slot->port == nullptr || slot->txBuffer == nullptr) return 0;
  // A length past the transmit buffer would send bytes from beyond it.
  if (slot->txLength > kTransmitBufferSize) return 0;
  const PortResult r = slot->port->Write(slot->txBuffer, slot->txLength);
  if (r == PortResult::kLost) Keep(slot, r);
  return r == PortResult::kOk ? 1 : 0;
}

int PortClose(int index) {
  PortSlot* slot = g_ports.entry[index];
  if (slot == nullptr) return 0;
  g_ports.openPath[index].clear();
  PortSystem& system = CurrentPorts();
  slot->state = 0;
  DropPort(slot);
  if (slot->rxBuffer != nullptr) system.Free(slot->rxBuffer);
  if (slot->txBuffer != nullptr) system.Free(slot->txBuffer);
  slot->rxBuffer = nullptr;
  slot->txBuffer = nullptr;
  g_ports.entry[index] = nullptr;
  system.Free(slot);
  return 1;
}

std::string OpenPortPath(int index) {
  if (index < 0 || index >= kSlotCount) return "";
  const PortSlot* slot = g_ports.entry[index];
  return (slot != nullptr && slot->state == 1) ? g_ports.openPath[index] : "";
}

void ResetPortTableForTests() {
  for (int i = 0; i < kSlotCount; ++i) PortClose(i);
}

}  // namespace kova::serial
