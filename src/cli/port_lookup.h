// Which port a --port value names, and why it cannot be opened: the one place
// where kova turns a name into a port, over the serial layer's port model
// (serial/port_info.h): COMn resolved as the dialog resolves it, a device
// path as it is, or an identity ("usb:0403:6001:A1B2C3", any prefix of it).
#pragma once

#include <string>
#include <vector>

#include "serial/port_info.h"

namespace kova::cli {

struct PortTarget {
  std::string name;      // as the person gave it: "COM3", "/dev/ttyUSB0", "usb:0403"
  int comNumber = 0;     // n of "COMn" when given so: opened as the dialog opens it
  std::string device;    // the device path opened
  std::string identity;  // of the port found, when it is on USB
  std::string error;     // why the value names no port; empty when it does
};

// Resolved afresh at every call: a link that moved, or a converter that came
// back under another COM name (for a usb: value), is found.
PortTarget LookUpPort(const std::string& spec);

// The port now present with `identity` (the converter back under another
// name); a target with an error when none is.
PortTarget LookUpIdentity(const std::string& name, const std::string& identity);

// Why an open of `target` failed: the system is asked again.
std::string OpenFailureReason(const PortTarget& target);

// The ports present, as kova ports lists them.
std::vector<serial::PortInfo> ListPorts();

}  // namespace kova::cli
