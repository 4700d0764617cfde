// The configuration dialog: the ports listed in the order found, each with its
// port's line as its note, the current one selected by its whole text, OK's
// conversion of the field, Cancel, and OnConfiguration saving the chosen
// number at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/config_dialog.h"
#include "app/kova_app.h"
#include "app/main_dialog.h"
#include "app_fixture.h"
#include "resources.h"

namespace kova::app::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::headless::HeadlessWindow;

// Each test registers a script for a dialog template with OnModal and then calls DoModal, which
// runs the script against the live window, so checks after DoModal see the end state. The dialog
// draws on two separate sources: Platform().ports says which COM names exist, PortList() supplies
// the text beside them. The first group runs CConfig directly and reads its fields, and
// AtoiClamped is checked without a dialog. The last group reaches the same dialog through the main
// dialog's button and follows the number into the program's config and the file's bytes.
std::vector<std::string> Items(HeadlessWindow& w) {
  std::vector<std::string> items;
  for (int i = 0; i < w.ComboGetCount(res::IDC_COMBO); ++i) {
    items.push_back(w.ComboGetItem(res::IDC_COMBO, i));
  }
  return items;
}

// The dialog is a member, so a test can still read portCount, portNames and the notes after Run
// has closed the window.
class ConfigDialog : public AppTest {
 protected:
  // Runs CConfig with `current` and `ports` present; `script` drives it.
  int Run(std::uint8_t current, std::set<std::string> ports,
          std::function<void(HeadlessWindow&)> script) {
    // Ports and script must be in place before DoModal, which fills the list and runs the script
    // before it returns.
    Platform().ports = std::move(ports);
    config.selectedPort = current;
    Ui().OnModal(res::IDD_CONFIG, std::move(script));
    return config.DoModal();
  }
  CConfig config;
};

TEST_F(ConfigDialog, ListsPortsInTheOrderFoundAndSelectsTheCurrentByWholeText) {
  struct Case {
    const char* name;
    std::uint8_t current;
    std::set<std::string> ports;
    std::vector<std::string> items;
    int selected;
    const char* field;
  };
  // A std::set holds "COM10" before "COM2", so getting COM2 first shows that the dialog goes by
  // number and not by the set's order. When no item equals the current name exactly, the selection
  // is -1 and the field is empty. COM255 is present in the last case but not listed, because the
  // names tried end at COM254.
  const Case cases[] = {
      {"current first", 1, {"COM1", "COM10", "COM11"}, {"COM1", "COM10", "COM11"}, 0, "COM1"},
      {"ascending by number, not sorted as text", 2, {"COM10", "COM2"}, {"COM2", "COM10"}, 0,
       "COM2"},
      {"current missing: nothing selected", 3, {"COM1", "COM30"}, {"COM1", "COM30"}, -1, ""},
      {"whole text: COM1 is not COM10", 1, {"COM10", "COM11"}, {"COM10", "COM11"}, -1, ""},
      {"no ports", 3, {}, {}, -1, ""},
      {"COM0 and COM254 are tried", 254, {"COM0", "COM254", "COM255"}, {"COM0", "COM254"}, 1,
       "COM254"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CConfig dlg;
    dlg.selectedPort = c.current;
    Platform().ports = c.ports;
    Ui().OnModal(res::IDD_CONFIG, [&](HeadlessWindow& w) {
      EXPECT_EQ(Items(w), c.items);
      EXPECT_EQ(w.GetCurSel(res::IDC_COMBO), c.selected);
      EXPECT_EQ(w.Text(res::IDC_COMBO), c.field);
    });
    // The script returns without ending the dialog, which then counts as cancelled and gives 2.
    EXPECT_EQ(dlg.DoModal(), 2);
    EXPECT_EQ(dlg.selectedPort, c.current);  // Cancel keeps the caller's number
    EXPECT_EQ(dlg.portCount, c.items.size());
  }
}

// Leaves `problem` at its default, so the port's line is the description alone unless a test sets
// one.
serial::PortInfo Listed(const std::string& com, const std::string& description) {
  serial::PortInfo p;
  p.comName = com;
  p.devicePath = "\\\\.\\" + com;
  p.description = description;
  return p;
}

// Only the port list has notes: each port's list line, from one listing for
// all the names, and none for a name the listing does not know. The names'
// column is made for the widest name tried.
TEST_F(ConfigDialog, EachPortsLineIsTheNoteBesideItsName) {
  PortList() = {Listed("COM1", "Communications Port (COM1)"), Listed("COM7", "USB Serial Port (COM7)")};
  PortList()[1].problem = {serial::OpenProblemKind::kInUse, "in use by another program"};
  int listings = 0;
  // Replaces the fixture's source with one that counts its calls. It refers to a local of this
  // test, which is fine because the fixture's destructor takes the source out again.
  serial::SetPortListSourceForTests([&] {
    ++listings;
    return PortList();
  });
  Run(7, {"COM1", "COM3", "COM7"}, [&](HeadlessWindow& w) {
    EXPECT_EQ(listings, 0) << "nothing listed until the notes are shown";
    // Notes run parallel to the items: COM3 exists but is not in the listing, so it keeps its
    // place with an empty note. A problem is appended to the description in brackets after two
    // spaces.
    EXPECT_EQ(w.Notes(res::IDC_COMBO),
              (std::vector<std::string>{"Communications Port (COM1)", "",
                                        "USB Serial Port (COM7)  [in use by another program]"}));
    EXPECT_EQ(listings, 1);
    // Other ids give nullopt, meaning no notes at all, which differs from a list of empty notes.
    const int others[] = {res::IDOK, res::IDCANCEL, 4242};
    for (const int other : others) {
      EXPECT_EQ(w.Notes(other), std::nullopt) << other;
    }
  });
  ASSERT_NE(config.GetItemNotes(res::IDC_COMBO), nullptr);
  // The widest name comes from the names tried, not from those found: COM7 was the highest one
  // listed here.
  EXPECT_EQ(config.GetItemNotes(res::IDC_COMBO)->widestItem, "COM254");
}

TEST_F(ConfigDialog, AllTwoHundredFiftyFiveNames) {
  std::set<std::string> all;
  // Makes 301 names present, COM0 to COM300, to show that the dialog stops by itself after 255.
  // With no gaps, an item's index equals its port number, hence selection 7 for COM7.
  for (int n = 0; n <= 300; ++n) all.insert("COM" + std::to_string(n));
  Run(7, all, [&](HeadlessWindow& w) {
    EXPECT_EQ(w.ComboGetCount(res::IDC_COMBO), 255);
    EXPECT_EQ(w.ComboGetItem(res::IDC_COMBO, 254), "COM254");
    EXPECT_EQ(w.GetCurSel(res::IDC_COMBO), 7);
  });
  EXPECT_EQ(config.portCount, 255);
  EXPECT_EQ(config.portNames[254], "COM254");
  // The place after the last name exists and stays empty even when every name tried is present.
  EXPECT_EQ(config.portNames[255], "");
  // One query for each of COM0 to COM254, so no name is looked up twice.
  EXPECT_EQ(Platform().PortQueries(), 255);
}

TEST_F(ConfigDialog, OkConvertsTheFieldFromItsFourthCharacter) {
  struct Case {
    std::string typed;
    std::uint8_t port;
  };
  // The first three characters are skipped whatever they are, the rest is read as atoi does, and
  // the low byte is kept. "COM300" gives 300, which is 0x12C, so 0x2C or 44 is stored; "COM-1"
  // gives -1, whose low byte is 255.
  const Case cases[] = {
      {"COM5", 5},      {"COM 7", 7},    {"COM", 0},           {"COM300", 44},
      {"COM-1", 255},   {"xyz5", 5},     {"com5", 5},          {"", 0},
      {"CO", 0},        {"COM+12", 12},  {"COM\t\n 9x", 9},    {"COMabc", 0},
      {"COM99999999999", 255},   // clamped to INT_MAX: low byte 0xFF
      {"COM-99999999999", 0},    // clamped to INT_MIN: low byte 0x00
      {"COM00000000000000001", 0},  // 20 characters: the 19 fetched are all zeros
      {"COM0000000000000001", 1},   // 19 characters: all fetched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    CConfig dlg;
    // 77 is the result of no case, so a stored 0 must come from the conversion and not from an
    // untouched field.
    dlg.selectedPort = 77;
    Ui().OnModal(res::IDD_CONFIG, [&](HeadlessWindow& w) {
      EXPECT_TRUE(w.Type(res::IDC_COMBO, c.typed));
      EXPECT_TRUE(w.Click(res::IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(dlg.selectedPort, c.port);
  }
  // Text without a usable number is taken silently as 0; OK neither refuses it nor warns.
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(ConfigDialog, EnterAndAPickedItemGoThroughOnOk) {
  Run(0, {"COM4", "COM8"}, [&](HeadlessWindow& w) {
    EXPECT_TRUE(w.Select(res::IDC_COMBO, 1));
    EXPECT_TRUE(w.PressEnter());
  });
  EXPECT_EQ(config.selectedPort, 8);
  // No port present, nothing chosen: OK gives 0.
  CConfig empty;
  // COM3 is not among the ports, so the field starts empty. OK converts that empty text and
  // replaces the 3, whereas Cancel would have kept it.
  empty.selectedPort = 3;
  Ui().OnModal(res::IDD_CONFIG, [&](HeadlessWindow& w) { w.Click(res::IDOK); });
  EXPECT_EQ(empty.DoModal(), 1);
  EXPECT_EQ(empty.selectedPort, 0);
}

TEST(AtoiClamped, FollowsAtoiWithinRangeAndClampsBeyond) {
  struct Case {
    const char* text;
    int value;
  };
  // Leading blanks are skipped, then one sign directly before the digits is accepted, so "- 3"
  // gives 0. Overflow is judged by value and not by length: 30 characters of mostly zeros still
  // give 12.
  const Case cases[] = {
      {"0", 0},           {"42", 42},          {"  -17z", -17},   {"+3", 3},
      {"- 3", 0},         {"", 0},             {"x1", 0},         {"2147483647", INT_MAX},
      {"2147483648", INT_MAX}, {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN},
      {"000000000000000000000000000012", 12},
      {"99999999999999999999999999999", INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(AtoiClamped(c.text), c.value) << c.text;
}

// OnConfiguration from the main dialog's button.
class Configuration : public AppTest {
 protected:
  // The directory must be set before FindExeDirectory, which takes the config's path from it. The
  // file gets a second byte, 0x07, so that a save which truncated or rewrote the whole file would
  // show.
  void SetUp() override {
    Platform().directory = "D:\\Tools\\";
    Prog().config.FindExeDirectory();
    Platform().files[CfgPath()] = {0x05, 0x07};
    Platform().ports = {"COM5", "COM9"};
    Prog().config.portNumber = 5;
  }
  // Clicks Configuration in the main dialog; `config` drives CConfig.
  void Configure(std::function<void(HeadlessWindow&)> config) {
    // Both scripts are registered first, because the click inside the main dialog's script runs
    // CConfig to its end before Click returns.
    Ui().OnModal(res::IDD_CONFIG, std::move(config));
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
      EXPECT_TRUE(w.Click(res::IDC_CONFIGURATION));
      const auto& runs = Ui().ModalRuns();
      EXPECT_EQ(runs.back(), res::IDD_CONFIG);
    });
    CKOVAInterfaceDlg main{Prog()};
    main.DoModal();
  }
};

TEST_F(Configuration, OkStoresTheNumberAndSavesItInPlace) {
  int ticksSeen = 0;
  Configure([&](HeadlessWindow& w) {
    EXPECT_EQ(w.Text(res::IDC_COMBO), "COM5");  // the current port selected
    // The main dialog's timer keeps polling while this runs.
    const int before = Serial().Count("Status");
    // Ticking inside the nested dialog reaches the main dialog's timer, and each tick asks the
    // serial channel for its status once, so two ticks add two calls.
    Ui().TickTimers(2);
    ticksSeen = Serial().Count("Status") - before;
    EXPECT_TRUE(w.Select(res::IDC_COMBO, 1));
    EXPECT_TRUE(w.Click(res::IDOK));
  });
  EXPECT_EQ(ticksSeen, 2);
  EXPECT_EQ(Prog().config.portNumber, 9);
  // Only byte 0 changes, from 5 to 9; the 0x07 behind it stays.
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x09, 0x07}));
  EXPECT_EQ(Serial().Count("Open"), 1);  // the open port is not reopened
}

TEST_F(Configuration, CancelEscapeAndCloseChangeNothing) {
  // Each way types COM9 first, so a number stored by mistake would show as 9 instead of 5.
  const std::vector<std::function<void(HeadlessWindow&)>> ways = {
      [](HeadlessWindow& w) { w.Type(res::IDC_COMBO, "COM9"); w.Click(res::IDCANCEL); },
      [](HeadlessWindow& w) { w.Type(res::IDC_COMBO, "COM9"); w.PressEscape(); },
      [](HeadlessWindow& w) { w.Type(res::IDC_COMBO, "COM9"); w.SysCommand(ui::kScClose); },
  };
  for (const auto& way : ways) {
    Configure(way);
    EXPECT_EQ(Prog().config.portNumber, 5);
    EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x05, 0x07}));
  }
  // Saving the unchanged 5 would leave the same bytes, so the call log is checked too: the file
  // was never opened for writing.
  EXPECT_THAT(Platform().Calls(), ::testing::Not(::testing::Contains(
                                      "Open WriteExisting D:\\Tools\\KOVAInterface.CFG")));
}

TEST_F(Configuration, DeletedFileTakesTheNumberButWritesNothing) {
  Platform().files.clear();
  Configure([](HeadlessWindow& w) {
    w.Type(res::IDC_COMBO, "COM9");
    w.Click(res::IDOK);
  });
  // The number is set whether or not the save succeeds. Saving opens only an existing file, so
  // none is created, and the failure shows no message box.
  EXPECT_EQ(Prog().config.portNumber, 9);
  EXPECT_THAT(Platform().files, IsEmpty());
  EXPECT_THAT(Boxes(), IsEmpty());
  // Offered again during this run.
  Configure([](HeadlessWindow& w) { EXPECT_EQ(w.Text(res::IDC_COMBO), "COM9"); });
}

}  // namespace
}  // namespace kova::app::testing
