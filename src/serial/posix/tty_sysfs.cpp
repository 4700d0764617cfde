// What the POSIX port files share: file tests, the fixed COM map, sysfs.
#include "serial/posix/tty_sysfs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "text/hex.h"

namespace kova::serial::posix {
namespace {

struct FixedRange {
  const char* prefix;
  int first;  // COM number of device 0
};
constexpr FixedRange kFixed[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}};
constexpr int kDevicesPerRange = 32;

// Four hex digits of an idVendor or idProduct file; false otherwise.
bool ParseHex4(const std::string& text, std::uint16_t* value) {
  std::uint32_t v = 0;
  if (text.size() != 4 || !text::ReadHexNumber(text, v)) return false;
  *value = static_cast<std::uint16_t>(v);
  return true;
}

}  // namespace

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

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

std::string Basename(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FixedName(int n) {
  for (const FixedRange& r : kFixed) {
    if (n >= r.first && n < r.first + kDevicesPerRange) return r.prefix + std::to_string(n - r.first);
  }
  return "";
}

int FixedNumber(const std::string& ttyName) {
  for (const FixedRange& r : kFixed) {
    const std::string prefix = r.prefix;
    if (ttyName.rfind(prefix, 0) != 0 || ttyName.size() == prefix.size()) continue;
    const std::string digits = ttyName.substr(prefix.size());
    if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return 0;
    int k = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      k = k * 10 + (c - '0');
    }
    return k < kDevicesPerRange ? r.first + k : 0;
  }
  return 0;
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

void FillFromSysfs(const std::string& ttyName, const PortRoots& roots, PortInfo& port) {
  if (ttyName.empty() || ttyName.find('/') != std::string::npos) return;
  std::string dir = RealPath(roots.sysClassTty + "/" + ttyName + "/device");
  if (dir.empty()) return;
  // ttyUSB: .../1-1.2/1-1.2:1.0/ttyUSB0; ttyACM: .../1-1.3/1-1.3:1.0. The
  // interface folder on the way up tells the tty's interface number.
  int interfaceNumber = -1;
  for (int level = 0; level < 4 && dir.size() > 1; ++level) {
    if (port.description.empty()) port.description = FirstLine(dir + "/product");
    std::uint16_t vid = 0, pid = 0;
    if (ParseHex4(FirstLine(dir + "/idVendor"), &vid) &&
        ParseHex4(FirstLine(dir + "/idProduct"), &pid)) {
      port.usb = true;
      port.vendorId = vid;
      port.productId = pid;
      port.serialNumber = FirstLine(dir + "/serial");
      port.manufacturer = FirstLine(dir + "/manufacturer");
      port.location = Basename(dir);
      // bNumInterfaces is decimal, padded with blanks (" 2").
      const std::string interfaces = FirstLine(dir + "/bNumInterfaces");
      char* rest = nullptr;
      const long count = std::strtol(interfaces.c_str(), &rest, 10);
      if (rest != interfaces.c_str() && count > 1) port.usbInterface = interfaceNumber;
      break;
    }
    if (interfaceNumber < 0) {
      // bInterfaceNumber is two hex digits ("01").
      const std::string number = FirstLine(dir + "/bInterfaceNumber");
      std::uint16_t value = 0;
      if (number.size() == 2 && ParseHex4("00" + number, &value)) interfaceNumber = value;
    }
    if (Exists(dir + "/idVendor")) break;  // a USB device with unreadable ids
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    dir.resize(slash);
  }
  FillIdentity(port);
}

}  // namespace kova::serial::posix
