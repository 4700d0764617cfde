// Serial port channel: a process-wide table of two port slots, each one port
// object (port.h) opened with the module's line settings (9600 8N1, no flow
// control, DTR raised, RTS low), a 4096-byte transmit buffer and a 4608-byte
// receive buffer. Plain functions returning small integers, for the dialog:
// its receive poller counts and reads through slot 0, its request builders
// write through it. What the platform does lives in the port object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/port.h"

namespace kova::serial {

using OwnerWindow = void*;  // the window given to PortOpen; never used here

inline constexpr std::size_t kTransmitBufferSize = 4096;
inline constexpr std::size_t kReceiveBufferSize = 4608;
inline constexpr int kSlotCount = 2;

struct PortSlot {
  Port* port;                   // null whenever the slot holds no port
  OwnerWindow owner;            // stored when the open succeeds
  std::int32_t state;           // 0 closed, 1 open
  std::uint32_t txLength;       // bytes of txBuffer the next PortWrite sends
  std::uint8_t* txBuffer;       // kTransmitBufferSize bytes
  std::uint8_t* rxBuffer;       // kReceiveBufferSize bytes
  // The first failure the slot's status queries met (any failed query, or a
  // port found lost by a read or write): its error code, kept until the slot
  // closes; 0 while none. Read by PortLastError.
  std::uint32_t lastError;
  std::uint32_t statusQueries;  // status queries made on the slot so far
};

// The process-wide slot table: entries are null or point to one PortSlot;
// beside each, the device path its open slot was opened as (OpenPortPath).
struct PortTable {
  PortSlot* entry[kSlotCount];
  std::string openPath[kSlotCount];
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

// The PortOpen result that stands for a failure of the port object's Open or
// Configure: no memory 1, no read signal 2, no write signal 3, settings
// refused 5, anything else (no such port, held elsewhere) 4; kOk 0.
int OpenResultOf(PortResult r);

int PortSlotAlloc(int index);
int PortOpen(int index, int portNumber, OwnerWindow owner);
// PortOpen on a device path as it is ("\\.\COM12", "/dev/ttyUSB0"), for the
// front ends that name a device; the same steps and results.
int PortOpenPath(int index, const char* devicePath, OwnerWindow owner);
int PortConfigure(PortSlot* slot);
// Bytes waiting, at most `limit`. A failed status query is kept (PortLastError);
// the count is then what the failing port still holds where the system tells
// it, else 0.
std::uint32_t PortInQueue(PortSlot* slot, std::uint32_t limit);
// Reads what waits, at most `limit`, into the receive buffer. After a failed
// status query it still takes what the port gives, so that the bytes held
// when a device goes are handed on before the loss.
std::uint32_t PortRead(PortSlot* slot, std::uint32_t limit);
int PortWrite(PortSlot* slot);
// A status query of its own, telling a failure (the converter unplugged, the
// other end hung up) from an empty queue: false, with the error code, when
// the query failed or there is no port. Kept as PortInQueue keeps it.
bool PortStatus(PortSlot* slot, std::uint32_t* errorCode);
// The failure kept on the slot (see PortSlot::lastError); 0 while none, and
// for a null slot.
std::uint32_t PortLastError(const PortSlot* slot);
int PortClose(int index);

// "\\.\COMn" for a port number, as PortOpen names it; empty when the name
// does not fit its 15 characters (it is never truncated into another's name).
std::string ComDevicePath(int portNumber);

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
