// What the POSIX port files share (internal to src/serial/posix): small file
// tests, the fixed COM map, what sysfs tells of a tty, and the locks of
// /proc/locks.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_info.h"
#include "serial/port_names.h"

namespace kova::serial::posix {

bool Exists(const std::string& path);       // stat: follows links
bool LinkPresent(const std::string& path);  // lstat: the link itself
std::string FirstLine(const std::string& path);  // trailing blanks dropped; "" when unreadable
std::string RealPath(const std::string& path);   // "" when it leads nowhere
std::string Basename(const std::string& path);

// The fixed-map device name for COM n ("ttyUSB0"), empty outside the map;
// and its inverse (0 for a name outside the map).
std::string FixedName(int n);
int FixedNumber(const std::string& ttyName);

// The COMn link of the ports folder.
std::string LinkPath(int n, const PortRoots& roots);

// /sys/class/tty/NAME/device exists; for ttyS also a nonzero type, since
// ttyS0-3 exist on most PCs without a UART.
bool HardwareBacked(const std::string& ttyName, const PortRoots& roots);

// The facts sysfs has for the tty: the nearest "product" at or above its
// device folder (never above the USB device: the hub's name is not the
// adapter's) as the description, and, when a USB device (idVendor) sits
// within four levels above, its ids, serial number, manufacturer and name
// as the location. Leaves `port` as it is for a tty sysfs does not know.
void FillFromSysfs(const std::string& ttyName, const PortRoots& roots, PortInfo& port);

// The problems of a port as a person reads them: the remedy for a missing
// permission names the device's group (dialout when it is root's or
// unknown); the holder is "picocom, pid 4242", or empty when not known.
OpenProblem NoPermissionProblem(const std::string& group);
OpenProblem InUseProblem(const std::string& holder);

// A lock /proc/locks lists as held: its file ("00:05:1234", the device's
// major and minor in hex, then the inode) and the holder's pid, which is not
// above 0 when the line names no process (-1 for an open file description's
// lock; 0 for a holder outside our pid namespace).
struct HeldLock {
  std::string file;
  long pid = 0;
};
// The held locks of /proc/locks text; blocked waiters ("1: -> FLOCK ...")
// hold nothing.
std::vector<HeldLock> ParseHeldLocks(std::istream& locks);
// The holder of a lock on `file` other than our process: none when no other
// holds one; "" when one is held but its line names no process; else
// "picocom, pid 4242" (or "pid 4242" when the process's name is hidden).
std::optional<std::string> LockHolder(const std::string& file, const std::vector<HeldLock>& held);

}  // namespace kova::serial::posix
