// COM port names on POSIX: the ports folder of COMn links, then the fixed map
// of ttyS, ttyUSB and ttyACM devices; sysfs tells which have real hardware.
#include <cstdlib>
#include <string>

#include "serial/port_names.h"
#include "serial/posix/tty_sysfs.h"
#include "text/com_name.h"

namespace kova::serial {

using posix::Exists;
using posix::FixedName;
using posix::LinkPath;
using posix::LinkPresent;

namespace {

// A variable set to an empty string counts as unset and yields the fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && v[0] != '\0') ? std::string(v) : fallback;
}

}  // namespace

// Reads the environment anew on each call. With only HOME=/home/u set, the ports folder is
// /home/u/.config/kova-interface/ports.
PortRoots DefaultPortRoots() {
  const std::string home = EnvOr("HOME", "");
  const std::string config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  return PortRoots{EnvOr("KOVA_PORTS_DIR", config + "/kova-interface/ports"), "/dev",
                   "/sys/class/tty"};
}

std::string ResolvePortPath(int portNumber) { return ResolvePortPath(portNumber, DefaultPortRoots()); }

// Returns "" when the number has neither link nor fixed name; a returned path may still lead to no
// device.
std::string ResolvePortPath(int portNumber, const PortRoots& roots) {
  if (portNumber <= 0) return "";
  const std::string link = LinkPath(portNumber, roots);
  if (LinkPresent(link)) return link;
  const std::string fixed = FixedName(portNumber);
  return fixed.empty() ? "" : roots.devDir + "/" + fixed;
}

bool PortNameExists(const char* name) { return PortNameExists(name, DefaultPortRoots()); }

bool PortNameExists(const char* name, const PortRoots& roots) {
  const int n = name == nullptr ? 0 : text::ComNumber(name);
  if (n == 0) return false;
  const std::string link = LinkPath(n, roots);
  // A link decides alone, as in ResolvePortPath: if it dangles, the name is absent even when the
  // fixed device of that number is present.
  if (LinkPresent(link)) return Exists(link);
  const std::string fixed = FixedName(n);
  // Stricter than ResolvePortPath, which returns the fixed path without checking for the node or
  // its hardware.
  return !fixed.empty() && Exists(roots.devDir + "/" + fixed) && posix::HardwareBacked(fixed, roots);
}

// Element i answers names[i], duplicates included.
std::vector<bool> PortNamesExist(const std::vector<std::string>& names) {
  std::vector<bool> exist;
  exist.reserve(names.size());
  for (const std::string& name : names) exist.push_back(PortNameExists(name.c_str()));
  return exist;
}

}  // namespace kova::serial
