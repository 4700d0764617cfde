// The converter's identity beside the port number: saved when a port is
// confirmed in the configuration dialog (in the settings file, never in
// KOVAInterface.CFG), the start-up hint when the configured port is missing
// but the converter is present under another name (nothing opened or saved
// for the person), and the configuration dialog's line for a port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/kova_app.h"
#include "app/main_dialog.h"
#include "app/port_identity.h"
#include "app/settings.h"
#include "app_fixture.h"
#include "resources.h"
#include "serial/port.h"
#include "serial/port_channel.h"

namespace kova::app::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ui::headless::HeadlessWindow;

constexpr char kFtdi[] = "usb:0403:6001:A1B2C3";
constexpr char kHint[] = "COM5 missing; the converter is now COM7 \xA1\xAA choose it in Configuration";
constexpr char kOpenedHint[] =
    "COM5 missing; converter opened as COM7 \xA1\xAA choose it in Configuration";

// Character cells of a code page 949 text: a double-byte character takes two.
std::size_t Cells(const std::string& text) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) ++i, ++cells;
    ++cells;
  }
  return cells;
}

serial::PortInfo Port(const std::string& com, const std::string& identity, const std::string& description = "") {
  serial::PortInfo p;
  p.comName = com;
  p.devicePath = "\\\\.\\" + com;
  p.description = description;
  p.identity = identity;
  p.usb = !identity.empty();
  return p;
}

class PortIdentity : public AppTest {
 protected:
  void SetUp() override {
    Platform().directory = "D:\\Tools\\";
    Platform().files[CfgPath()] = {0x05, 0x07};
  }
  std::string SettingsPath() { return Platform().directory + SettingsFileName(); }
  void PutSettings(const std::string& text) {
    Platform().files[SettingsPath()] = Bytes(text.begin(), text.end());
  }
  std::string Settings() {
    if (Platform().files.count(SettingsPath()) == 0) return "<none>";
    const Bytes& b = Platform().files[SettingsPath()];
    return std::string(b.begin(), b.end());
  }
  // Starts the tool; the message pane's text once the main dialog runs.
  std::string Start() {
    std::string pane = "<not run>";
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) { pane = w.Text(res::IDC_MSG); });
    RunKovaInterface(Prog());
    return pane;
  }
};

TEST_F(PortIdentity, StartSaysWhereTheConverterWentAndTouchesNothing) {
  PutSettings(std::string("port_identity=") + kFtdi + "\n");
  Platform().ports = {"COM1", "COM7"};
  PortList() = {Port("COM1", ""), Port("COM7", kFtdi, "USB Serial Port (COM7)")};
  Serial().Fail("Open");  // COM5 is not there

  EXPECT_EQ(Start(), kHint);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kPortOpenFail});
  EXPECT_EQ(Prog().config.portNumber, 5);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x05, 0x07}));
  EXPECT_EQ(Settings(), std::string("port_identity=") + kFtdi + "\n");
  EXPECT_THAT(Serial().Calls(), Not(Contains("Open \\\\.\\COM7")));
  EXPECT_EQ(Serial().Count("Open"), 1);
}

// With reconnect on, the monitor opens the same converter under its new name
// at its first tick: the pane then says so (the file still says COM5).
TEST_F(PortIdentity, WithReconnectOnThePaneSaysTheConverterWasOpenedUnderItsNewName) {
  PutSettings(std::string("reconnect=on\nport_identity=") + kFtdi + "\n");
  Platform().ports = {"COM7"};
  PortList() = {Port("COM7", kFtdi)};
  Serial().Fail("Open");  // COM5 is not there
  std::string atStart = "<not run>", afterTick = "<not run>";
  Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
    atStart = w.Text(res::IDC_MSG);
    Ui().TickTimers();
    afterTick = w.Text(res::IDC_MSG);
  });
  RunKovaInterface(Prog());
  EXPECT_EQ(atStart, kHint);
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM7"));
  EXPECT_EQ(afterTick, kOpenedHint);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x05, 0x07}));
}

// Each hint fits the pane's one line, with the longest names a port has.
TEST_F(PortIdentity, TheHintsFitTheMessagePane) {
  const res::DialogSpec* main = res::FindDialog(res::IDD_KOVA_INTERFACE_DIALOG);
  ASSERT_NE(main, nullptr);
  for (const res::ControlSpec& c : main->controls) {
    if (c.id == res::IDC_MSG) {
      EXPECT_EQ(static_cast<std::size_t>(c.cx / 4 - 1), kHintCells);
    }
  }
  EXPECT_LE(Cells(OpenedElsewhereHint(255, "COM255")), kHintCells);
  PutSettings(std::string("port_identity=") + kFtdi + "\n");
  Platform().ports = {"COM254"};
  PortList() = {Port("COM254", kFtdi)};
  const std::string hint = MissingPortHint(Prog().settings, 255);
  EXPECT_EQ(hint.substr(0, 13), "COM255 missin");
  EXPECT_LE(Cells(hint), kHintCells);
}

TEST_F(PortIdentity, NoHintUnlessTheConfiguredPortIsMissingAndTheConverterIsElsewhere) {
  struct Case {
    const char* name;
    std::string settings;
    std::set<std::string> ports;
    std::vector<serial::PortInfo> list;
  };
  const std::string saved = std::string("port_identity=") + kFtdi + "\n";
  const Case cases[] = {
      {"no identity saved", "", {"COM7"}, {Port("COM7", kFtdi)}},
      {"the converter is absent", saved, {"COM7"}, {Port("COM7", "usb:1a86:7523@1-1.3")}},
      {"COM5 exists but did not open (held elsewhere)", saved, {"COM5", "COM7"},
       {Port("COM5", ""), Port("COM7", kFtdi)}},
      {"the converter reached only by a device path", saved, {}, {Port("", kFtdi)}},
      {"no settings file", "<none>", {"COM7"}, {Port("COM7", kFtdi)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewProgram();
    Platform().files.erase(SettingsPath());
    if (c.settings != "<none>") PutSettings(c.settings);
    Platform().ports = c.ports;
    PortList() = c.list;
    Serial().Fail("Open");
    EXPECT_EQ(Start(), "");
    EXPECT_EQ(Boxes().back(), kPortOpenFail);
  }
}

TEST_F(PortIdentity, AnOpenedPortNeedsNoHint) {
  PutSettings(std::string("port_identity=") + kFtdi + "\n");
  PortList() = {Port("COM7", kFtdi)};
  EXPECT_EQ(Start(), "");
  EXPECT_EQ(MissingPortHint(Prog().settings, 5), kHint) << "the check itself, had the port been missing";
}

// The Configuration button: the identity of the confirmed port.
class ConfirmedPort : public PortIdentity {
 protected:
  void SetUp() override {
    PortIdentity::SetUp();
    Prog().config.FindExeDirectory();
    Prog().config.portNumber = 5;
    Platform().ports = {"COM1", "COM5", "COM9"};
    PortList() = {Port("COM1", ""), Port("COM5", "usb:1a86:7523@1-1.3"), Port("COM9", kFtdi)};
  }
  void Choose(const std::string& typed) {
    Ui().OnModal(res::IDD_CONFIG, [&](HeadlessWindow& w) {
      w.Type(res::IDC_COMBO, typed);
      w.Click(res::IDOK);
    });
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG,
                 [](HeadlessWindow& w) { EXPECT_TRUE(w.Click(res::IDC_CONFIGURATION)); });
    CKOVAInterfaceDlg main{Prog()};
    main.DoModal();
  }
};

TEST_F(ConfirmedPort, IsSavedBesideTheConfigurationFile) {
  PutSettings("# mine\nreconnect=on\n");
  Choose("COM9");
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x09, 0x07})) << "the file's one byte only";
  EXPECT_EQ(Settings(), std::string("# mine\nreconnect=on\nport_identity=") + kFtdi + "\n");

  Choose("COM5");
  EXPECT_EQ(Settings(), "# mine\nreconnect=on\nport_identity=usb:1a86:7523@1-1.3\n");

  // A port without an identity (native, or typed and absent) forgets the old one.
  Choose("COM1");
  EXPECT_EQ(Settings(), "# mine\nreconnect=on\n");
  Choose("COM200");
  EXPECT_EQ(Settings(), "# mine\nreconnect=on\n");
}

TEST_F(ConfirmedPort, TheSameIdentityIsNotWrittenAgainAndCancelWritesNothing) {
  Choose("COM9");
  const auto writes = [&] {
    int n = 0;
    for (const std::string& call : Platform().Calls()) {
      if (call == "Open CreateTruncate " + SettingsPath()) ++n;
    }
    return n;
  };
  EXPECT_EQ(writes(), 1);
  Choose("COM9");
  EXPECT_EQ(writes(), 1);
  Ui().OnModal(res::IDD_CONFIG, [](HeadlessWindow& w) {
    w.Type(res::IDC_COMBO, "COM5");
    w.Click(res::IDCANCEL);
  });
  Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [](HeadlessWindow& w) { w.Click(res::IDC_CONFIGURATION); });
  CKOVAInterfaceDlg main{Prog()};
  main.DoModal();
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(Settings(), std::string("port_identity=") + kFtdi + "\n");
}

TEST_F(ConfirmedPort, ASettingsFileThatCannotBeWrittenChangesNothingElse) {
  Platform().FailAllOpens(SettingsPath());
  Choose("COM9");
  EXPECT_EQ(Prog().config.portNumber, 9);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x09, 0x07}));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), kFtdi) << "kept for this run";
}

TEST_F(PortIdentity, ConfigurationLinesDescribeThePortsFromOneListing) {
  PortList() = {Port("COM77", kFtdi, "USB Serial Port (COM77)"), Port("COM71", "")};
  PortList()[0].problem = {serial::OpenProblemKind::kInUse, "in use by another program"};
  int listings = 0;
  serial::SetPortListSourceForTests([&] {
    ++listings;
    return PortList();
  });
  EXPECT_EQ(ConfigPortLines({"COM71", "COM77", "COM78", "com77"}),
            (std::vector<std::string>{"", "USB Serial Port (COM77)  [in use by another program]", "",
                                      "USB Serial Port (COM77)  [in use by another program]"}));
  EXPECT_EQ(listings, 1) << "one listing for the whole list, however many ports";
  EXPECT_EQ(ConfigPortLines({}), std::vector<std::string>{});
  EXPECT_EQ(ConfigPortLines({""}), std::vector<std::string>{""});
}

// Describing ports opens none of them, whatever slot 0 holds: an open sets
// DTR and RTS, which resets many boards. A reason the listing tells (Linux,
// from /proc) is shown; none is guessed.
TEST_F(PortIdentity, ConfigurationLinesOpenNoPort) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<std::string> lines;
  };
  const std::string com5 = "Communications Port (COM5)", com7 = "USB Serial Port (COM7)";
  const Case cases[] = {
      {"nothing open", [] {}, {com5, com7}},
      {"slot 0 holds COM5, the configured port",
       [] { ASSERT_EQ(serial::PortOpen(0, 5, nullptr), serial::kOpenOk); }, {com5, com7}},
      {"the monitor's reconnect opened the converter as COM7",
       [] { ASSERT_EQ(serial::PortOpenPath(0, "\\\\.\\COM7", nullptr), serial::kOpenOk); }, {com5, com7}},
      {"the listing tells that another program holds COM7",
       [this] { PortList()[1].problem = {serial::OpenProblemKind::kInUse, "in use by another program (pid 42)"}; },
       {com5, com7 + "  [in use by another program (pid 42)]"}},
  };
  Prog().config.portNumber = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortList() = {Port("COM5", "", com5), Port("COM7", kFtdi, com7)};
    serial::ResetPortTableForTests();
    c.before();
    const int opens = Serial().Count("Open");
    EXPECT_EQ(ConfigPortLines({"COM5", "COM7", "COM9"}), (std::vector<std::string>{c.lines[0], c.lines[1], ""}));
    EXPECT_EQ(Serial().Count("Open"), opens) << "a port was opened to describe it";
  }
}

// The system's own listing and description, as the dialog asks for them,
// open nothing either (Linux reads sysfs and /proc; Windows asks SetupAPI
// and the device list).
TEST_F(PortIdentity, TheSystemsListingOpensNoPort) {
  serial::SetPortListSourceForTests({});
  std::vector<std::string> names;
  for (int n = 0; n < 255; ++n) names.push_back("COM" + std::to_string(n));
  const int opens = Serial().Count("Open");
  const std::vector<serial::PortInfo> ports = serial::EnumeratePorts();
  for (const std::string& name : names) serial::DescribeComPort(name.c_str());
  EXPECT_EQ(ConfigPortLines(names).size(), names.size());
  EXPECT_EQ(Serial().Count("Open"), opens);
}

}  // namespace
}  // namespace kova::app::testing
