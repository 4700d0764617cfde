// COM port names: which ports exist and where they lead.
//
// On POSIX a port "COMn" is, first, the entry COMn of the ports folder (a
// symbolic link to a device, like wine's dosdevices), and otherwise the fixed
// map COM1-32 -> /dev/ttyS0-31, COM33-64 -> /dev/ttyUSB0-31,
// COM65-96 -> /dev/ttyACM0-31. The ports folder is $KOVA_PORTS_DIR, or else
// $XDG_CONFIG_HOME/kova-interface/ports, or else
// ~/.config/kova-interface/ports.
//
// On Windows the names are the system's own: the path is "\\.\COMn" and a
// name exists when QueryDosDeviceA knows it (or is in its list of every
// device name). What else is known of a port
// (description, USB ids, identity) is in port_info.h.
#pragma once

#include <string>
#include <vector>

namespace kova::serial {

// Where the lookups look; the defaults are the real places. Tests point
// them into a temporary folder.
struct PortRoots {
  std::string portsDir;     // the ports folder
  std::string devDir;       // "/dev"
  std::string sysClassTty;  // "/sys/class/tty"
};
PortRoots DefaultPortRoots();

// The device path to open for COM `portNumber`: the ports-folder link when it
// exists (even when its target does not), else the fixed map; empty when the
// number has neither.
std::string ResolvePortPath(int portNumber);
std::string ResolvePortPath(int portNumber, const PortRoots& roots);

// For the configuration dialog: "COMn" exists when its link leads to an
// existing device, or when its fixed-map device exists and is backed by
// hardware (/sys/class/tty/NAME/device exists; for ttyS also a nonzero
// /sys/class/tty/NAME/type, since ttyS0-3 exist on most PCs without a UART).
bool PortNameExists(const char* name);
bool PortNameExists(const char* name, const PortRoots& roots);

// PortNameExists of each of `names`, from one look at the system: Windows
// reads its list of every device name once (QueryDosDeviceA with a null
// name) instead of asking for each name; POSIX asks for each.
std::vector<bool> PortNamesExist(const std::vector<std::string>& names);

}  // namespace kova::serial
