// The port model's portable part: identities, list lines, the parsing of
// SetupAPI's strings, and choosing a port by name, path or identity. The
// platform files (posix/port_enum_posix.cpp, win32/port_enum_win32.cpp) only
// gather the facts.
#include "serial/port_info.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "text/ascii.h"
#include "text/com_name.h"
#include "text/hex.h"

namespace kova::serial {
namespace {

using text::EqualsIgnoringCase;
using text::LowerAscii;
using text::StartsWithIgnoringCase;

// ":ifNN" at the end of an identity.
bool HasInterfaceSuffix(const std::string& identity) {
  const std::size_t n = identity.size();
  // Shorter text ends here, because `n - 5` is unsigned and would wrap around.
  if (n < 5) return false;
  return identity.compare(n - 5, 3, ":if") == 0 && text::HexValue(identity[n - 2]) >= 0 &&
         text::HexValue(identity[n - 1]) >= 0;
}

// The fixed width keeps leading zeros, so 0x0403 gives "0403" and not "403"; identities are
// compared as text and depend on it.
std::string Hex4(std::uint16_t v) { return text::HexNumber(v, 4, text::HexCase::Lower); }

// Four hex digits after `key` ("VID_") somewhere in `id`, ASCII case ignored.
bool HexAfter(const std::string& id, const char* key, std::uint16_t* value) {
  // Both the text and the key are folded to lower case. The offset found in the folded copy is
  // then used on `id` itself, so this relies on LowerAscii keeping the length.
  const std::string upper = LowerAscii(id);
  // Only the first occurrence of the key counts; when no four hex digits follow it, a later
  // occurrence is not tried.
  const std::size_t at = upper.find(LowerAscii(key));
  if (at == std::string::npos) return false;
  const std::size_t from = at + std::char_traits<char>::length(key);
  if (from + 4 > id.size()) return false;
  unsigned v = 0;
  for (std::size_t i = from; i < from + 4; ++i) {
    const int d = text::HexValue(id[i]);
    if (d < 0) return false;
    // For "0403" the value goes 0, 4, 64, 1027, which is 0x0403.
    v = v * 16 + static_cast<unsigned>(d);
  }
  *value = static_cast<std::uint16_t>(v);
  return true;
}

// Empty parts are kept, so positions in the result match positions in the text. Text without a
// separator gives one part, and so does empty text.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The serial number or the location of a USB device from the last part of
// its instance id: Windows makes up a part holding '&' for a device without
// a (usable) serial number.
void UsbInstancePart(const std::string& part, PortInfo& port) {
  if (part.empty()) return;
  if (part.find('&') != std::string::npos) {
    port.location = part;
  } else {
    port.serialNumber = part;
  }
}

// "USB\VID_2E8A&PID_000A\E6605838..." parsed for its serial or location;
// false when it is not a USB device's own id.
bool FromUsbInstance(const std::string& instanceId, PortInfo& port) {
  const std::vector<std::string> parts = Split(instanceId, '\\');
  // An instance id has exactly three parts: bus, device, instance. A true result says only that
  // the id has this form: when the last part is empty, neither serial number nor location has been
  // set.
  if (parts.size() != 3 || !EqualsIgnoringCase(parts[0], "USB")) return false;
  if (LowerAscii(parts[1]).find("&mi_") != std::string::npos) return false;  // an interface
  UsbInstancePart(parts[2], port);
  return true;
}

// "COM7" of a friendly name "USB Serial Port (COM7)"; empty without one.
std::string ComNameInParentheses(const std::string& name) {
  // The search runs from the end, so earlier parentheses in the name do no harm. In "USB Serial
  // Port (COM7)" it finds 16, the closing one is at 21, and the four characters from 17 are
  // "COM7".
  const std::size_t open = name.rfind("(COM");
  if (open == std::string::npos) return "";
  const std::size_t close = name.find(')', open);
  if (close == std::string::npos) return "";
  const std::string inside = name.substr(open + 1, close - open - 1);
  // The "(COM" prefix alone proves nothing, so the text must be a whole port name. COM0 is tested
  // apart because the number test accepts only values above zero.
  return (text::ComNumber(inside) > 0 || inside == "COM0") ? inside : "";
}

// A COM number for ordering: COM0 sorts first; no name after every name.
long SortNumber(const PortInfo& p) {
  if (EqualsIgnoringCase(p.comName, "COM0")) return 0;
  const int n = text::ComNumber(p.comName);
  // LONG_MAX puts ports without a usable name last, and all of them tie there, which leaves their
  // order to the caller's next criterion.
  return n > 0 ? n : LONG_MAX;
}

// The source lives in a function-local static, created on first use and shared by the whole
// process. It is handed out by reference so that SetPortListSourceForTests can assign to it.
std::function<std::vector<PortInfo>()>& ListSource() {
  static std::function<std::vector<PortInfo>()> source;
  return source;
}

// "COM33 usb:0403:6001:A1B2C3 (/dev/ttyUSB0)" for a list in an error.
std::string Named(const PortInfo& p) {
  std::string text = p.comName.empty() ? p.devicePath : p.comName;
  if (!p.identity.empty()) text += " " + p.identity;
  // The path is added only when it differs from the one the COM name itself implies, so a port at
  // "\\.\COM7" is shown without it.
  if (!p.comName.empty() && p.devicePath != "\\\\.\\" + p.comName) text += " (" + p.devicePath + ")";
  return text;
}

// Of several names of one device: the lowest COM number, a name before none.
const PortInfo& Preferred(const std::vector<const PortInfo*>& names) {
  // The list must not be empty. ByDevice never makes an empty group, and FindPortByIdentity checks
  // its exact matches before calling.
  const PortInfo* best = names.front();
  for (const PortInfo* p : names) {
    // The strict comparison keeps the earlier entry on a tie.
    if (SortNumber(*p) < SortNumber(*best)) best = p;
  }
  return *best;
}

// Matches grouped by device, in the order first seen.
std::vector<std::vector<const PortInfo*>> ByDevice(const std::vector<const PortInfo*>& matches) {
  // The groups hold pointers into the caller's port list, which must stay alive and unchanged
  // while they are used.
  std::vector<std::vector<const PortInfo*>> groups;
  for (const PortInfo* p : matches) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
      // The device path decides what one device is. Two COM names with the same path fall into one
      // group, while two channels of a converter have different paths and stay apart.
      return g.front()->devicePath == p->devicePath;
    });
    if (it == groups.end()) {
      groups.push_back({p});
    } else {
      it->push_back(p);
    }
  }
  return groups;
}

}  // namespace

std::string MakeIdentity(const PortInfo& port) {
  if (!port.usb) return "";
  std::string id = "usb:" + Hex4(port.vendorId) + ":" + Hex4(port.productId);
  // The serial number wins over the location, since it stays with the device when it moves to
  // another socket. With neither, the identity ends after the product id, and equal devices then
  // share it.
  if (!port.serialNumber.empty()) {
    id += ":" + port.serialNumber;
  } else if (!port.location.empty()) {
    id += "@" + port.location;
  }
  // The upper limit keeps the number within two digits, the exact form that HasInterfaceSuffix
  // recognises.
  if (port.usbInterface >= 0 && port.usbInterface <= 0xFF) {
    id += ":if" + text::HexNumber(static_cast<std::uint32_t>(port.usbInterface), 2, text::HexCase::Lower);
  }
  return id;
}

IdentityMatch IdentityNames(const std::string& saved, const std::string& listed) {
  if (saved.empty() || listed.empty()) return IdentityMatch::kNone;
  if (EqualsIgnoringCase(saved, listed)) return IdentityMatch::kExact;
  // ":if" and two hex digits after the saved identity, which has none itself.
  constexpr std::size_t kSuffix = 5;
  // The length test makes the suffix the only possible difference. Saved "usb:0403:6010:FT4ZQ7BA"
  // has 22 characters and listed "usb:0403:6010:FT4ZQ7BA:if01" has 27, so the prefix test below
  // covers everything before ":if01". A longer serial number that merely begins the same fails
  // here.
  if (listed.size() != saved.size() + kSuffix || HasInterfaceSuffix(saved) || !HasInterfaceSuffix(listed)) {
    return IdentityMatch::kNone;
  }
  return StartsWithIgnoringCase(listed, saved) ? IdentityMatch::kDeviceOnly : IdentityMatch::kNone;
}

// Call this after the other fields are set; a later change to them does not reach the stored
// identity.
void FillIdentity(PortInfo& port) { port.identity = MakeIdentity(port); }

std::string PortListLine(const PortInfo& port) {
  std::string line;
  auto add = [&line](const std::string& part) {
    if (part.empty()) return;
    if (!line.empty()) line += "  ";
    line += part;
  };
  // A port without a COM name also passes this test, as its path is not the bare "\\.\" prefix.
  if (port.devicePath != "\\\\.\\" + port.comName) add(port.devicePath);
  add(port.description);
  if (port.problem.kind != OpenProblemKind::kNone) add("[" + port.problem.text + "]");
  return line;
}

void SortPortList(std::vector<PortInfo>& ports) {
  std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    const long na = SortNumber(a), nb = SortNumber(b);
    if (na != nb) return na < nb;
    // Paths are compared as plain text, so among ports without a COM name "/dev/ttyUSB10" comes
    // before "/dev/ttyUSB2".
    return a.devicePath < b.devicePath;
  });
}

std::vector<PortInfo> EnumeratePorts() {
  if (ListSource()) return ListSource()();
  return EnumeratePorts(DefaultPortRoots());
}

std::optional<PortInfo> DescribeComPort(const char* comName) {
  if (!ListSource()) return DescribeComPort(comName, DefaultPortRoots());
  // The null test must come before FindPortByName, whose parameter is a std::string and cannot be
  // built from a null pointer.
  if (comName == nullptr) return std::nullopt;
  return FindPortByName(comName, ListSource()());
}

void SetPortListSourceForTests(std::function<std::vector<PortInfo>()> source) {
  ListSource() = std::move(source);
}

bool ParseVidPid(const std::string& id, std::uint16_t* vid, std::uint16_t* pid) {
  std::uint16_t v = 0, p = 0;
  // The results go into locals first, so the caller's values change only when both ids were read.
  // PortInfoFromSetupApi passes its port's fields directly and may go on to try another id after a
  // failure.
  if (!HexAfter(id, "VID_", &v) || !HexAfter(id, "PID_", &p)) return false;
  *vid = v;
  *pid = p;
  return true;
}

int ParseUsbInterface(const std::string& id) {
  const std::string lower = LowerAscii(id);
  const std::size_t at = lower.find("&mi_");
  // The marker takes four characters and the digits two, so six must be left from `at`.
  if (at == std::string::npos || at + 6 > id.size()) return -1;
  const int hi = text::HexValue(id[at + 4]);
  const int lo = text::HexValue(id[at + 5]);
  // "&MI_1A" gives 1 * 16 + 10 = 26.
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

std::vector<std::string> ParseDosDeviceList(const char* list, std::size_t length) {
  std::vector<std::string> names;
  std::size_t at = 0;
  // An empty string marks the end of the list, and `length` bounds it when that mark is absent.
  // "COM1\0COM3\0\0" with length 11 gives names at 0 and 5, then stops at the NUL at 10.
  while (at < length && list[at] != '\0') {
    std::size_t end = at;
    while (end < length && list[end] != '\0') ++end;
    names.emplace_back(list + at, end - at);
    // This steps over the NUL. After a name cut off by `length` it lands one past the end, which
    // ends the loop before anything is read.
    at = end + 1;
  }
  return names;
}

std::vector<std::string> ReadDosDeviceList(
    const std::function<std::size_t(char* buffer, std::size_t size, bool* tooSmall)>& query) {
  constexpr std::size_t kFirstSize = std::size_t{64} * 1024;
  constexpr std::size_t kLargestSize = std::size_t{16} * 1024 * 1024;
  // Doubling from 64 KiB to 16 MiB makes at most nine attempts, each with a fresh buffer.
  for (std::size_t size = kFirstSize; size <= kLargestSize; size *= 2) {
    std::vector<char> buffer(size, '\0');
    bool tooSmall = false;
    const std::size_t stored = query(buffer.data(), buffer.size(), &tooSmall);
    // The count is capped at the buffer size, so a query that reports more than it was given
    // cannot lead the parser past the end.
    if (stored != 0) return ParseDosDeviceList(buffer.data(), std::min(stored, buffer.size()));
    // Only a buffer that was too small is worth another attempt; any other failure ends in an
    // empty list.
    if (!tooSmall) break;
  }
  return {};
}

bool DeviceListHas(const std::vector<std::string>& names, const std::string& name) {
  if (name.empty()) return false;
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsIgnoringCase(n, name); });
}

PortInfo PortInfoFromSetupApi(const SetupApiDevice& device) {
  PortInfo port;
  // The registry's port name comes first, and the friendly name is searched only when that is
  // empty. If both fail, the device path stays empty too, and PortsFromSetupApi drops the device.
  port.comName = device.portName.empty() ? ComNameInParentheses(device.friendlyName) : device.portName;
  if (!port.comName.empty()) port.devicePath = "\\\\.\\" + port.comName;
  port.description = !device.friendlyName.empty() ? device.friendlyName : device.deviceDesc;
  port.manufacturer = device.manufacturer;

  const std::vector<std::string> parts = Split(device.instanceId, '\\');
  const std::string bus = parts.empty() ? "" : LowerAscii(parts[0]);
  // The branches are exclusive. An FTDI bus id without readable ids does not fall back to the
  // hardware id, whereas a "usb" id that fails to parse goes on to the last branch.
  if (bus == "ftdibus" && parts.size() >= 2) {
    // FTDIBUS\VID_0403+PID_6001+A1B2C3A\0000: the serial number with the
    // channel letter the FTDI bus appends (A for the first port).
    const std::vector<std::string> fields = Split(parts[1], '+');
    if (ParseVidPid(parts[1], &port.vendorId, &port.productId)) {
      port.usb = true;
      if (fields.size() >= 3) {
        std::string serial = fields[2];
        // "A1B2C3A" becomes "A1B2C3". The size test keeps a serial number of a single letter from
        // becoming empty.
        if (serial.size() > 1 && serial.back() >= 'A' && serial.back() <= 'Z') serial.pop_back();
        port.serialNumber = serial;
      }
    }
  } else if (bus == "usb" && parts.size() >= 2 &&
             ParseVidPid(parts[1], &port.vendorId, &port.productId)) {
    port.usb = true;
    if (!FromUsbInstance(device.instanceId, port)) {
      // An interface of a composite device: its parent holds the serial.
      if (!FromUsbInstance(device.parentInstanceId, port) && parts.size() == 3) {
        // With no usable parent, the device's own last part is the best there is, sorted into
        // serial number or location by its '&'.
        UsbInstancePart(parts[2], port);
      }
    }
  } else if ((StartsWithIgnoringCase(device.hardwareId, "USB\\") ||
              StartsWithIgnoringCase(device.hardwareId, "FTDIBUS\\")) &&
             ParseVidPid(device.hardwareId, &port.vendorId, &port.productId)) {
    // A vendor's own bus over a USB device: the ids from the hardware id,
    // the serial from the USB parent when there is one.
    port.usb = true;
    if (!FromUsbInstance(device.parentInstanceId, port) && parts.size() == 3) {
      // Unlike in UsbInstancePart, the part counts as a location even without an '&', because it
      // comes from the vendor's bus and not from the USB device.
      port.location = parts[2];
    }
  }
  if (port.usb) {
    port.usbInterface = ParseUsbInterface(device.instanceId);
    if (port.usbInterface < 0) port.usbInterface = ParseUsbInterface(device.parentInstanceId);
  }
  // This must stay last, since the identity is built from the serial number, location and
  // interface number settled above.
  FillIdentity(port);
  return port;
}

std::vector<PortInfo> PortsFromSetupApi(const std::vector<SetupApiDevice>& devices,
                                        const std::function<bool(const std::string&)>& nameExists) {
  std::vector<PortInfo> ports;
  // The list is captured by reference, so each check sees the ports added so far, in this loop and
  // in the one below.
  auto listed = [&ports](const std::string& name) { return FindPortByName(name, ports).has_value(); };
  for (const SetupApiDevice& d : devices) {
    PortInfo p = PortInfoFromSetupApi(d);
    const bool com = text::ComNumber(p.comName) > 0 || EqualsIgnoringCase(p.comName, "COM0");
    // The first device with a given name is kept, and later ones are dropped with all they
    // describe.
    if (com && !listed(p.comName)) ports.push_back(std::move(p));
  }
  for (int n = 0; n < 255; ++n) {
    const std::string name = text::ComName(n);
    // Names already listed are skipped first, which spares the `nameExists` query for them.
    if (listed(name) || !nameExists(name)) continue;
    PortInfo p;
    p.comName = name;
    p.devicePath = "\\\\.\\" + name;
    ports.push_back(std::move(p));
  }
  // The bare ports were appended after the described ones, so the combined list has to be sorted
  // again.
  SortPortList(ports);
  return ports;
}

PortChoice ChoosePort(const std::string& spec) { return ChoosePort(spec, EnumeratePorts()); }

// The order of the tests matters: an identity prefix, then a listed COM name, then any valid COM
// name, and last a device path. Either `port` or `error` is set on return.
PortChoice ChoosePort(const std::string& spec, const std::vector<PortInfo>& ports) {
  PortChoice choice;
  if (spec.empty()) {
    choice.error = "no port named (give COMn, a device path or usb:...)";
    return choice;
  }
  if (StartsWithIgnoringCase(spec, "usb:")) {
    const std::string rest = spec.substr(4);
    std::vector<const PortInfo*> matches;
    for (const PortInfo& p : ports) {
      // The size test leaves out ports without an identity, on which `substr(4)` would throw. An
      // empty rest matches every port that has one, so "usb:" alone works when a single USB device
      // is present.
      if (p.identity.size() >= 4 && StartsWithIgnoringCase(p.identity.substr(4), rest)) {
        matches.push_back(&p);
      }
    }
    const auto groups = ByDevice(matches);
    if (groups.empty()) {
      std::string present;
      for (const PortInfo& p : ports) {
        if (!p.identity.empty()) present += (present.empty() ? "" : ", ") + Named(p);
      }
      choice.error = "no port with the identity " + spec +
                     (present.empty() ? " (no USB port present)" : " (present: " + present + ")");
      return choice;
    }
    if (groups.size() > 1) {
      choice.error = spec + " matches " + std::to_string(groups.size()) + " ports:";
      for (const auto& g : groups) choice.error += " " + Named(Preferred(g)) + ";";
      // The last semicolon goes because the closing hint brings its own.
      choice.error.pop_back();
      choice.error += "; give more of the identity";
      return choice;
    }
    choice.port = Preferred(groups.front());
    return choice;
  }
  // A listed port is preferred over one built from the number, as it carries the description, USB
  // facts and identity.
  if (std::optional<PortInfo> named = FindPortByName(spec, ports)) {
    choice.port = std::move(named);
    return choice;
  }
  if (const int n = text::ComNumber(spec); n > 0) {
    PortInfo p;
    p.comName = text::ComName(n);
    p.devicePath = ResolvePortPath(n);
    if (p.devicePath.empty()) {
      choice.error = spec + " names no port (no link in the ports folder, outside the fixed map)";
      return choice;
    }
    choice.port = p;
    return choice;
  }
  // Paths are compared exactly, including case, unlike COM names.
  for (const PortInfo& p : ports) {
    if (p.devicePath == spec) {
      choice.port = p;
      return choice;
    }
  }
  // Any other text is accepted as a path without a check, so a mistyped name shows up only when
  // the port is opened.
  PortInfo p;
  p.devicePath = spec;
  choice.port = p;
  return choice;
}

std::optional<PortInfo> FindPortByName(const std::string& comName, const std::vector<PortInfo>& ports) {
  // Ports without a COM name hold an empty string, so an empty query would otherwise match the
  // first of them.
  if (comName.empty()) return std::nullopt;
  for (const PortInfo& p : ports) {
    if (EqualsIgnoringCase(p.comName, comName)) return p;
  }
  return std::nullopt;
}

std::optional<PortInfo> FindPortByIdentity(const std::string& identity) {
  return FindPortByIdentity(identity, EnumeratePorts());
}

std::optional<PortInfo> FindPortByIdentity(const std::string& identity,
                                           const std::vector<PortInfo>& ports) {
  if (identity.empty()) return std::nullopt;
  std::vector<const PortInfo*> exact, deviceOnly;
  for (const PortInfo& p : ports) {
    const IdentityMatch m = IdentityNames(identity, p.identity);
    if (m == IdentityMatch::kExact) exact.push_back(&p);
    if (m == IdentityMatch::kDeviceOnly) deviceOnly.push_back(&p);
  }
  // An exact match wins over any device-only match. All exact matches count as names of one device
  // here; their paths are not compared.
  if (!exact.empty()) return Preferred(exact);
  // Saved without the interface: only a converter with one port listed.
  const auto groups = ByDevice(deviceOnly);
  // Devices are counted, not names. COM5 and COM33 on one path make one group and are found;
  // channels ":if00" and ":if01" on two paths make two, and none is chosen.
  if (groups.size() != 1) return std::nullopt;
  return Preferred(groups.front());
}

std::optional<PortInfo> FindPortAgain(const std::string& identity, const std::string& comName) {
  return FindPortAgain(identity, comName, EnumeratePorts());
}

std::optional<PortInfo> FindPortAgain(const std::string& identity, const std::string& comName,
                                      const std::vector<PortInfo>& ports) {
  const auto named = [&](const PortInfo& p) {
    return !comName.empty() && EqualsIgnoringCase(p.comName, comName);
  };
  if (!identity.empty()) {
    // This pass keeps the old name when the device has several. If COM5 and COM33 both lead to it
    // and it was open as COM33, COM33 is returned, where FindPortByIdentity would give COM5.
    for (const PortInfo& p : ports) {
      if (named(p) && EqualsIgnoringCase(p.identity, identity)) return p;
    }
    if (std::optional<PortInfo> found = FindPortByIdentity(identity, ports)) return found;
  }
  std::optional<PortInfo> byName = FindPortByName(comName, ports);
  // The name alone is enough when either side has no identity. A device-only match passes too,
  // which settles the case of several listed channels that FindPortByIdentity leaves open.
  if (byName && !identity.empty() && !byName->identity.empty() &&
      IdentityNames(identity, byName->identity) == IdentityMatch::kNone) {
    return std::nullopt;  // another converter
  }
  return byName;
}

bool IsPortOpenedAs(const PortInfo& port, const std::string& openedPath) {
  if (openedPath.empty()) return false;
  if (openedPath == port.devicePath) return true;
  // Without the test for a name, a port that has none would match the bare prefix "\\.\".
  return !port.comName.empty() && EqualsIgnoringCase(openedPath, "\\\\.\\" + port.comName);
}

}  // namespace kova::serial
