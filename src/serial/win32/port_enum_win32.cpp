// The ports present on Windows, and why one cannot be opened.
//
// SetupAPI gives the devices of the Ports class and those with the COM port
// interface (some modems' and composite devices' ports sit in other
// classes): for each, its friendly name, manufacturer, first hardware id,
// instance id, its parent's instance id, and the PortName of its device key.
// The W calls are used and their strings kept in UTF-8, as the model's are.
// PortsFromSetupApi (portable, tested on fixtures) turns them into the list
// and adds the COM names of the system's device list without a device.
// Listing opens nothing; ExplainOpenFailure, after a refused open of the
// chosen port, opens a port object of the current system, as the channel
// would.
#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <string>
#include <vector>

#include "serial/port.h"
#include "serial/port_info.h"
#include "text/com_name.h"

namespace kova::serial {
namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}: the Ports (COM & LPT) class.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// {86E0D1E0-8089-11D0-9CE4-08003E301F73}: the COM port interface.
constexpr GUID kComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

std::string Utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(n - 1));
  return text;
}

// A string property; for a multi-string (hardware ids) its first string.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property) {
  std::vector<wchar_t> buffer(256);
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD type = 0, needed = 0;
    const DWORD bytes = static_cast<DWORD>((buffer.size() - 2) * sizeof(wchar_t));
    if (SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type,
                                          reinterpret_cast<BYTE*>(buffer.data()), bytes, &needed)) {
      buffer[buffer.size() - 2] = L'\0';
      if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ) return "";
      return Utf8(buffer.data());
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed > 65536) return "";
    buffer.assign(needed / sizeof(wchar_t) + 2, L'\0');
  }
  return "";
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& info) {
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (!SetupDiGetDeviceInstanceIdW(set, &info, id, MAX_DEVICE_ID_LEN, nullptr)) return "";
  return Utf8(id);
}

std::string ParentInstanceId(DEVINST device) {
  DEVINST parent = 0;
  if (CM_Get_Parent(&parent, device, 0) != CR_SUCCESS) return "";
  wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
  if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return "";
  return Utf8(id);
}

std::string PortNameValue(HDEVINFO set, SP_DEVINFO_DATA& info) {
  HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return "";
  wchar_t value[64] = {};
  DWORD size = sizeof value - sizeof(wchar_t), type = 0;
  const LONG rc = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  value[63] = L'\0';
  return Utf8(value);
}

void Collect(const GUID& guid, DWORD flags, std::vector<SetupApiDevice>& out) {
  HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    SetupApiDevice d;
    d.portName = PortNameValue(set, info);
    d.friendlyName = Property(set, info, SPDRP_FRIENDLYNAME);
    d.deviceDesc = Property(set, info, SPDRP_DEVICEDESC);
    d.manufacturer = Property(set, info, SPDRP_MFG);
    d.hardwareId = Property(set, info, SPDRP_HARDWAREID);
    d.instanceId = InstanceId(set, info);
    d.parentInstanceId = ParentInstanceId(info.DevInst);
    out.push_back(std::move(d));
  }
  SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

std::vector<PortInfo> EnumeratePorts(const PortRoots&) {
  std::vector<SetupApiDevice> devices;
  Collect(kPortsClass, DIGCF_PRESENT, devices);
  Collect(kComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, devices);
  // The COM names the system knows, from one read of its device list.
  std::vector<std::string> names;
  for (int n = 0; n < 255; ++n) names.push_back(text::ComName(n));
  const std::vector<bool> exist = PortNamesExist(names);
  return PortsFromSetupApi(devices, [&](const std::string& name) {
    const int n = name == "COM0" ? 0 : text::ComNumber(name);
    return n >= 0 && n < 255 && (n != 0 || name == "COM0") && exist[static_cast<std::size_t>(n)];
  });
}

std::optional<PortInfo> DescribeComPort(const char* comName, const PortRoots& roots) {
  if (comName == nullptr) return std::nullopt;
  return FindPortByName(comName, EnumeratePorts(roots));
}

OpenProblem ExplainOpenFailure(const std::string& devicePath) {
  if (devicePath.empty()) return {OpenProblemKind::kMissing, "no such port"};
  std::unique_ptr<Port> port = CurrentPorts().NewPort();
  if (!port) return {OpenProblemKind::kOther, "refused by the system (no memory)"};
  if (port->Open(devicePath.c_str()) == PortResult::kOk) {
    port->Close();
    return {};
  }
  const std::uint32_t error = port->LastError();
  switch (error) {
    case kErrorAccessDenied:
    case kErrorSharingViolation:
      return {OpenProblemKind::kInUse, "access denied: another program holds it"};
    case kErrorFileNotFound:
    case kErrorPathNotFound:
      return {OpenProblemKind::kMissing, "no such port"};
    case kErrorGenFailure:
    case kErrorDeviceNotConnected:
      return {OpenProblemKind::kMissing, "no device behind it (unplugged?)"};
    default:
      return {OpenProblemKind::kOther, "refused by the system (error " + std::to_string(error) + ")"};
  }
}

}  // namespace kova::serial
