// What the system knows of each serial port, in one portable model for both
// platforms: its COM name, the device to open, the system's friendly name and
// manufacturer, the USB ids, and an identity string that finds the same
// converter again when it comes back under another name.
//
// Identity: "usb:VVVV:PPPP:SERIAL" (vendor and product id as four lower-case
// hex digits, the device's serial number as reported), or
// "usb:VVVV:PPPP@LOCATION" when the device has no serial number, LOCATION
// being its place on the USB tree (Linux: the USB device's name, "1-1.2";
// Windows: the instance part the system made up for it, "5&2E1A4C3&0&2",
// which stays the same for the same socket). A device with more than one
// USB interface (a two-channel FT2232 or CP2105, a CDC device's control and
// data interfaces) adds ":ifNN", the port's interface number in two
// lower-case hex digits, so that each channel of a converter has its own:
// "usb:0403:6010:FT4ZQ7BA:if01". A port that is not on USB has no identity
// (empty).
//
// An identity saved without the interface (before the number was added)
// still finds its converter when only one of its ports is listed
// (IdentityNames); with several channels listed it names none of them.
//
// Where the facts come from:
// - Linux: sysfs (/sys/class/tty/NAME/device up to the USB device's idVendor,
//   idProduct, serial, manufacturer, product), every tty backed by hardware,
//   plus the COMn links of the ports folder (port_names.h), pseudo-terminals
//   included. Nothing is opened to list a port: `problem` comes from the
//   device's rights (access) and from /proc (another process holding it).
// - Windows: SetupAPI's Ports class (friendly name, manufacturer, hardware id,
//   device instance id, and the PortName of the device's registry key), plus
//   the COM names of the system's device list (one QueryDosDeviceA call for
//   all of them) that SetupAPI has no device for. The strings are parsed by
//   the portable functions below, tested on fixtures. Windows cannot tell why
//   a port would be refused without opening it, and a port is never opened
//   to describe it (opening sets DTR and RTS, which resets many boards), so
//   the listing leaves `problem` empty; only a refused open of the chosen
//   port is explained (ExplainOpenFailure).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_names.h"

namespace kova::serial {

// Why a port that exists cannot be opened, as far as the system tells.
enum class OpenProblemKind {
  kNone,          // nothing known against opening it
  kMissing,       // no such device (unplugged, a dangling link)
  kNoPermission,  // Linux: the device's group/mode shut this user out
  kInUse,         // another program holds it (Windows: access denied)
  kOther,         // any other refusal; the text says what the system said
};

struct OpenProblem {
  OpenProblemKind kind = OpenProblemKind::kNone;
  // One line for a person, without the port's name: "no permission: add
  // yourself to the dialout group (sudo usermod -aG dialout $USER) and log in
  // again", "in use by another program (picocom, pid 4242)". Empty for kNone.
  std::string text;
};

// Texts are UTF-8 (sysfs gives bytes, which are UTF-8 in practice; Windows
// gives UTF-16, converted).
struct PortInfo {
  std::string comName;       // "COM7"; empty for a device no COM name reaches
  std::string devicePath;    // what is opened: "/dev/ttyUSB0", "\\.\COM7"
  std::string description;   // the system's friendly name: "FT232R USB UART",
                             // "USB Serial Port (COM7)"; may be empty
  std::string manufacturer;  // "FTDI", "wch.cn"; may be empty
  bool usb = false;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serialNumber;  // empty when the device reports none
  std::string location;      // see the identity above; empty when unknown
  int usbInterface = -1;     // the port's USB interface number on a device
                             // with several interfaces; -1 otherwise
  std::string identity;      // MakeIdentity of the above; empty when not USB
  OpenProblem problem;       // what the listing found against opening it
};

// The identity of a port from its USB facts (see above); empty when not USB.
std::string MakeIdentity(const PortInfo& port);
// Sets port.identity from the other fields.
void FillIdentity(PortInfo& port);

// How a saved identity names a listed port's identity (ASCII case ignored):
// exactly, or as the same device saved without the interface number (which
// names the port only when no other channel of that device is listed).
enum class IdentityMatch { kNone, kExact, kDeviceOnly };
IdentityMatch IdentityNames(const std::string& saved, const std::string& listed);

// One line for a port list, after its name: the device (Linux only; on
// Windows the path says nothing the name does not), the description, and
// the open problem in brackets, two spaces apart:
// "/dev/ttyUSB0  FT232R USB UART  [no permission: ...]".
std::string PortListLine(const PortInfo& port);

// Every port present now, ordered by COM number (ports without a COM name
// last, by device path). Windows: SetupAPI and QueryDosDeviceA. Linux: the
// ports folder and sysfs under DefaultPortRoots(); the second form under the
// given roots (a fixture tree in tests; on Windows it ignores them).
std::vector<PortInfo> EnumeratePorts();
std::vector<PortInfo> EnumeratePorts(const PortRoots& roots);

// The port of one COM name now, as EnumeratePorts describes it; none when
// the name does not exist (PortNameExists).
std::optional<PortInfo> DescribeComPort(const char* comName);
std::optional<PortInfo> DescribeComPort(const char* comName, const PortRoots& roots);

// Orders a list as EnumeratePorts does (for the platform files).
void SortPortList(std::vector<PortInfo>& ports);

// Tests and demonstrations: EnumeratePorts() and DescribeComPort(name) (the
// forms without roots) give what `source` gives instead, until reset with an
// empty function. Process-wide.
void SetPortListSourceForTests(std::function<std::vector<PortInfo>()> source);

// --- Windows strings, parsed portably -------------------------------------

// What SetupAPI tells of one device of the Ports class.
struct SetupApiDevice {
  std::string portName;          // "PortName" of its device key: "COM7"
  std::string friendlyName;      // SPDRP_FRIENDLYNAME: "USB-SERIAL CH340 (COM7)"
  std::string deviceDesc;        // SPDRP_DEVICEDESC, used when there is no friendly name
  std::string manufacturer;      // SPDRP_MFG: "wch.cn"
  std::string hardwareId;        // first string of SPDRP_HARDWAREID
  std::string instanceId;        // "USB\VID_1A86&PID_7523\5&2E1A4C3&0&2"
  std::string parentInstanceId;  // the parent's, for an interface of a
                                 // composite device ("...&MI_00\...")
};

// VID and PID from a hardware or instance id: "USB\VID_0403&PID_6001\...",
// "FTDIBUS\VID_0403+PID_6001+A1B2C3A\0000", "FTDIBUS\COMPORT&VID_0403&PID_6001"
// (hex digits in either case). False when the text names none.
bool ParseVidPid(const std::string& id, std::uint16_t* vid, std::uint16_t* pid);

// The interface number of "&MI_xx" (two hex digits, either case) in a USB
// interface's hardware or instance id: "USB\VID_0403&PID_6010&MI_01\...";
// -1 when there is none.
int ParseUsbInterface(const std::string& id);

// The names of QueryDosDeviceA's list of every device (a null name): strings
// each ended by NUL, the list by one more; `length` is what the call gave,
// nothing past it is read and a list cut short counts to where it stops.
std::vector<std::string> ParseDosDeviceList(const char* list, std::size_t length);

// The system's device list, read with one call: `query` fills `buffer` of
// `size` characters and returns the count stored, or 0 with `*tooSmall` set
// when the buffer is too small (ERROR_INSUFFICIENT_BUFFER), or 0 on another
// failure. The buffer starts at 64 KiB and doubles up to 16 MiB. Empty on
// failure.
std::vector<std::string> ReadDosDeviceList(
    const std::function<std::size_t(char* buffer, std::size_t size, bool* tooSmall)>& query);

// Whether `names` (a device list) holds `name`, ASCII case ignored, as
// QueryDosDeviceA of that name would find it.
bool DeviceListHas(const std::vector<std::string>& names, const std::string& name);

// The model of a SetupAPI device: COM name and "\\.\COMn", description
// (friendly name, else device description), USB facts from the instance id
// (serial number, or the made-up instance part as the location when it holds
// '&'; FTDI's bus appends the channel letter to the serial, which is dropped),
// falling back to the hardware id and the parent's instance id; the USB
// interface number from "MI_xx" of its own instance id, else of its parent's
// (FTDI's bus hangs each channel below an interface of the device).
PortInfo PortInfoFromSetupApi(const SetupApiDevice& device);

// The list Windows gives: a port for each device with a COM name (LPT and
// the like are left out; a name given twice, by the Ports class and by the
// COM port interface, counts once), then a bare port for each of COM0 to
// COM254 that `nameExists` (QueryDosDeviceA) knows but no device names
// (wine's ports, virtual port drivers); ordered as EnumeratePorts.
std::vector<PortInfo> PortsFromSetupApi(const std::vector<SetupApiDevice>& devices,
                                        const std::function<bool(const std::string&)>& nameExists);

// --- choosing a port --------------------------------------------------------

struct PortChoice {
  std::optional<PortInfo> port;  // the one port chosen
  std::string error;             // why there is none; empty when there is one
};

// What a --port value names, among `ports` (EnumeratePorts() when not given):
// - "COMn" (any case): the port of that COM name; one that is not listed is
//   still given, with the device the channel opens for it (ResolvePortPath),
//   so that its open reports why it fails.
// - "usb:..." : the ports whose identity, after "usb:", starts with the rest
//   (hex and serial compared without regard to ASCII case). Several names of
//   one device (a ports-folder link beside its fixed COM name) count once.
//   No match, or matches on more than one device, is an error; the latter
//   lists them.
// - anything else: a device path, as it is (with the port listed there, when
//   one is).
PortChoice ChoosePort(const std::string& spec);
PortChoice ChoosePort(const std::string& spec, const std::vector<PortInfo>& ports);

// The port of `ports` named `comName` ("COM7", ASCII case ignored: "com7"
// is the same name), the first when several are; none for an empty name.
std::optional<PortInfo> FindPortByName(const std::string& comName, const std::vector<PortInfo>& ports);

// The port now present with exactly this identity (compared without regard
// to ASCII case), for reconnecting to a converter that came back under
// another name; none when it is absent or the identity is empty. With several
// names of the device, the one with the lowest COM number. An identity saved
// without the interface number finds a converter of which one port is
// listed (under one or more names), and none of a converter with several.
std::optional<PortInfo> FindPortByIdentity(const std::string& identity);
std::optional<PortInfo> FindPortByIdentity(const std::string& identity,
                                           const std::vector<PortInfo>& ports);

// The port to reopen for a converter that was open as `comName` with
// `identity` (empty when it had none), for the front ends that reconnect:
// - the port now carrying the identity, under whatever name it came back
//   (its old name first when it still has it, else as FindPortByIdentity);
// - else the port listed as `comName` (ASCII case ignored), unless that port
//   carries another identity: then it is another converter, not taken (a
//   channel of the converter whose identity was saved without the interface
//   number is the same converter, taken by its name);
// - else none (not back yet).
// A port whose listing has no identity is taken by its name: a native port,
// or a converter that the system lists before it can describe it.
std::optional<PortInfo> FindPortAgain(const std::string& identity, const std::string& comName);
std::optional<PortInfo> FindPortAgain(const std::string& identity, const std::string& comName,
                                      const std::vector<PortInfo>& ports);

// Whether `port`, as a listing gives it, is the device the channel holds open
// as `openedPath` (serial::OpenPortPath): its device path, or "\\.\COMn" of
// its COM name (ASCII case ignored), which the channel opens by its number
// (on POSIX through the ports folder or the fixed map, as the listing names
// it). False for an empty `openedPath`.
bool IsPortOpenedAs(const PortInfo& port, const std::string& openedPath);

// --- why an open failed -----------------------------------------------------

// Why opening `devicePath` fails (or would fail) now, for a message after a
// refused open of the chosen port (`kova` names it). It looks again: Linux
// tries the open itself (errno, then the advisory lock) and names the holder
// from /proc when it can; Windows opens it (CreateFileA, exclusive) and reads
// GetLastError. kNone when it opens. Never called to describe a port.
OpenProblem ExplainOpenFailure(const std::string& devicePath);

}  // namespace kova::serial
