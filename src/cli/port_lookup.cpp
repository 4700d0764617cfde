// Port lookup over the serial layer's names (serial/port_names.h).
#include "cli/port_lookup.h"

#include "serial/platform_ops.h"
#include "serial/port_names.h"

namespace kova::cli {
namespace {

// COM0 is a name Windows may hold; the dialog lists COM0 to COM254.
constexpr int kPortNamesTried = 255;

bool IsDevicePath(const std::string& spec) {
  return spec.rfind("/", 0) == 0 || spec.rfind("\\\\.\\", 0) == 0;
}

}  // namespace

PortTarget LookUpPort(const std::string& spec) {
  PortTarget t;
  t.name = spec;
  if (const int n = serial::PortNumberOf(spec.c_str()); n != 0) {
    t.comNumber = n;
    t.device = serial::ResolvePortPath(n);
    if (t.device.empty()) t.error = "no device is known for " + spec;
    return t;
  }
  if (IsDevicePath(spec)) {
    t.device = spec;
    return t;
  }
  t.error = "not a port name (COMn or a device path): " + spec;
  return t;
}

std::string OpenFailureReason(const PortTarget& target, std::uint32_t errorCode) {
  switch (errorCode) {
    case serial::kErrorFileNotFound: return "no such port";
    case serial::kErrorSharingViolation: return "in use by another program";
#ifdef _WIN32
    case serial::kErrorAccessDenied: return "access denied (another program may hold it)";
#else
    case serial::kErrorAccessDenied:
      return "no permission (add yourself to the dialout group: sudo usermod -aG dialout $USER)";
#endif
    default: break;
  }
  (void)target;
  return "cannot be opened (error " + std::to_string(errorCode) + ")";
}

std::vector<PortListing> ListPorts() {
  std::vector<PortListing> out;
  for (int n = 0; n < kPortNamesTried; ++n) {
    const std::string name = "COM" + std::to_string(n);
    if (!serial::PortNameExists(name.c_str())) continue;
    PortListing p;
    p.com = name;
    // "device  product" on POSIX; nothing on Windows.
    const std::string line = serial::PortDescription(name.c_str());
    const auto gap = line.find("  ");
    p.device = gap == std::string::npos ? line : line.substr(0, gap);
    if (gap != std::string::npos) p.description = line.substr(gap + 2);
    if (p.device.empty()) p.device = serial::ResolvePortPath(n);
    out.push_back(p);
  }
  return out;
}

}  // namespace kova::cli
