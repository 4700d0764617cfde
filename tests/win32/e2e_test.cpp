// End-to-end tests of KOVA_Interface.exe under wine: each test runs its own
// copy of the program in its own folder, with KOVAInterface.CFG beside it,
// against the module simulator on COM3 (started by e2e-run.sh, which also
// leaves COM9 without a device), and drives it with window messages (uia.h).
// Requests are checked at the simulator (its --log), replies and frames in
// the panes, the activity indicator on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "uia.h"
#include "wine_test_support.h"

namespace {

using kova::winetest::DosPath;
using kova::winetest::Env;
using kova::winetest::kStartMs;
using kova::winetest::ReadLines;

using namespace kova::uia;

constexpr DWORD kFrameMs = 10000;  // the simulator sends a frame every 250 ms
constexpr int kIdRawPane = 1002, kIdParsedPane = 1003, kIdTargetTemp = 1000,
              kIdTargetRh = 1001, kIdCombo = 1006, kIdMessagePane = 1007,
              kIdModeChange = 1008, kIdReadTarget = 1009, kIdWriteTarget = 1010,
              kIdConfiguration = 1011;

// The expected parsed-pane and message-pane texts, as the panes show them.
const std::wstring kNumber = L"-?\\d+\\.\\d";
const std::wregex kShortData(L"T=" + kNumber + L"\u2103, RH=" + kNumber + L"%RH");
const std::wregex kLongData(L"T=" + kNumber + L"\u2103, RH=" + kNumber + L"%RH, AH=" + kNumber +
                            L"\\dg/m\\^3, TAH=" + kNumber + L"\\dg/m\\^3, DEWP=" + kNumber +
                            L"\u2103");

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);

class KovaInterface : public kova::winetest::ProgramTest {
 protected:
  // The simulator's log counts from the test's start: the requests of
  // earlier tests' programs are not this one's.
  void SetUp() override {
    simLog_ = DosPath(Env("KOVA_SIM_LOG"));
    logStart_ = ReadLines(simLog_).size();
  }

  // Ends the program the way a person does and checks that it exits with 0.
  void ExpectExitsAfter(bool (*action)(HWND)) {
    ASSERT_TRUE(action(main_));
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  // The frames the simulator received since this test started, in hex.
  std::vector<std::string> Received() const {
    static const std::regex rx("\"dir\":\"rx\".*\"hex\":\"([0-9a-f]*)\"");
    std::vector<std::string> frames;
    const std::vector<std::string> lines = ReadLines(simLog_);
    for (std::size_t i = logStart_; i < lines.size(); ++i) {
      std::smatch m;
      if (std::regex_search(lines[i], m, rx)) frames.push_back(m[1]);
    }
    return frames;
  }

  ::testing::AssertionResult WaitReceived(const std::string& hex) const {
    std::vector<std::string> got;
    if (WaitFor(
            [&] {
              got = Received();
              return !got.empty() && got.back() == hex;
            },
            kFrameMs)) {
      return ::testing::AssertionSuccess();
    }
    std::ostringstream all;
    for (const auto& f : got) all << f << ' ';
    return ::testing::AssertionFailure() << "the simulator did not receive " << hex
                                         << " last; it received: " << all.str();
  }

  ::testing::AssertionResult WaitText(int id, const std::wregex& pattern,
                                      DWORD timeoutMs = kFrameMs) const {
    std::wstring last;
    if (WaitFor(
            [&] {
              last = Text(main_, id);
              return std::regex_match(last, pattern);
            },
            timeoutMs)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "control " << id << " shows \""
                                         << std::string(last.begin(), last.end()) << "\"";
  }

  // The arm of the activity indicator (0 right, 1 down, 2 left, 3 up) drawn
  // red now, -1 for none; -2 when more than one is red, which never happens.
  // The four arms are read from one copy of the screen: reads one by one
  // could see the red arm before and after a quarter turn.
  int RedArm() const {
    const std::vector<COLORREF> arms =
        ClientPixels(main_, {{26, 35}, {20, 41}, {14, 35}, {20, 29}});
    int red = -1;
    for (int arm = 0; arm < 4; ++arm) {
      if (arms[static_cast<std::size_t>(arm)] != kRed) continue;
      if (red != -1) return -2;
      red = arm;
    }
    return red;
  }

  // The indicator turns: its red arm shows in at least two directions.
  ::testing::AssertionResult IndicatorTurns() const {
    std::set<int> seen;
    bool twoRed = false;
    WaitFor(
        [&] {
          const int arm = RedArm();
          if (arm == -2) twoRed = true;
          if (arm >= 0) seen.insert(arm);
          return twoRed || seen.size() >= 2;
        },
        kFrameMs);
    if (twoRed) return ::testing::AssertionFailure() << "two arms red at once";
    if (seen.size() >= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "red arm seen in " << seen.size() << " directions";
  }

  std::wstring simLog_;
  std::size_t logStart_ = 0;
};

// One row per TargetMode: what its three requests put on the line, the
// letters of the replies, and the data frames the module then sends.
struct ModeCase {
  int mode;
  const char* modeChange;
  const char* readTarget;
  const char* writeTarget;  // typed 25.0 and 50.0
  wchar_t letters[3];       // mode change, read, write
  const wchar_t* rawStart;
  bool longData;
};

const ModeCase kModes[] = {
    {0, "24636d64613031360d0a", "24636d646234350d0a",
     "24636d64632032352e302035302e3037430d0a", {L'a', L'b', L'c'}, L"\\$ ", false},
    {1, "24636d64613131350d0a", "24636d646234350d0a",
     "24636d64632032352e302035302e3037430d0a", {L'a', L'b', L'c'}, L"\\$ ", true},
    {2, "23636d6466023452", "23636d64670574", "23636d64680000c841000048422fbe",
     {L'f', L'g', L'h'}, L"# ", true},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "TargetMode " << c.mode; }

class TargetModes : public KovaInterface, public ::testing::WithParamInterface<ModeCase> {};

// In each TargetMode: the mode change switches the module to that mode's
// frames, which show raw and parsed while the indicator turns; the three
// buttons send that framing's requests and the replies reach the message pane.
TEST_P(TargetModes, PanesIndicatorAndTheThreeRequests) {
  const ModeCase& c = GetParam();
  ASSERT_NE(StartMain(3), nullptr);
  ASSERT_TRUE(Select(main_, kIdCombo, c.mode));

  ASSERT_TRUE(Click(main_, kIdModeChange));
  EXPECT_TRUE(WaitReceived(c.modeChange));
  EXPECT_TRUE(WaitText(kIdMessagePane,
                       std::wregex(std::wstring(1, c.letters[0]) + L" : Mode change o\\.k")));
  EXPECT_TRUE(WaitText(kIdParsedPane, c.longData ? kLongData : kShortData));
  EXPECT_TRUE(WaitText(kIdRawPane, std::wregex(std::wstring(c.rawStart) + L"[^]*")));
  EXPECT_TRUE(IndicatorTurns());

  ASSERT_TRUE(Click(main_, kIdReadTarget));
  EXPECT_TRUE(WaitReceived(c.readTarget));
  EXPECT_TRUE(WaitText(kIdMessagePane, std::wregex(std::wstring(1, c.letters[1]) + L" : tt=" +
                                                   kNumber + L", trh=" + kNumber +
                                                   L", tah=" + kNumber + L"\\d")));

  ASSERT_TRUE(SetText(main_, kIdTargetTemp, L"25.0"));
  ASSERT_TRUE(SetText(main_, kIdTargetRh, L"50.0"));
  ASSERT_TRUE(Click(main_, kIdWriteTarget));
  EXPECT_TRUE(WaitReceived(c.writeTarget));
  EXPECT_TRUE(WaitText(kIdMessagePane, std::wregex(std::wstring(1, c.letters[2]) +
                                                   L" : tt=25\\.0, trh=50\\.0, tah=" + kNumber +
                                                   L"\\d")));
  ExpectExitsAfter(PostClose);
}

INSTANTIATE_TEST_SUITE_P(EachMode, TargetModes, ::testing::ValuesIn(kModes),
                         [](const auto& p) { return "Mode" + std::to_string(p.param.mode); });

// The configuration dialog lists the ports present with the current one
// selected; confirming COM5 writes 0x05 over the file's byte. Frames keep
// arriving while it is open.
TEST_F(KovaInterface, ConfigurationListsComPortsAndSavesTheChoice) {
  ASSERT_NE(StartMain(3), nullptr);
  ASSERT_TRUE(WaitText(kIdParsedPane, kShortData));
  ASSERT_TRUE(Click(main_, kIdConfiguration));
  HWND config = WaitDialog(L"Configuration", kStartMs, process_.dwProcessId);
  ASSERT_NE(config, nullptr);
  EXPECT_FALSE(IsWindowEnabled(main_)) << "the main dialog takes no input meanwhile";

  std::vector<std::wstring> items;
  for (int i = 0; i < ComboCount(config, kIdCombo); ++i) {
    items.push_back(ComboItem(config, kIdCombo, i));
  }
  ASSERT_GE(items.size(), 3u);
  const int com3 = ComboSelection(config, kIdCombo);
  ASSERT_GE(com3, 0);
  EXPECT_EQ(items[static_cast<std::size_t>(com3)], L"COM3");
  EXPECT_EQ(Text(config, kIdCombo), L"COM3");
  // Listed in increasing order of their numbers (COM9 before COM10).
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_LT(std::wcstol(items[i - 1].c_str() + 3, nullptr, 10),
              std::wcstol(items[i].c_str() + 3, nullptr, 10));
  }
  EXPECT_TRUE(IndicatorTurns()) << "ticks continue inside the configuration dialog";

  // The owner-drawn list: dropping it down describes the ports (each tried
  // but the tool's own, which stays open and keeps receiving); the items
  // keep their names.
  HWND combo = GetDlgItem(config, kIdCombo);
  EXPECT_NE(GetWindowLongW(combo, GWL_STYLE) & CBS_OWNERDRAWFIXED, 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_NE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(ComboItem(config, kIdCombo, com3), L"COM3");
  EXPECT_EQ(Text(config, kIdCombo), L"COM3");
  EXPECT_TRUE(IndicatorTurns()) << "the tool's own port was left alone";

  int com5 = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == L"COM5") com5 = static_cast<int>(i);
  }
  ASSERT_GE(com5, 0) << "COM5 is mapped in the test prefix";
  ASSERT_TRUE(Select(config, kIdCombo, com5));
  ASSERT_TRUE(Click(config, IDOK));
  ASSERT_TRUE(WaitGone(config, kStartMs));

  std::FILE* f = _wfopen(ConfigPath().c_str(), L"rb");
  ASSERT_NE(f, nullptr);
  unsigned char bytes[4] = {};
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(bytes[0], 0x05);
  // Wine's ports are not on USB: no identity is saved beside the file.
  if (std::FILE* ini = _wfopen((dir_ + L"\\KOVAInterface.ini").c_str(), L"rb")) {
    std::string settings(4096, '\0');
    settings.resize(std::fread(settings.data(), 1, settings.size(), ini));
    std::fclose(ini);
    EXPECT_EQ(settings.find("port_identity"), std::string::npos) << settings;
  }
  EXPECT_TRUE(IsWindowEnabled(main_));
  ExpectExitsAfter(PostClose);
}

// With no device behind the port the message box comes before the dialog
// shows; afterwards the dialog runs, and a request changes nothing.
TEST_F(KovaInterface, NoPortShowsOpenFailureAndTheDialogStillRuns) {
  Start(9);
  ASSERT_FALSE(HasFatalFailure());
  HWND box = WaitDialog(L"KOVA_Interface", kStartMs, process_.dwProcessId);
  ASSERT_NE(box, nullptr) << "no message box";
  const std::vector<std::wstring> texts = ChildTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Communication port open fail."), texts.end());
  main_ = FindDialog(L"KOVA Interface", process_.dwProcessId);
  ASSERT_NE(main_, nullptr);
  EXPECT_FALSE(IsWindowVisible(main_)) << "the box comes before the dialog shows";

  ASSERT_TRUE(Click(box, IDOK));
  ASSERT_TRUE(WaitGone(box, kStartMs));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(main_) != FALSE; }, kStartMs));
  ASSERT_TRUE(SetText(main_, kIdMessagePane, L"kept"));
  // A request clears the message pane when it is sent: here nothing is.
  ASSERT_TRUE(ClickAndWait(main_, kIdModeChange));
  EXPECT_EQ(Text(main_, kIdMessagePane), L"kept");
  ExpectExitsAfter(PostClose);
}

// The About box opens from the system menu, holds the version line, and the
// indicator keeps turning while it is open; Enter in the target temperature
// field then ends the tool.
TEST_F(KovaInterface, AboutBoxFromTheSystemMenuAndEnterEndsTheTool) {
  ASSERT_NE(StartMain(3), nullptr);
  ASSERT_TRUE(WaitText(kIdParsedPane, kShortData));
  ASSERT_TRUE(PostSysCommand(main_, 16));
  HWND about = WaitDialog(L"About KOVA_Interface", kStartMs, process_.dwProcessId);
  ASSERT_NE(about, nullptr);
  const std::vector<std::wstring> texts = ChildTexts(about);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"KOVA_Interface, Version 1.0"), texts.end());
  EXPECT_FALSE(IsWindowEnabled(main_));
  EXPECT_TRUE(IndicatorTurns()) << "ticks continue inside the About box";
  ASSERT_TRUE(Click(about, IDOK));
  ASSERT_TRUE(WaitGone(about, kStartMs));
  EXPECT_TRUE(IsWindowEnabled(main_));
  ExpectExitsAfter([](HWND main) { return PressKey(main, kIdTargetTemp, VK_RETURN); });
}

}  // namespace
