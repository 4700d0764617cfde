// COM port names on POSIX: the ports folder of COMn links, then the fixed map
// of ttyS, ttyUSB and ttyACM devices; sysfs tells real hardware and its name.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "serial/port_names.h"

namespace kova::serial {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool LinkPresent(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) line.pop_back();
  return line;
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v != nullptr && v[0] != '\0') ? std::string(v) : fallback;
}

// The fixed-map device name for COM n ("ttyUSB0"), empty outside the map.
std::string FixedName(int n) {
  if (n >= 1 && n <= 32) return "ttyS" + std::to_string(n - 1);
  if (n >= 33 && n <= 64) return "ttyUSB" + std::to_string(n - 33);
  if (n >= 65 && n <= 96) return "ttyACM" + std::to_string(n - 65);
  return "";
}

std::string LinkPath(int n, const PortRoots& roots) {
  return roots.portsDir + "/COM" + std::to_string(n);
}

bool HardwareBacked(const std::string& ttyName, const PortRoots& roots) {
  const std::string sys = roots.sysClassTty + "/" + ttyName;
  if (!Exists(sys + "/device")) return false;
  if (ttyName.rfind("ttyS", 0) == 0) {
    const std::string type = FirstLine(sys + "/type");
    return !type.empty() && type != "0";
  }
  return true;
}

// The adapter's product name: the nearest "product" file at or above the
// tty's device folder (the USB device sits one or two levels above its
// interface), never above the USB device (the hub's name is not the adapter's).
std::string ProductOf(const std::string& ttyName, const PortRoots& roots) {
  char real[PATH_MAX];
  const std::string dev = roots.sysClassTty + "/" + ttyName + "/device";
  if (::realpath(dev.c_str(), real) == nullptr) return "";
  std::string dir = real;
  for (int level = 0; level < 4 && dir.size() > 1; ++level) {
    const std::string product = FirstLine(dir + "/product");
    if (!product.empty()) return product;
    if (Exists(dir + "/idVendor")) return "";  // the USB device itself names no product
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    dir.resize(slash);
  }
  return "";
}

std::string Basename(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PortRoots DefaultPortRoots() {
  const std::string home = EnvOr("HOME", "");
  const std::string config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  return PortRoots{EnvOr("KOVA_PORTS_DIR", config + "/kova-interface/ports"), "/dev",
                   "/sys/class/tty"};
}

std::string ResolvePortPath(int portNumber) { return ResolvePortPath(portNumber, DefaultPortRoots()); }

std::string ResolvePortPath(int portNumber, const PortRoots& roots) {
  if (portNumber <= 0) return "";
  const std::string link = LinkPath(portNumber, roots);
  if (LinkPresent(link)) return link;
  const std::string fixed = FixedName(portNumber);
  return fixed.empty() ? "" : roots.devDir + "/" + fixed;
}

bool PortNameExists(const char* name) { return PortNameExists(name, DefaultPortRoots()); }

bool PortNameExists(const char* name, const PortRoots& roots) {
  const int n = PortNumberOf(name);
  if (n == 0) return false;
  const std::string link = LinkPath(n, roots);
  if (LinkPresent(link)) return Exists(link);
  const std::string fixed = FixedName(n);
  return !fixed.empty() && Exists(roots.devDir + "/" + fixed) && HardwareBacked(fixed, roots);
}

std::string PortDescription(const char* name) { return PortDescription(name, DefaultPortRoots()); }

std::string PortDescription(const char* name, const PortRoots& roots) {
  if (!PortNameExists(name, roots)) return "";
  const int n = PortNumberOf(name);
  std::string device;
  const std::string link = LinkPath(n, roots);
  if (LinkPresent(link)) {
    char real[PATH_MAX];
    device = ::realpath(link.c_str(), real) != nullptr ? std::string(real) : link;
  } else {
    device = roots.devDir + "/" + FixedName(n);
  }
  const std::string product = ProductOf(Basename(device), roots);
  return product.empty() ? device : device + "  " + product;
}

}  // namespace kova::serial
