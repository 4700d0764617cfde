// COM port names on Windows: the system's own device names.
#include <windows.h>

#include "serial/port_info.h"
#include "serial/port_names.h"

namespace kova::serial {

PortRoots DefaultPortRoots() { return PortRoots{}; }

std::string ResolvePortPath(int portNumber) { return ResolvePortPath(portNumber, PortRoots{}); }

std::string ResolvePortPath(int portNumber, const PortRoots&) {
  if (portNumber <= 0) return "";
  return "\\\\.\\COM" + std::to_string(portNumber);
}

bool PortNameExists(const char* name) { return PortNameExists(name, PortRoots{}); }

// Any device name the system knows at this moment (COM0 included, as the
// configuration dialog asks for it), whose target list fits 5000 characters.
bool PortNameExists(const char* name, const PortRoots&) {
  if (name == nullptr) return false;
  char target[5000];
  return ::QueryDosDeviceA(name, target, sizeof target) != 0;
}

std::vector<bool> PortNamesExist(const std::vector<std::string>& names) {
  const std::vector<std::string> devices =
      ReadDosDeviceList([](char* buffer, std::size_t size, bool* tooSmall) -> std::size_t {
        const DWORD stored = ::QueryDosDeviceA(nullptr, buffer, static_cast<DWORD>(size));
        *tooSmall = stored == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        return stored;
      });
  std::vector<bool> exist;
  exist.reserve(names.size());
  for (const std::string& name : names) exist.push_back(DeviceListHas(devices, name));
  return exist;
}

}  // namespace kova::serial
