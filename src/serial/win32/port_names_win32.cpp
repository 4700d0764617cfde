// COM port names on Windows: the system's own device names.
#include <windows.h>


#include "serial/port_names.h"

namespace kova::serial {

PortRoots DefaultPortRoots() { return PortRoots{}; }

std::string ResolvePortPath(int portNumber) { return ResolvePortPath(portNumber, PortRoots{}); }

std::string ResolvePortPath(int portNumber, const PortRoots&) {
  if (portNumber <= 0) return "";
  return "\\\\.\\COM" + std::to_string(portNumber);
}

bool PortNameExists(const char* name) { return PortNameExists(name, PortRoots{}); }

bool PortNameExists(const char* name, const PortRoots&) {
  if (PortNumberOf(name) == 0) return false;
  char target[1024];
  return ::QueryDosDeviceA(name, target, sizeof target) != 0;
}

std::string PortDescription(const char* name) { return PortDescription(name, PortRoots{}); }

std::string PortDescription(const char*, const PortRoots&) { return ""; }

}  // namespace kova::serial
