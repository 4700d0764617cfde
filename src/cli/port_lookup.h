// Which port a --port value names, and what kova can say about the ports
// present. The one place where a name becomes a port: the dialog's own
// resolution for COMn, a device path as it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova::cli {

struct PortTarget {
  std::string name;      // as the person gave it: "COM3", "/dev/ttyUSB0"
  int comNumber = 0;     // n of "COMn", opened as the dialog opens it; else 0
  std::string device;    // the device path opened (for COMn: resolved now)
  std::string error;     // why the value names no port; empty when it does
};

// Resolved afresh at every call: a link that moved is followed.
PortTarget LookUpPort(const std::string& spec);

// Why an open of `target` failed, from the platform's error code.
std::string OpenFailureReason(const PortTarget& target, std::uint32_t errorCode);

// A port present now, with what is known of it.
struct PortListing {
  std::string com;          // "COM3"; empty for a device with no COM name
  std::string device;       // "/dev/pts/4", "\\.\COM3"
  std::string description;  // the adapter's product name, when known
  std::string vendorId, productId, serial;  // USB ids, when known
};
std::vector<PortListing> ListPorts();

}  // namespace kova::cli
