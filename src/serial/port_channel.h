// Serial port channel: a process-wide table of two port slots, each one COM
// port opened for overlapped input and output with the module's line settings
// (9600 8N1, no flow control, DTR raised, RTS low), a 4096-byte transmit
// buffer and a 4608-byte receive buffer. Plain functions returning small
// integers; the platform's serial calls sit behind PlatformOps
// (platform_ops.h), chosen by the build or replaced by a fake in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova::serial {

using PortHandle = std::intptr_t;    // the platform's handle; kInvalidPort when none
using EventHandle = std::intptr_t;   // 0 when none
using OwnerWindow = void*;           // the window given to PortOpen; never used here
inline constexpr PortHandle kInvalidPort = -1;

inline constexpr std::size_t kTransmitBufferSize = 4096;
inline constexpr std::size_t kReceiveBufferSize = 4608;
inline constexpr std::uint32_t kInputQueueSize = 4608;
inline constexpr std::uint32_t kOutputQueueSize = 4096;
inline constexpr int kSlotCount = 2;

// One overlapped record: its event and room for the platform's own record
// (a Win32 OVERLAPPED), reused for every operation without being cleared.
struct Overlapped {
  alignas(8) unsigned char platform[32];
  EventHandle event;
};

struct PortSlot {
  PortHandle port;            // kInvalidPort whenever the slot holds no port
  OwnerWindow owner;          // stored when the open succeeds
  std::int32_t state;         // 0 closed, 1 open
  Overlapped write;           // used by every PortWrite
  Overlapped read;            // used by every PortRead
  std::uint32_t txLength;     // bytes of txBuffer the next PortWrite sends
  std::uint8_t* txBuffer;     // kTransmitBufferSize bytes
  std::uint8_t* rxBuffer;     // kReceiveBufferSize bytes
};

// The process-wide slot table: entries are null or point to one PortSlot.
struct PortTable {
  PortSlot* entry[kSlotCount];
};
PortTable& Ports();

// Results of PortOpen (there is no 6).
enum PortOpenResult : int {
  kOpenOk = 0,
  kOpenNoRecord = 1,
  kOpenNoReadEvent = 2,
  kOpenNoWriteEvent = 3,
  kOpenNoPort = 4,
  kOpenSettingsRefused = 5,
  kOpenNoReceiveBuffer = 7,
  kOpenNoTransmitBuffer = 8,
};

int PortSlotAlloc(int index);
int PortOpen(int index, int portNumber, OwnerWindow owner);
// PortOpen on a device path as it is ("\\.\COM12", "/dev/ttyUSB0"), for the
// front ends that name a device; the same steps and results.
int PortOpenPath(int index, const char* devicePath, OwnerWindow owner);
int PortConfigure(PortSlot* slot);
std::uint32_t PortInQueue(PortSlot* slot, std::uint32_t limit);
std::uint32_t PortRead(PortSlot* slot, std::uint32_t limit);
int PortWrite(PortSlot* slot);
// The status query PortInQueue makes, telling a failure (the converter
// unplugged, the other end hung up) from an empty queue: false, with the
// platform's error code, when the query failed or there is no port.
bool PortStatus(PortSlot* slot, std::uint32_t* errorCode);
int PortClose(int index);

enum class ReadWaitResult;
// The event-driven read (PlatformOps::ReadWait) into the slot's receive
// buffer, at most its size less one; `count` gets the bytes read. The wait
// changes the port's read timeouts: a slot read this way is not also read
// with PortRead.
ReadWaitResult PortReadWait(PortSlot* slot, std::int32_t timeoutMs, std::uint32_t* count);
// Waits without a port for the timeout or a wake (PlatformOps::WakeReadWait).
ReadWaitResult PortIdleWait(std::int32_t timeoutMs);

// The device path slot `index` holds open: the one PortOpen made of the
// number ("\\.\COMn") or the one PortOpenPath was given; empty when the
// slot holds no open port.
std::string OpenPortPath(int index);

// Entry 0 when it is present and open, else null: the test every user of the
// slot makes first.
inline PortSlot* OpenSlot0() {
  PortSlot* s = Ports().entry[0];
  return (s != nullptr && s->state == 1) ? s : nullptr;
}

// Tests only: closes whatever is left in the table and empties it.
void ResetPortTableForTests();

}  // namespace kova::serial
