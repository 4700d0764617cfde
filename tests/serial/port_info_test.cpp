// The portable port model: identities and list lines, the parsing of what
// SetupAPI gives (strings as Windows reports them for FTDI, CH340, CP210x,
// Prolific, CDC and native ports), the Windows list, and choosing a port by
// name, path or identity. Runs in both trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/port_info.h"

namespace kova::serial {
namespace {

// Builds a USB entry the way the enumerators are expected to fill one. FillIdentity has to come
// last because it works from the ids, serial number and location already set. A test that changes
// one of those fields or usbInterface afterwards must call FillIdentity again, or the identity
// stays the old one.
PortInfo Usb(const std::string& com, const std::string& device, std::uint16_t vid, std::uint16_t pid,
             const std::string& serial, const std::string& location = "") {
  PortInfo p;
  p.comName = com;
  p.devicePath = device;
  p.usb = true;
  p.vendorId = vid;
  p.productId = pid;
  p.serialNumber = serial;
  p.location = location;
  FillIdentity(p);
  return p;
}

// Stands for a native port, or for one that is listed but not yet described: usb keeps its default
// and FillIdentity is not called, so no ids, serial number or location are set.
PortInfo Plain(const std::string& com, const std::string& device) {
  PortInfo p;
  p.comName = com;
  p.devicePath = device;
  return p;
}

// The serial number wins, then the location, then the bare ids. The separator tells the two apart:
// a colon before a serial number, an @ before a location. Vendor and product ids are written as
// lower-case hex, so 0x1A86 becomes 1a86, while the serial number keeps its case.
TEST(PortIdentity, SerialNumberElseLocationElseNone) {
  EXPECT_EQ(Usb("COM5", "", 0x0403, 0x6001, "A1B2C3").identity, "usb:0403:6001:A1B2C3");
  EXPECT_EQ(Usb("COM7", "", 0x1A86, 0x7523, "", "1-1.2").identity, "usb:1a86:7523@1-1.2");
  EXPECT_EQ(Usb("COM7", "", 0x1A86, 0x7523, "").identity, "usb:1a86:7523");
  EXPECT_EQ(MakeIdentity(Plain("COM1", "/dev/ttyS0")), "");
}

TEST(PortListLine, DevicePathOnlyWhenItSaysMoreThanTheName) {
  // COM33 is set but must not show up in the line: only the device path, the description and the
  // bracketed problem do, with two spaces between the parts.
  PortInfo linux = Usb("COM33", "/dev/ttyUSB0", 0x0403, 0x6001, "A1B2C3");
  linux.description = "FT232R USB UART";
  EXPECT_EQ(PortListLine(linux), "/dev/ttyUSB0  FT232R USB UART");
  linux.problem = {OpenProblemKind::kInUse, "in use by another program (picocom, pid 42)"};
  EXPECT_EQ(PortListLine(linux), "/dev/ttyUSB0  FT232R USB UART  [in use by another program (picocom, pid 42)]");
  // This path is just the COM name behind the Windows device prefix, so it adds nothing. The line
  // is empty until there is a description, and then it is the description alone.
  PortInfo win = Plain("COM7", "\\\\.\\COM7");
  EXPECT_EQ(PortListLine(win), "");
  win.description = "USB-SERIAL CH340 (COM7)";
  EXPECT_EQ(PortListLine(win), "USB-SERIAL CH340 (COM7)");
}

TEST(SetupApi, VidAndPidFromHardwareAndInstanceIds) {
  struct Case {
    const char* id;
    bool found;
    std::uint16_t vid, pid;
  };
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001\\A1B2C3", true, 0x0403, 0x6001},
      {"USB\\VID_1A86&PID_7523&REV_0264", true, 0x1A86, 0x7523},
      {"FTDIBUS\\VID_0403+PID_6001+A1B2C3A\\0000", true, 0x0403, 0x6001},
      {"FTDIBUS\\COMPORT&VID_0403&PID_6001", true, 0x0403, 0x6001},
      {"usb\\vid_10c4&pid_ea60\\0001", true, 0x10C4, 0xEA60},
      {"ACPI\\PNP0501\\1", false, 0, 0},
      {"USB\\VID_04&PID_6001", false, 0, 0},    // too few digits
      {"USB\\VID_04G3&PID_6001", false, 0, 0},  // not hex
      {"USB\\VID_0403", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // 0xFFFF is no id in the table, so a parser that returned true without writing both values
    // would fail the comparisons below. For ids that are not found the outputs are left unchecked.
    std::uint16_t vid = 0xFFFF, pid = 0xFFFF;
    EXPECT_EQ(ParseVidPid(c.id, &vid, &pid), c.found) << c.id;
    if (c.found) {
      EXPECT_EQ(vid, c.vid) << c.id;
      EXPECT_EQ(pid, c.pid) << c.id;
    }
  }
}

TEST(SetupApi, DevicesAsWindowsReportsThem) {
  struct Case {
    const char* what;
    // Filled by position: port name, friendly name, description, manufacturer, hardware ID,
    // instance ID, and the parent's instance ID. An empty string means that the property was not
    // reported.
    SetupApiDevice device;
    const char* com;
    const char* description;
    const char* identity;
    const char* serial;
    const char* location;
    // -1 means no interface number, so each row that leaves this out also asserts that none was
    // found.
    int usbInterface = -1;
  };
  // Channel B of the FT2232 shows the whole path: the instance part FT4ZQ7BAB loses its channel
  // letter and gives the serial number FT4ZQ7BA. Neither of the port's own ids has an MI_ part, so
  // interface 1 comes from MI_01 in the parent's id. Together they make
  // usb:0403:6010:FT4ZQ7BA:if01. Both channels get the same serial number, and only the interface
  // number keeps them apart.
  const Case cases[] = {
      {"FTDI on the USB bus (VCP driver's composite form)",
       {"COM5", "USB Serial Port (COM5)", "USB Serial Port", "FTDI", "USB\\VID_0403&PID_6001&REV_0600",
        "USB\\VID_0403&PID_6001\\A1B2C3", "USB\\ROOT_HUB30\\4&1B2C3D4E&0&0"},
       "COM5", "USB Serial Port (COM5)", "usb:0403:6001:A1B2C3", "A1B2C3", ""},
      {"FTDI on its own bus: the channel letter after the serial goes",
       {"COM6", "USB Serial Port (COM6)", "USB Serial Port", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
        "FTDIBUS\\VID_0403+PID_6001+A1B2C3A\\0000", "USB\\VID_0403&PID_6001\\A1B2C3"},
       "COM6", "USB Serial Port (COM6)", "usb:0403:6001:A1B2C3", "A1B2C3", ""},
      {"CH340 without a serial number: the made-up instance part is the location",
       {"COM7", "USB-SERIAL CH340 (COM7)", "USB-SERIAL CH340", "wch.cn", "USB\\VID_1A86&PID_7523&REV_0264",
        "USB\\VID_1A86&PID_7523\\5&2E1A4C3&0&2", "USB\\VID_05E3&PID_0610\\5&2E1A4C3&0&1"},
       "COM7", "USB-SERIAL CH340 (COM7)", "usb:1a86:7523@5&2E1A4C3&0&2", "", "5&2E1A4C3&0&2"},
      {"CP210x",
       {"COM4", "Silicon Labs CP210x USB to UART Bridge (COM4)", "Silicon Labs CP210x USB to UART Bridge",
        "Silicon Labs", "USB\\VID_10C4&PID_EA60&REV_0100", "USB\\VID_10C4&PID_EA60\\0001", ""},
       "COM4", "Silicon Labs CP210x USB to UART Bridge (COM4)", "usb:10c4:ea60:0001", "0001", ""},
      {"Prolific without a serial number",
       {"COM3", "Prolific USB-to-Serial Comm Port (COM3)", "Prolific USB-to-Serial Comm Port", "Prolific",
        "USB\\VID_067B&PID_2303&REV_0300", "USB\\VID_067B&PID_2303\\6&1B2A3C4D&0&1", ""},
       "COM3", "Prolific USB-to-Serial Comm Port (COM3)", "usb:067b:2303@6&1B2A3C4D&0&1", "", "6&1B2A3C4D&0&1"},
      {"CDC interface of a composite device: the parent has the serial number",
       {"COM8", "USB Serial Device (COM8)", "USB Serial Device", "Microsoft", "USB\\VID_2E8A&PID_000A&REV_0100&MI_00",
        "USB\\VID_2E8A&PID_000A&MI_00\\7&2A1C3F4&0&0000", "USB\\VID_2E8A&PID_000A\\E660583883807E27"},
       "COM8", "USB Serial Device (COM8)", "usb:2e8a:000a:E660583883807E27:if00", "E660583883807E27", "", 0},
      {"FT2232 on FTDI's bus, channel A: below the device's interface 0",
       {"COM11", "USB Serial Port (COM11)", "USB Serial Port", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6010",
        "FTDIBUS\\VID_0403+PID_6010+FT4ZQ7BAA\\0000", "USB\\VID_0403&PID_6010&MI_00\\7&1A2B3C4D&0&0000"},
       "COM11", "USB Serial Port (COM11)", "usb:0403:6010:FT4ZQ7BA:if00", "FT4ZQ7BA", "", 0},
      {"FT2232 on FTDI's bus, channel B: interface 1",
       {"COM12", "USB Serial Port (COM12)", "USB Serial Port", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6010",
        "FTDIBUS\\VID_0403+PID_6010+FT4ZQ7BAB\\0000", "USB\\VID_0403&PID_6010&MI_01\\7&1A2B3C4D&0&0001"},
       "COM12", "USB Serial Port (COM12)", "usb:0403:6010:FT4ZQ7BA:if01", "FT4ZQ7BA", "", 1},
      {"CP2105, its second port: an interface of a composite device",
       {"COM14", "Silicon Labs Dual CP2105 USB to UART Bridge: Standard COM Port (COM14)", "", "Silicon Labs",
        "USB\\VID_10C4&PID_EA70&REV_0100&MI_01", "USB\\VID_10C4&PID_EA70&MI_01\\6&3B0E1F2A&0&0001",
        "USB\\VID_10C4&PID_EA70\\0084A0B1"},
       "COM14", "Silicon Labs Dual CP2105 USB to UART Bridge: Standard COM Port (COM14)",
       "usb:10c4:ea70:0084A0B1:if01", "0084A0B1", "", 1},
      {"native port: no identity",
       {"COM1", "Communications Port (COM1)", "Communications Port", "(Standard port types)", "ACPI\\PNP0501",
        "ACPI\\PNP0501\\1", "ACPI\\PNP0A03\\0"},
       "COM1", "Communications Port (COM1)", "", "", ""},
      {"no PortName: the name in the friendly name; no friendly name: the description",
       {"", "", "Communications Port (COM2)", "", "ACPI\\PNP0501", "ACPI\\PNP0501\\2", ""},
       "", "Communications Port (COM2)", "", "", ""},
      {"no PortName, COM name in the friendly name",
       {"", "USB Serial Port (COM12)", "", "FTDI", "", "USB\\VID_0403&PID_6015\\DN0ABCDE", ""},
       "COM12", "USB Serial Port (COM12)", "usb:0403:6015:DN0ABCDE", "DN0ABCDE", ""},
  };
  for (const Case& c : cases) {
    const PortInfo p = PortInfoFromSetupApi(c.device);
    EXPECT_EQ(p.comName, c.com) << c.what;
    // The path is derived from the COM name, and stays empty when there is none. In the COM2 row
    // the name stands only in the description, which is not searched for it, so both are empty
    // there although the text shows a name.
    EXPECT_EQ(p.devicePath, p.comName.empty() ? "" : "\\\\.\\" + p.comName) << c.what;
    EXPECT_EQ(p.description, c.description) << c.what;
    EXPECT_EQ(p.manufacturer, c.device.manufacturer) << c.what;
    EXPECT_EQ(p.identity, c.identity) << c.what;
    // Every USB row here expects an identity and every native row an empty one, so the expected
    // flag can be read from that column. A USB row without an identity would need a column of its
    // own.
    EXPECT_EQ(p.usb, std::string(c.identity) != "") << c.what;
    EXPECT_EQ(p.serialNumber, c.serial) << c.what;
    // No row has both a serial number and a location: the location is filled only where no serial
    // number was found. In the CDC row the port's own instance part is a made-up one, but the
    // parent supplies a serial number, so the location stays empty.
    EXPECT_EQ(p.location, c.location) << c.what;
    EXPECT_EQ(p.usbInterface, c.usbInterface) << c.what;
  }
}

// The number after MI_ is two hex digits in either case, so mi_0a is 10. It may stand in a
// hardware ID or an instance ID, and anything malformed gives -1, the same as no number at all.
TEST(SetupApi, InterfaceNumberOfAnInterfacesId) {
  struct Case {
    const char* id;
    int number;
  };
  const Case cases[] = {
      {"USB\\VID_0403&PID_6010&MI_01\\7&1A2B3C4D&0&0001", 1},
      {"USB\\VID_2E8A&PID_000A&REV_0100&MI_00", 0},
      {"usb\\vid_10c4&pid_ea71&mi_0a\\1", 10},
      {"USB\\VID_0403&PID_6001\\A1B2C3", -1},
      {"USB\\VID_0403&PID_6010&MI_0", -1},   // one digit, at the end
      {"USB\\VID_0403&PID_6010&MI_G1\\0", -1},  // not hex
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUsbInterface(c.id), c.number) << c.id;
}

// The interface number goes last, after a serial number or a location alike, as two hex digits:
// 0x12 is written if12, not if18. FillIdentity runs a second time because Usb built the identity
// before the number was set.
TEST(PortIdentity, TheInterfaceNumberMakesEachChannelItsOwn) {
  PortInfo a = Usb("COM11", "", 0x0403, 0x6010, "FT4ZQ7BA");
  a.usbInterface = 0;
  FillIdentity(a);
  PortInfo b = Usb("COM12", "", 0x1A86, 0x55D4, "", "1-1.4");
  b.usbInterface = 0x12;
  FillIdentity(b);
  EXPECT_EQ(a.identity, "usb:0403:6010:FT4ZQ7BA:if00");
  EXPECT_EQ(b.identity, "usb:1a86:55d4@1-1.4:if12");
}

// An identity saved before the interface number was added names the device,
// and its ports only where it has one.
TEST(PortIdentity, ASavedIdentityNamesAListedOne) {
  struct Case {
    const char* saved;
    const char* listed;
    IdentityMatch match;
  };
  // The match is not symmetric. A saved identity without an interface number names a listed one
  // that has it, but only as kDeviceOnly; a saved one with the number never matches a listed one
  // without it. What follows the saved text must be a well-formed interface suffix, so neither a
  // shortened serial number nor :ifzz counts. An empty string on either side matches nothing.
  const Case cases[] = {
      {"usb:0403:6010:FT4ZQ7BA:if01", "usb:0403:6010:FT4ZQ7BA:if01", IdentityMatch::kExact},
      {"USB:0403:6010:ft4zq7ba:IF01", "usb:0403:6010:FT4ZQ7BA:if01", IdentityMatch::kExact},
      {"usb:0403:6010:FT4ZQ7BA", "usb:0403:6010:FT4ZQ7BA:if01", IdentityMatch::kDeviceOnly},
      {"usb:1a86:55d4@1-1.4", "usb:1a86:55d4@1-1.4:if00", IdentityMatch::kDeviceOnly},
      {"usb:0403:6010:FT4ZQ7BA:if00", "usb:0403:6010:FT4ZQ7BA:if01", IdentityMatch::kNone},
      {"usb:0403:6010:FT4ZQ7BA:if01", "usb:0403:6010:FT4ZQ7BA", IdentityMatch::kNone},
      {"usb:0403:6010:FT4ZQ7B", "usb:0403:6010:FT4ZQ7BA:if01", IdentityMatch::kNone},
      {"usb:0403:6010:FT4ZQ7BA", "usb:0403:6010:FT4ZQ7BA:ifzz", IdentityMatch::kNone},
      {"usb:0403:6001:A1B2C3", "usb:0403:6001:A1B2C3", IdentityMatch::kExact},
      {"", "usb:0403:6001:A1B2C3", IdentityMatch::kNone},
      {"usb:0403:6001:A1B2C3", "", IdentityMatch::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentityNames(c.saved, c.listed), c.match) << c.saved << " / " << c.listed;
}

// QueryDosDeviceA with a null name: NUL-ended strings, the list ended by one more.
TEST(SetupApi, TheDeviceListIsReadOnceGrowingItsBuffer) {
  // The size is chosen to fall between two buffer sizes: the 10000 Device names take 108890 bytes
  // with their NULs and the rest 31, so the list is 108921 bytes long. That is over 65536 and
  // under 131072, which makes the second call the one that succeeds.
  std::string all;
  for (int n = 0; n < 10000; ++n) all += "Device" + std::to_string(n) + '\0';
  all += std::string("COM3") + '\0' + "com10" + '\0' + "COM254" + '\0' + "COM255" + '\0' + "LPT1" + '\0' + '\0';
  int calls = 0;
  std::vector<std::size_t> sizes;
  // The callback returns the number of bytes written. Zero with tooSmall set asks for a larger
  // buffer; zero with tooSmall left alone is a failure that ends the reading.
  const std::vector<std::string> names = ReadDosDeviceList([&](char* buffer, std::size_t size, bool* tooSmall) {
    ++calls;
    sizes.push_back(size);
    if (size < all.size()) {
      *tooSmall = true;
      return std::size_t{0};
    }
    std::copy(all.begin(), all.end(), buffer);
    return all.size();
  });
  ASSERT_EQ(names.size(), 10005u);
  EXPECT_EQ(names[10000], "COM3");
  EXPECT_EQ(calls, 2) << "64 KiB, then 128 KiB";
  EXPECT_EQ(sizes, (std::vector<std::size_t>{65536, 131072}));
  EXPECT_TRUE(DeviceListHas(names, "COM10")) << "case ignored, as QueryDosDeviceA does";
  EXPECT_TRUE(DeviceListHas(names, "com3"));
  // Only whole names count. COM1 is the start of the listed com10 and COM the start of several
  // names, yet neither is found, and an empty name is not found either.
  EXPECT_FALSE(DeviceListHas(names, "COM1"));
  EXPECT_FALSE(DeviceListHas(names, "COM"));
  EXPECT_FALSE(DeviceListHas(names, ""));

  // A failure other than a small buffer ends it: no names, one call.
  calls = 0;
  EXPECT_EQ(ReadDosDeviceList([&](char*, std::size_t, bool*) {
              ++calls;
              return std::size_t{0};
            }),
            std::vector<std::string>{});
  EXPECT_EQ(calls, 1);
  // A buffer never large enough: it stops at 16 MiB.
  calls = 0;
  EXPECT_EQ(ReadDosDeviceList([&](char*, std::size_t, bool* tooSmall) {
              ++calls;
              *tooSmall = true;
              return std::size_t{0};
            }),
            std::vector<std::string>{});
  // The buffer doubles from 64 KiB: 64, 128, 256 and 512 KiB, then 1, 2, 4, 8 and 16 MiB make nine
  // calls. The limit is what ends the loop when the callback asks for more each time.
  EXPECT_EQ(calls, 9);
}

// An empty string ends the list, so the X after the double NUL is not read. The length is a second
// bound: seven bytes hold COM1, its NUL and CO, and the unended CO is kept as a name. Starting at
// offset 10 the first byte is already a NUL, so the list is empty.
TEST(SetupApi, TheDeviceListIsReadNoFurtherThanItsLength) {
  const char list[] = {'C', 'O', 'M', '1', '\0', 'C', 'O', 'M', '2', '\0', '\0', 'X', '\0', '\0'};
  EXPECT_EQ(ParseDosDeviceList(list, sizeof list), (std::vector<std::string>{"COM1", "COM2"}));
  EXPECT_EQ(ParseDosDeviceList(list, 7), (std::vector<std::string>{"COM1", "CO"}));  // cut short
  EXPECT_EQ(ParseDosDeviceList(list, 0), std::vector<std::string>{});
  EXPECT_EQ(ParseDosDeviceList(list + 10, 4), std::vector<std::string>{});
}

TEST(SetupApi, WindowsListHasEveryComNameOnceInNumberOrder) {
  const std::vector<SetupApiDevice> devices = {
      {"COM10", "USB Serial Port (COM10)", "", "FTDI", "", "USB\\VID_0403&PID_6001\\A1B2C3", ""},
      {"LPT1", "Printer Port (LPT1)", "", "(Standard port types)", "ACPI\\PNP0400", "ACPI\\PNP0400\\1", ""},
      {"COM2", "Communications Port (COM2)", "", "", "ACPI\\PNP0501", "ACPI\\PNP0501\\2", ""},
      // The same device again, through the COM port interface.
      {"COM10", "USB Serial Port (COM10)", "", "FTDI", "", "USB\\VID_0403&PID_6001\\A1B2C3", ""},
  };
  // The second source of names, asked one name at a time. COM0 and COM3 are known only here and
  // still get into the list. LPT1 is in both sources and is left out, since it is not a COM name.
  const std::vector<std::string> exist = {"COM2", "COM10", "COM3", "COM0", "LPT1"};
  const std::vector<PortInfo> ports = PortsFromSetupApi(devices, [&](const std::string& name) {
    return std::find(exist.begin(), exist.end(), name) != exist.end();
  });
  std::vector<std::string> names;
  for (const PortInfo& p : ports) names.push_back(p.comName);
  // Ordered by number, not as text, which would put COM10 before COM2. COM10 is given twice among
  // the devices and once by the name check, and appears once.
  EXPECT_EQ(names, (std::vector<std::string>{"COM0", "COM2", "COM3", "COM10"}));
  EXPECT_EQ(ports[2].devicePath, "\\\\.\\COM3");
  EXPECT_EQ(ports[2].description, "");  // known to QueryDosDeviceA only
  EXPECT_EQ(ports[3].identity, "usb:0403:6001:A1B2C3");
}

// COM7 and COM35 share a device path and an identity on purpose: they are two names of one device,
// and the tests below count on that. Some tests also take entries by index (0, 2 and 3), so new
// ports belong at the end.
class Choosing : public ::testing::Test {
 protected:
  // Two FTDI converters, a CH340 without a serial number reached by a
  // ports-folder link and its fixed name, and a native port.
  std::vector<PortInfo> ports = {
      Plain("COM1", "/dev/ttyS0"),
      Usb("COM7", "/dev/ttyUSB2", 0x1A86, 0x7523, "", "1-1.3"),
      Usb("COM33", "/dev/ttyUSB0", 0x0403, 0x6001, "A1B2C3"),
      Usb("COM34", "/dev/ttyUSB1", 0x0403, 0x6001, "B7Q9ZX"),
      Usb("COM35", "/dev/ttyUSB2", 0x1A86, 0x7523, "", "1-1.3"),
  };
};

// Three forms of spec: a COM name, a device path, or the start of an identity. The COM name and
// the identity ignore case. A path that is not listed still gives a port, with the spec as its
// device path and no COM name.
TEST_F(Choosing, ByComNameDevicePathOrIdentityPrefix) {
  struct Case {
    const char* spec;
    const char* com;     // the chosen port's name ("" for none)
    const char* device;  // its device
  };
  const Case cases[] = {
      {"COM34", "COM34", "/dev/ttyUSB1"},
      {"com34", "COM34", "/dev/ttyUSB1"},
      {"/dev/ttyUSB1", "COM34", "/dev/ttyUSB1"},
      {"/dev/pts/9", "", "/dev/pts/9"},  // not listed: opened as it is
      {"usb:0403:6001:A1B2C3", "COM33", "/dev/ttyUSB0"},
      {"usb:0403:6001:a1b", "COM33", "/dev/ttyUSB0"},  // a prefix; case ignored
      {"USB:0403:6001:B", "COM34", "/dev/ttyUSB1"},
      {"usb:1a86", "COM7", "/dev/ttyUSB2"},  // two names, one device: the lowest number
      {"usb:1A86:7523@1-1.3", "COM7", "/dev/ttyUSB2"},
  };
  for (const Case& c : cases) {
    const PortChoice choice = ChoosePort(c.spec, ports);
    ASSERT_TRUE(choice.port.has_value()) << c.spec << ": " << choice.error;
    EXPECT_EQ(choice.error, "") << c.spec;
    EXPECT_EQ(choice.port->comName, c.com) << c.spec;
    EXPECT_EQ(choice.port->devicePath, c.device) << c.spec;
  }
}

// COM3 is the start of COM33, COM34 and COM35, but a COM name is compared whole, so none of them
// is taken. The expected path comes from ResolvePortPath, so the choice has to agree with that
// function rather than with a fixed string.
TEST_F(Choosing, AComNameNotListedIsOpenedTheWayTheDialogOpensIt) {
  const PortChoice choice = ChoosePort("COM3", ports);
  ASSERT_TRUE(choice.port.has_value()) << choice.error;
  EXPECT_EQ(choice.port->comName, "COM3");
  EXPECT_EQ(choice.port->devicePath, ResolvePortPath(3));
}

TEST_F(Choosing, APortIsFoundByItsComNameWhateverItsCase) {
  // A copy with two more ports, so the fixture's own list stays as it is. The unnamed port is
  // there for the empty-name case: looking for an empty string must not find a port whose COM name
  // is empty.
  std::vector<PortInfo> listed = ports;
  listed.push_back(Plain("", "/dev/ttyACM0"));    // no COM name reaches it
  listed.push_back(Plain("COM7", "/dev/ttyS9"));  // a name listed twice: the first counts
  struct Case {
    const char* name;
    const char* device;  // the port found; "" for none
  };
  const Case cases[] = {
      {"COM33", "/dev/ttyUSB0"}, {"com33", "/dev/ttyUSB0"}, {"cOm34", "/dev/ttyUSB1"},
      {"COM7", "/dev/ttyUSB2"},  {"COM3", ""},              {"COM333", ""},
      {"COM", ""},               {"", ""},                  {"/dev/ttyUSB0", ""},
  };
  for (const Case& c : cases) {
    const std::optional<PortInfo> found = FindPortByName(c.name, listed);
    EXPECT_EQ(found ? found->devicePath : "", c.device) << c.name;
  }
}

// An error leaves the port unset and says what could have been meant: the ports that match when
// there are several, or the USB ports present when none does. Callers can show the text as it is
// to help the user write a longer prefix.
TEST_F(Choosing, AmbiguousOrUnmatchedIdentitiesAreErrors) {
  PortChoice choice = ChoosePort("usb:0403", ports);
  EXPECT_FALSE(choice.port.has_value());
  EXPECT_NE(choice.error.find("matches 2 ports"), std::string::npos) << choice.error;
  EXPECT_NE(choice.error.find("COM33 usb:0403:6001:A1B2C3 (/dev/ttyUSB0)"), std::string::npos) << choice.error;
  EXPECT_NE(choice.error.find("COM34 usb:0403:6001:B7Q9ZX (/dev/ttyUSB1)"), std::string::npos) << choice.error;

  // Four entries are USB ports, but COM7 and COM35 are one device and count once, which gives
  // three.
  choice = ChoosePort("usb:", ports);  // every USB port
  EXPECT_NE(choice.error.find("matches 3 ports"), std::string::npos) << choice.error;

  choice = ChoosePort("usb:0403:6001:C", ports);
  EXPECT_FALSE(choice.port.has_value());
  EXPECT_NE(choice.error.find("no port with the identity usb:0403:6001:C"), std::string::npos) << choice.error;
  EXPECT_NE(choice.error.find("usb:0403:6001:B7Q9ZX"), std::string::npos) << "lists what is present";

  choice = ChoosePort("usb:0403", {Plain("COM1", "/dev/ttyS0")});
  EXPECT_NE(choice.error.find("no USB port present"), std::string::npos) << choice.error;

  // An empty spec is an error of its own. Taken as a prefix it would match every identity.
  choice = ChoosePort("", ports);
  EXPECT_FALSE(choice.port.has_value());
  EXPECT_NE(choice.error, "");
}

// A saved identity is looked up whole, though without regard to case. The prefix
// usb:0403:6001:A1B2, which would do for ChoosePort, finds nothing here, so a stored value cannot
// slide to another device whose serial number merely starts the same way.
TEST_F(Choosing, SavedIdentityFindsTheConverterUnderItsNewName) {
  // Replugged into another socket: the first FTDI is now COM36.
  ports[2] = Usb("COM36", "/dev/ttyUSB3", 0x0403, 0x6001, "A1B2C3");
  std::optional<PortInfo> found = FindPortByIdentity("usb:0403:6001:A1B2C3", ports);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->comName, "COM36");
  found = FindPortByIdentity("USB:0403:6001:a1b2c3", ports);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->comName, "COM36");
  EXPECT_EQ(FindPortByIdentity("usb:0403:6001:A1B2", ports), std::nullopt) << "whole identities only";
  // Two entries have this identity, but they are two names of one device, so this is not ambiguous
  // and COM7 is returned.
  EXPECT_EQ(FindPortByIdentity("usb:1a86:7523@1-1.3", ports)->comName, "COM7");
  // COM1 has an empty identity as well, yet an empty search does not find it.
  EXPECT_EQ(FindPortByIdentity("", ports), std::nullopt);
  EXPECT_EQ(FindPortByIdentity("usb:0403:6001:A1B2C3", {}), std::nullopt);
}

// The identity decides first, and the saved name only chooses among ports that share it. With COM1
// saved next to the identity of COM33, COM33 is found although COM1 is present. The name alone is
// enough when no identity was saved, or when the port under that name has no identity yet. If that
// port has a different identity it is not taken, because it is another converter.
TEST_F(Choosing, AConverterIsFoundAgainByItsIdentityElseByItsName) {
  const std::string ftdi = "usb:0403:6001:A1B2C3";
  const std::string ch340 = "usb:1a86:7523@1-1.3";
  struct Case {
    const char* what;
    std::string identity;
    const char* comName;
    std::vector<PortInfo> ports;
    const char* found;  // the name found again; "" for none
  };
  const Case cases[] = {
      {"still there", ftdi, "COM33", ports, "COM33"},
      {"back under another name", ftdi, "COM33",
       {Plain("COM1", "/dev/ttyS0"), Usb("COM36", "/dev/ttyUSB3", 0x0403, 0x6001, "A1B2C3")}, "COM36"},
      {"its old name kept among several", ch340, "COM35", ports, "COM35"},
      {"several names, the old one gone", ch340, "COM9", ports, "COM7"},
      {"identity compared without case", "USB:0403:6001:a1b2c3", "COM1", ports, "COM33"},
      {"not back yet", ftdi, "COM33", {Plain("COM1", "/dev/ttyS0")}, ""},
      {"another converter under its name", ftdi, "COM34", {ports[0], ports[3]}, ""},
      {"listed before it can be described", ftdi, "COM33", {Plain("COM33", "\\\\.\\COM33")}, "COM33"},
      {"a native port, by its name", "", "com1", ports, "COM1"},
      {"no identity and its name gone", "", "COM2", ports, ""},
      {"nothing to look for", "", "", ports, ""},
  };
  for (const Case& c : cases) {
    const std::optional<PortInfo> found = FindPortAgain(c.identity, c.comName, c.ports);
    EXPECT_EQ(found ? found->comName : "", c.found) << c.what;
  }
  EXPECT_EQ(FindPortAgain(ftdi, "COM33", ports)->devicePath, "/dev/ttyUSB0");
}

// Which listed port the channel holds, from the path it opened: by number
// ("\\.\COMn", what the main dialog opens) or by a device path (what the
// monitor's reconnect and kova --port open).
TEST_F(Choosing, AListedPortIsTheOneOpenedByItsNameOrItsDevicePath) {
  struct Case {
    const char* opened;
    std::vector<const char*> ports;  // the names of the listed ports it is
  };
  const Case cases[] = {
      {"\\\\.\\COM34", {"COM34"}},
      {"\\\\.\\com34", {"COM34"}},
      {"/dev/ttyUSB1", {"COM34"}},
      {"/dev/ttyUSB2", {"COM7", "COM35"}},  // a link and the fixed name of one device
      {"\\\\.\\COM35", {"COM35"}},
      {"\\\\.\\COM12", {"COM12"}},    // as Windows lists it
      {"/dev/ttyACM0", {""}},         // a device no COM name reaches
      {"\\\\.\\COM3", {}},
      {"\\\\.\\", {}},
      {"/dev/pts/9", {}},
      {"", {}},
  };
  // One entry that Windows would list under the prefixed form of its name, and one that has a path
  // but no COM name. For the second the expected result is a single empty string, which is not the
  // same as no match.
  std::vector<PortInfo> listed = ports;
  listed.push_back(Plain("COM12", "\\\\.\\COM12"));
  listed.push_back(Plain("", "/dev/ttyACM0"));
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // A path made from a COM name is compared by name alone: COM35 opened that way is not also
    // COM7, though they are one device. A device path matches every entry that has it, so
    // /dev/ttyUSB2 gives both. The prefix with nothing after it must not match the unnamed port.
    for (const PortInfo& p : listed) {
      if (IsPortOpenedAs(p, c.opened)) found.push_back(p.comName);
    }
    // The table holds C strings, so they are turned into std::string to compare their text instead
    // of their addresses. The order counts too and is that of the list.
    EXPECT_EQ(found, std::vector<std::string>(c.ports.begin(), c.ports.end())) << c.opened;
  }
}

// A two-channel converter (an FT2232 as COM11 and COM12) comes back with its
// channels under each other's names: each saved channel finds its own.
TEST_F(Choosing, EachChannelOfAMultiChannelConverterIsFoundAgain) {
  // Every channel gets the same ids and serial number, so the interface number is the only thing
  // that tells one from the other.
  auto channel = [](const std::string& com, const std::string& device, int number) {
    PortInfo p = Usb(com, device, 0x0403, 0x6010, "FT4ZQ7BA");
    p.usbInterface = number;
    FillIdentity(p);
    return p;
  };
  const std::string a = "usb:0403:6010:FT4ZQ7BA:if00", b = "usb:0403:6010:FT4ZQ7BA:if01";
  const std::vector<PortInfo> swapped = {channel("COM11", "/dev/ttyUSB5", 1), channel("COM12", "/dev/ttyUSB4", 0)};
  const std::vector<PortInfo> onlyB = {channel("COM12", "/dev/ttyUSB5", 1)};
  // A device with a single listed port whose identity has an interface number. An identity saved
  // without the number can name only this port, unlike in the two-channel lists.
  const std::vector<PortInfo> cdc = {Plain("COM1", "/dev/ttyS0"), [] {
                                       PortInfo p = Usb("COM9", "/dev/ttyACM0", 0x2E8A, 0x000A, "E6605838");
                                       p.usbInterface = 0;
                                       FillIdentity(p);
                                       return p;
                                     }()};
  struct Case {
    const char* what;
    std::string identity;
    const char* comName;
    // Points to one of the lists above, which must outlive the table.
    const std::vector<PortInfo>* ports;
    const char* found;  // the name found again; "" for none
  };
  const Case cases[] = {
      {"channel A, whose name is B's now", a, "COM11", &swapped, "COM12"},
      {"channel B, whose name is A's now", b, "COM12", &swapped, "COM11"},
      {"channel A gone, B under A's name: not taken", a, "COM12", &onlyB, ""},
      {"saved without the interface, two channels listed: the saved name", "usb:0403:6010:FT4ZQ7BA", "COM12",
       &swapped, "COM12"},
      {"saved without the interface, two channels, the name gone: none", "usb:0403:6010:FT4ZQ7BA", "COM20",
       &swapped, ""},
      {"saved without the interface, one channel listed", "usb:0403:6010:FT4ZQ7BA", "COM20", &onlyB, "COM12"},
      {"a CDC device saved without its interface", "usb:2e8a:000a:E6605838", "COM3", &cdc, "COM9"},
  };
  // Channel A with only B listed is the case to keep: the saved name COM12 is present, but its
  // identity ends in if01 and not if00, so nothing is found rather than the wrong channel opened.
  // An identity saved without the number fits both channels, and then the saved name decides; with
  // COM20 saved and both listed there is no answer, while with one channel listed that one is
  // taken.
  for (const Case& c : cases) {
    const std::optional<PortInfo> found = FindPortAgain(c.identity, c.comName, *c.ports);
    EXPECT_EQ(found ? found->comName : "", c.found) << c.what;
  }
  // Without a name to decide by, an identity that fits two channels gives no port. These are
  // separate ports, not two names of one device as COM7 and COM35 are. The CDC device below has
  // one port, so its shorter identity is enough.
  EXPECT_EQ(FindPortByIdentity("usb:0403:6010:FT4ZQ7BA", swapped), std::nullopt) << "which channel?";
  EXPECT_EQ(FindPortByIdentity("usb:2e8a:000a:E6605838", cdc)->comName, "COM9");
  const PortChoice choice = ChoosePort("usb:0403:6010", swapped);
  EXPECT_NE(choice.error.find("matches 2 ports"), std::string::npos) << choice.error;
  EXPECT_EQ(ChoosePort("usb:0403:6010:FT4ZQ7BA:if01", swapped).port->comName, "COM11");
}

TEST_F(Choosing, TheListSourceStandsInForTheSystemsList) {
  // The overloads called without a list ask this source. The lambda holds the fixture's this
  // pointer, so the source must be cleared before the test ends.
  SetPortListSourceForTests([this] { return ports; });
  EXPECT_EQ(EnumeratePorts().size(), ports.size());
  EXPECT_EQ(ChoosePort("usb:0403:6001:B").port->comName, "COM34");
  EXPECT_EQ(FindPortByIdentity("usb:1a86:7523@1-1.3")->comName, "COM7");
  EXPECT_EQ(DescribeComPort("com35")->devicePath, "/dev/ttyUSB2");
  EXPECT_EQ(DescribeComPort("COM99"), std::nullopt);
  // COM3 is not in the list, so the port can only have been found by its identity.
  EXPECT_EQ(FindPortAgain("usb:0403:6001:B7Q9ZX", "COM3")->comName, "COM34");
  // An empty function takes the source away again; left in place, it would read the fixture's
  // ports after the fixture is destroyed.
  SetPortListSourceForTests({});
}

}  // namespace
}  // namespace kova::serial
