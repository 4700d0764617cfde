// COM port names and the port list on POSIX over a private ports folder,
// /dev and sysfs tree laid out as the kernel lays out real adapters; why a
// port cannot be opened, on real pseudo-terminals.
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "serial/port_info.h"
#include "serial/port_names.h"
#include "serial/posix/tty_sysfs.h"

namespace kova::serial {
namespace {

namespace fs = std::filesystem;

class PortNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kova-names-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    roots_ = PortRoots{root_ + "/ports", root_ + "/dev", root_ + "/sys/class/tty"};
    for (const std::string& d : {roots_.portsDir, roots_.devDir, roots_.sysClassTty}) fs::create_directories(d);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
  }
  // A tty under /dev and sysfs; `device` names the folder its device link
  // leads to (empty: no device link, as for virtual ttys).
  void AddTty(const std::string& name, const std::string& device, const std::string& type = "") {
    Write(roots_.devDir + "/" + name, "");
    fs::create_directories(roots_.sysClassTty + "/" + name);
    if (!device.empty()) {
      fs::create_directories(root_ + "/sys/devices/" + device);
      fs::create_directory_symlink(root_ + "/sys/devices/" + device, roots_.sysClassTty + "/" + name + "/device");
    }
    if (!type.empty()) Write(roots_.sysClassTty + "/" + name + "/type", type + "\n");
  }

  // The port list's line for a COM name (PortListLine of DescribeComPort);
  // "<none>" when the name does not exist.
  std::string Line(const char* name) const {
    const std::optional<PortInfo> port = DescribeComPort(name, roots_);
    return port ? PortListLine(*port) : "<none>";
  }

  std::string root_;
  PortRoots roots_;
};

TEST_F(PortNamesTest, FixedMapWithoutLinks) {
  struct Case {
    int number;
    const char* device;
  };
  const Case cases[] = {{1, "ttyS0"},    {32, "ttyS31"},  {33, "ttyUSB0"}, {64, "ttyUSB31"},
                        {65, "ttyACM0"}, {96, "ttyACM31"}, {97, nullptr},  {0, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePortPath(c.number, roots_), c.device ? roots_.devDir + "/" + c.device : "") << c.number;
  }
}

TEST_F(PortNamesTest, LinkInThePortsFolderComesFirst) {
  Write(root_ + "/target", "");
  fs::create_symlink(root_ + "/target", roots_.portsDir + "/COM33");
  fs::create_symlink(root_ + "/gone", roots_.portsDir + "/COM150");
  AddTty("ttyUSB0", "usb1/1-1/1-1:1.0");
  EXPECT_EQ(ResolvePortPath(33, roots_), roots_.portsDir + "/COM33");
  EXPECT_EQ(ResolvePortPath(150, roots_), roots_.portsDir + "/COM150") << "opened, then fails";
  EXPECT_TRUE(PortNameExists("COM33", roots_));
  EXPECT_FALSE(PortNameExists("COM150", roots_)) << "a link whose target is missing";
  EXPECT_EQ(Line("COM33"), fs::canonical(root_ + "/target").string());
  EXPECT_EQ(Line("COM150"), "<none>");
}

TEST_F(PortNamesTest, FixedMapDeviceExistsOnlyWithHardwareBehindIt) {
  AddTty("ttyS0", "platform/serial8250/tty/ttyS0", "4");  // a real UART
  AddTty("ttyS1", "platform/serial8250/tty/ttyS1", "0");  // legacy port, no UART
  AddTty("ttyS2", "");                                    // no device at all
  AddTty("ttyUSB1", "usb1/1-2/1-2:1.0");
  AddTty("ttyACM0", "usb1/1-3/1-3:1.0");
  fs::create_directories(roots_.sysClassTty + "/ttyUSB2/device");  // sysfs only, no /dev node
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {{"COM1", true},   {"COM2", false},  {"COM3", false}, {"COM4", false},
                        {"COM34", true},  {"COM35", false}, {"COM65", true}, {"COM66", false},
                        {"COM97", false}, {"bogus", false}};
  for (const Case& c : cases) EXPECT_EQ(PortNameExists(c.name, roots_), c.exists) << c.name;
}

TEST_F(PortNamesTest, DescriptionNamesTheAdapterWhenSysfsKnowsIt) {
  AddTty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0");
  Write(root_ + "/sys/devices/usb1/1-1/product", "FT232R USB UART\n");
  AddTty("ttyACM0", "usb1/1-4/1-4:1.0");
  Write(root_ + "/sys/devices/usb1/1-4/product", "Sensor CDC\n");
  AddTty("ttyS0", "platform/serial8250", "4");
  EXPECT_EQ(Line("COM33"), roots_.devDir + "/ttyUSB0  FT232R USB UART");
  EXPECT_EQ(Line("COM65"), roots_.devDir + "/ttyACM0  Sensor CDC");
  EXPECT_EQ(Line("COM1"), roots_.devDir + "/ttyS0");
  EXPECT_EQ(Line("COM2"), "<none>");
  // Through a link to a fixed-map device, the adapter is still named.
  fs::create_symlink(roots_.devDir + "/ttyUSB0", roots_.portsDir + "/COM7");
  EXPECT_EQ(Line("COM7"), fs::canonical(roots_.devDir + "/ttyUSB0").string() + "  FT232R USB UART");
}

TEST_F(PortNamesTest, DefaultPortsFolderFollowsTheEnvironment) {
  const char* saved[3];
  const char* names[3] = {"KOVA_PORTS_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::string keep[3];
  for (int i = 0; i < 3; ++i) {
    saved[i] = ::getenv(names[i]);
    if (saved[i] != nullptr) keep[i] = saved[i];
  }
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("KOVA_PORTS_DIR");
  EXPECT_EQ(DefaultPortRoots().portsDir, "/home/someone/.config/kova-interface/ports");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(DefaultPortRoots().portsDir, "/xdg/kova-interface/ports");
  ::setenv("KOVA_PORTS_DIR", "/elsewhere", 1);
  EXPECT_EQ(DefaultPortRoots().portsDir, "/elsewhere");
  EXPECT_EQ(DefaultPortRoots().devDir, "/dev");
  EXPECT_EQ(DefaultPortRoots().sysClassTty, "/sys/class/tty");
  for (int i = 0; i < 3; ++i) {
    if (saved[i] != nullptr) ::setenv(names[i], keep[i].c_str(), 1);
    else ::unsetenv(names[i]);
  }
}

// A USB adapter as the kernel shows it: the USB device (ids, strings) on a
// hub port, its interface, and for usb-serial drivers a port device below
// the interface (cdc_acm's tty hangs off the interface itself).
struct UsbAdapter {
  const char* tty;
  const char* usbDevice;  // the USB device's name: its place on the bus
  const char* vid;
  const char* pid;
  const char* serial;        // nullptr: no serial file
  const char* manufacturer;  // nullptr: none
  const char* product;       // nullptr: none
  bool portDeviceBelowInterface;
};

class PortListTest : public PortNamesTest {
 protected:
  void AddUsb(const UsbAdapter& a) {
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/" + std::string(a.usbDevice);
    const std::string base = root_ + "/sys/devices/" + usb;
    Write(base + "/idVendor", std::string(a.vid) + "\n");
    Write(base + "/idProduct", std::string(a.pid) + "\n");
    if (a.serial) Write(base + "/serial", std::string(a.serial) + "\n");
    if (a.manufacturer) Write(base + "/manufacturer", std::string(a.manufacturer) + "\n");
    if (a.product) Write(base + "/product", std::string(a.product) + "\n");
    const std::string iface = usb + "/" + a.usbDevice + ":1.0";
    Write(root_ + "/sys/devices/" + iface + "/bInterfaceNumber", "00\n");
    AddTty(a.tty, a.portDeviceBelowInterface ? iface + "/" + a.tty : iface);
  }
};

TEST_F(PortListTest, RealAdaptersNativePortsAndLinks) {
  const UsbAdapter adapters[] = {
      {"ttyUSB0", "1-1.2", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART", true},
      {"ttyUSB1", "1-1.3", "1a86", "7523", nullptr, nullptr, "USB Serial", true},  // CH340
      {"ttyUSB2", "1-4", "10c4", "ea60", "0001", "Silicon Labs", "CP2102 USB to UART Bridge Controller", true},
      {"ttyUSB3", "1-5", "067b", "2303", nullptr, "Prolific Technology Inc.", "USB-Serial Controller", true},
      {"ttyACM0", "1-6", "2341", "0043", "75735323130351E0C1A1", "Arduino (www.arduino.cc)", nullptr, false},
  };
  for (const UsbAdapter& a : adapters) AddUsb(a);
  AddTty("ttyS0", "pnp0/00:04", "4");               // a real UART
  AddTty("ttyS1", "platform/serial8250", "0");      // no UART behind it
  AddTty("tty1", "");                               // a virtual console
  Write(root_ + "/pts/4", "");
  fs::create_symlink(root_ + "/pts/4", roots_.portsDir + "/COM3");    // the simulator's pty
  fs::create_symlink(root_ + "/gone", roots_.portsDir + "/COM9");     // dangling: not listed
  fs::create_symlink(roots_.devDir + "/ttyUSB1", roots_.portsDir + "/COM34");  // hides the fixed COM34
  Write(roots_.portsDir + "/notes.txt", "");

  const std::vector<PortInfo> ports = EnumeratePorts(roots_);
  struct Expected {
    const char* com;
    std::string device;
    const char* description;
    const char* manufacturer;
    const char* identity;
  };
  const std::string dev = fs::canonical(roots_.devDir).string();
  const Expected expected[] = {
      {"COM1", roots_.devDir + "/ttyS0", "", "", ""},
      {"COM3", fs::canonical(root_ + "/pts/4").string(), "", "", ""},
      {"COM33", roots_.devDir + "/ttyUSB0", "FT232R USB UART", "FTDI", "usb:0403:6001:A1B2C3"},
      {"COM34", dev + "/ttyUSB1", "USB Serial", "", "usb:1a86:7523@1-1.3"},
      {"COM35", roots_.devDir + "/ttyUSB2", "CP2102 USB to UART Bridge Controller", "Silicon Labs",
       "usb:10c4:ea60:0001"},
      {"COM36", roots_.devDir + "/ttyUSB3", "USB-Serial Controller", "Prolific Technology Inc.",
       "usb:067b:2303@1-5"},
      {"COM65", roots_.devDir + "/ttyACM0", "", "Arduino (www.arduino.cc)", "usb:2341:0043:75735323130351E0C1A1"},
      {"", roots_.devDir + "/ttyUSB1", "USB Serial", "", "usb:1a86:7523@1-1.3"},  // its fixed name is hidden
  };
  ASSERT_EQ(ports.size(), std::size(expected));
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(ports[i].comName, e.com) << i;
    EXPECT_EQ(ports[i].devicePath, e.device) << e.com;
    EXPECT_EQ(ports[i].description, e.description) << e.com;
    EXPECT_EQ(ports[i].manufacturer, e.manufacturer) << e.com;
    EXPECT_EQ(ports[i].identity, e.identity) << e.com;
    EXPECT_EQ(ports[i].problem.kind, OpenProblemKind::kNone) << e.com;
  }
  EXPECT_EQ(ports[2].vendorId, 0x0403);
  EXPECT_EQ(ports[2].productId, 0x6001);
  EXPECT_EQ(ports[2].serialNumber, "A1B2C3");
  EXPECT_EQ(ports[3].location, "1-1.3");

  // The same facts for one name, and the saved identity found again.
  EXPECT_EQ(DescribeComPort("COM35", roots_)->identity, "usb:10c4:ea60:0001");
  EXPECT_EQ(DescribeComPort("COM2", roots_), std::nullopt);
  EXPECT_EQ(Line("COM33"), roots_.devDir + "/ttyUSB0  FT232R USB UART");
  EXPECT_EQ(FindPortByIdentity("usb:1a86:7523@1-1.3", ports)->comName, "COM34");
  EXPECT_EQ(ChoosePort("usb:067b", ports).port->comName, "COM36");
}

// A two-channel converter (an FT2232: one USB device, interfaces 0 and 1,
// a ttyUSB below each) and a CDC device (control and data interfaces, its
// tty on interface 0): each port's identity carries its interface number;
// a single-interface converter's does not.
TEST_F(PortListTest, EachChannelOfAMultiChannelConverterHasItsOwnIdentity) {
  const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-7";
  const std::string base = root_ + "/sys/devices/" + usb;
  Write(base + "/idVendor", "0403\n");
  Write(base + "/idProduct", "6010\n");
  Write(base + "/serial", "FT4ZQ7BA\n");
  Write(base + "/product", "Dual RS232-HS\n");
  Write(base + "/bNumInterfaces", " 2\n");
  for (int i = 0; i < 2; ++i) {
    const std::string iface = usb + "/1-7:1." + std::to_string(i);
    Write(root_ + "/sys/devices/" + iface + "/bInterfaceNumber", "0" + std::to_string(i) + "\n");
    const std::string tty = "ttyUSB" + std::to_string(4 + i);
    AddTty(tty, iface + "/" + tty);
  }
  AddUsb({"ttyACM1", "1-8", "2e8a", "000a", "E6605838", nullptr, nullptr, false});
  Write(root_ + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-8/bNumInterfaces", " 2\n");
  AddUsb({"ttyUSB0", "1-1.2", "0403", "6001", "A1B2C3", "FTDI", "FT232R USB UART", true});
  Write(root_ + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1.2/bNumInterfaces", " 1\n");

  EXPECT_EQ(DescribeComPort("COM37", roots_)->identity, "usb:0403:6010:FT4ZQ7BA:if00");
  EXPECT_EQ(DescribeComPort("COM38", roots_)->identity, "usb:0403:6010:FT4ZQ7BA:if01");
  EXPECT_EQ(DescribeComPort("COM38", roots_)->usbInterface, 1);
  EXPECT_EQ(DescribeComPort("COM66", roots_)->identity, "usb:2e8a:000a:E6605838:if00");
  EXPECT_EQ(DescribeComPort("COM33", roots_)->identity, "usb:0403:6001:A1B2C3");
  EXPECT_EQ(DescribeComPort("COM33", roots_)->usbInterface, -1);

  // Reconnecting to channel B finds channel B, never A.
  const std::vector<PortInfo> ports = EnumeratePorts(roots_);
  EXPECT_EQ(FindPortAgain("usb:0403:6010:FT4ZQ7BA:if01", "COM40", ports)->devicePath, roots_.devDir + "/ttyUSB5");
  EXPECT_EQ(FindPortAgain("usb:0403:6010:FT4ZQ7BA:if00", "COM38", ports)->devicePath, roots_.devDir + "/ttyUSB4");
  // Saved before the number was added: the CDC device's one port is found.
  EXPECT_EQ(FindPortByIdentity("usb:2e8a:000a:E6605838", ports)->comName, "COM66");
}

TEST(FixedMap, NumbersAndNamesAreInverse) {
  for (int n = 1; n <= 96; ++n) EXPECT_EQ(posix::FixedNumber(posix::FixedName(n)), n) << n;
  for (const char* name : {"ttyS32", "ttyUSB", "ttyUSB01", "ttyACMx", "ttyAMA0", "pts", ""}) {
    EXPECT_EQ(posix::FixedNumber(name), 0) << name;
  }
}

TEST(OpenProblems, RemediesAPersonCanFollow) {
  EXPECT_EQ(posix::NoPermissionProblem("dialout").text,
            "no permission: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again");
  EXPECT_NE(posix::NoPermissionProblem("uucp").text.find("the uucp group"), std::string::npos);
  EXPECT_NE(posix::NoPermissionProblem("root").text.find("the dialout group"), std::string::npos);
  EXPECT_EQ(posix::NoPermissionProblem("").kind, OpenProblemKind::kNoPermission);
  EXPECT_EQ(posix::InUseProblem("picocom, pid 42").text, "in use by another program (picocom, pid 42)");
  EXPECT_EQ(posix::InUseProblem("").text, "in use by another program");
}

// Lines of /proc/locks and the holder told for the file 00:05:1234: a pid
// above 0 is a process (named when it runs: none runs above pid_max), one
// not above 0 is a holder the kernel does not name (an open file
// description's lock shows -1), and our own locks are nobody's.
TEST(HeldLocks, TheHolderIsNamedOnlyWhenTheLineNamesAnotherProcess) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::string locks;
    const char* holder;  // nullptr: not held
    const char* text;    // the in-use note (posix::InUseProblem)
  };
  const Case cases[] = {
      {"a process", "1: FLOCK  ADVISORY  WRITE 99999999 00:05:1234 0 EOF\n", "pid 99999999",
       "in use by another program (pid 99999999)"},
      {"an open file description's lock", "1: OFDLCK ADVISORY  WRITE -1 00:05:1234 0 EOF\n", "",
       "in use by another program"},
      {"a holder outside our pid namespace", "1: FLOCK  ADVISORY  WRITE 0 00:05:1234 0 EOF\n", "",
       "in use by another program"},
      {"the named one of two", "1: OFDLCK ADVISORY  WRITE -1 00:05:1234 0 EOF\n"
                               "2: POSIX  ADVISORY  WRITE 99999998 00:05:1234 0 EOF\n",
       "pid 99999998", "in use by another program (pid 99999998)"},
      {"ours", "1: FLOCK  ADVISORY  WRITE " + self + " 00:05:1234 0 EOF\n", nullptr, ""},
      {"a blocked waiter", "1: -> FLOCK  ADVISORY  WRITE 99999999 00:05:1234 0 EOF\n", nullptr, ""},
      {"another file", "1: FLOCK  ADVISORY  WRITE 99999999 00:05:12345 0 EOF\n", nullptr, ""},
      {"a line cut short", "1: FLOCK  ADVISORY  WRITE\n", nullptr, ""},
      {"nothing", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.locks);
    const std::optional<std::string> holder = posix::LockHolder("00:05:1234", posix::ParseHeldLocks(in));
    if (c.holder == nullptr) {
      EXPECT_EQ(holder, std::nullopt) << c.what;
      continue;
    }
    ASSERT_TRUE(holder.has_value()) << c.what;
    EXPECT_EQ(*holder, c.holder) << c.what;
    EXPECT_EQ(posix::InUseProblem(*holder).text, c.text) << c.what;
  }
}

// Real pseudo-terminals: one that opens, one another process holds locked
// (named with its pid, in the list and after a refused open), and paths
// that lead nowhere.
class OpenFailureTest : public PortNamesTest {
 protected:
  void SetUp() override {
    PortNamesTest::SetUp();
    char name[128];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    pty_ = name;
  }
  void TearDown() override {
    if (holder_ > 0) {
      ::close(release_);
      int status = 0;
      ::waitpid(holder_, &status, 0);
    }
    ::close(slave_);
    ::close(master_);
    PortNamesTest::TearDown();
  }
  // A child process that opens the pty, locks it as the channel does, says
  // so and holds it until the test ends.
  void HoldLockedInAnotherProcess() {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    holder_ = ::fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);  // else its own copy keeps the release pipe open
      const int fd = ::open(pty_.c_str(), O_RDWR | O_NOCTTY);
      const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
      (void)!::write(ready[1], &ok, 1);
      char c;
      (void)!::read(release[0], &c, 1);  // returns at the test's end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);  // blocks until the child has the lock
    ::close(ready[0]);
    ASSERT_EQ(ok, '1');
  }
  int master_ = -1, slave_ = -1, release_ = -1;
  pid_t holder_ = -1;
  std::string pty_;
};

TEST_F(OpenFailureTest, APortThatOpensHasNoProblem) {
  EXPECT_EQ(ExplainOpenFailure(pty_).kind, OpenProblemKind::kNone);
}

TEST_F(OpenFailureTest, AnotherProgramsLockIsNamedWithItsPid) {
  HoldLockedInAnotherProcess();
  const OpenProblem problem = ExplainOpenFailure(pty_);
  EXPECT_EQ(problem.kind, OpenProblemKind::kInUse);
  EXPECT_NE(problem.text.find("pid " + std::to_string(holder_)), std::string::npos) << problem.text;

  fs::create_symlink(pty_, roots_.portsDir + "/COM3");
  const std::vector<PortInfo> ports = EnumeratePorts(roots_);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].problem.kind, OpenProblemKind::kInUse);
  EXPECT_NE(PortListLine(ports[0]).find("[in use by another program ("), std::string::npos)
      << PortListLine(ports[0]);
}

TEST_F(OpenFailureTest, OurOwnLockIsNotAnotherPrograms) {
  ASSERT_EQ(::flock(slave_, LOCK_EX | LOCK_NB), 0);
  fs::create_symlink(pty_, roots_.portsDir + "/COM3");
  EXPECT_EQ(DescribeComPort("COM3", roots_)->problem.kind, OpenProblemKind::kNone);
}

TEST_F(OpenFailureTest, PathsThatLeadNowhere) {
  fs::create_symlink(root_ + "/gone", roots_.portsDir + "/COM9");
  Write(root_ + "/plain", "");
  struct Case {
    std::string path;
    OpenProblemKind kind;
  };
  const Case cases[] = {
      {root_ + "/missing", OpenProblemKind::kMissing},
      {roots_.portsDir + "/COM9", OpenProblemKind::kMissing},  // dangling link
      {"", OpenProblemKind::kMissing},
      {root_ + "/plain", OpenProblemKind::kOther},  // not a serial port
  };
  for (const Case& c : cases) {
    const OpenProblem problem = ExplainOpenFailure(c.path);
    EXPECT_EQ(problem.kind, c.kind) << c.path;
    EXPECT_NE(problem.text, "") << c.path;
  }
}

}  // namespace
}  // namespace kova::serial
