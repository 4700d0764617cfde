// COM port names on POSIX over a private ports folder, /dev and sysfs tree.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "serial/port_names.h"

namespace kova::serial {
namespace {

namespace fs = std::filesystem;

TEST(PortNumberOf, AcceptsComAndOneToThreeDigits) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {{"COM1", 1},   {"com12", 12}, {"CoM255", 255}, {"COM999", 999},
                        {"COM0", 0},   {"COM01", 0},  {"COM1000", 0},  {"COM", 0},
                        {"COM3x", 0},  {"LPT1", 0},   {"", 0},         {"CO", 0},
                        {" COM1", 0},  {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(PortNumberOf(c.name), c.number) << (c.name ? c.name : "null");
}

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
  EXPECT_EQ(PortDescription("COM33", roots_), fs::canonical(root_ + "/target").string());
  EXPECT_EQ(PortDescription("COM150", roots_), "");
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
  EXPECT_EQ(PortDescription("COM33", roots_), roots_.devDir + "/ttyUSB0  FT232R USB UART");
  EXPECT_EQ(PortDescription("COM65", roots_), roots_.devDir + "/ttyACM0  Sensor CDC");
  EXPECT_EQ(PortDescription("COM1", roots_), roots_.devDir + "/ttyS0");
  EXPECT_EQ(PortDescription("COM2", roots_), "");
  // Through a link to a fixed-map device, the adapter is still named.
  fs::create_symlink(roots_.devDir + "/ttyUSB0", roots_.portsDir + "/COM7");
  EXPECT_EQ(PortDescription("COM7", roots_), fs::canonical(roots_.devDir + "/ttyUSB0").string() + "  FT232R USB UART");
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

}  // namespace
}  // namespace kova::serial
