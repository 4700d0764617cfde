// End-to-end tests of the monitor window of KOVA_Interface.exe under wine,
// driven with window messages and input from another process (uia.h), against
// the module simulator on COM3 sending a frame every 250 ms with a tenth of
// them corrupt (e2e-run.sh, which also stops and restarts the simulator when
// asked through files in KOVA_E2E_WORK). Each test runs its own copy of the
// program in its own folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "uia.h"
#include "wine_test_support.h"

#include <commctrl.h>

namespace {

using kova::winetest::DosPath;
using kova::winetest::Env;
using kova::winetest::FileNameEdit;
using kova::winetest::ReadLines;

using namespace kova::uia;

constexpr DWORD kFrameMs = 10000;
constexpr unsigned kIdmMonitor = 0x0020;  // the main dialog's system-menu command
constexpr int kIdRawPane = 1002;
constexpr int kIdPort = 1020, kIdPassed = 1021, kIdFailed = 1022, kIdUnreadable = 1023,
              kIdLastGood = 1024, kIdSpan = 1025, kIdReconnect = 1026, kIdTrend = 1027,
              kIdFrames = 1028, kIdRecord = 1029, kIdStop = 1030, kIdRecording = 1031;

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The leading count of a field ("5", "2 (last ...)"), -1 when there is none.
long CountOf(const std::wstring& text) {
  std::wsmatch m;
  static const std::wregex rx(L"^(\\d+)");
  return std::regex_search(text, m, rx) ? std::stol(m[1].str()) : -1;
}

// What the program writes for a failed text frame: its own check digits and
// the one computed over the bytes before them (0xFF minus their sum).
std::string FailureOf(const std::string& hex) {
  std::vector<int> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  if (bytes.size() < 6) return {};
  int sum = 0;
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) sum += bytes[i];
  char computed[8];
  std::snprintf(computed, sizeof computed, "%02X", 0xFF - sum % 256);
  const std::string received{static_cast<char>(bytes[bytes.size() - 4]), static_cast<char>(bytes[bytes.size() - 3])};
  return "checksum " + received + ", computed " + computed + ")";
}

// The picture of a control's client area, every second pixel of every second
// row, from one copy of the screen.
std::vector<COLORREF> Picture(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  std::vector<POINT> points;
  for (int y = 0; y < r.bottom; y += 2) {
    for (int x = 0; x < r.right; x += 2) points.push_back({x, y});
  }
  return ClientPixels(control, points);
}

int Reddish(const std::vector<COLORREF>& pixels) {
  int n = 0;
  for (COLORREF c : pixels) {
    if (c != CLR_INVALID && GetRValue(c) > 150 && GetGValue(c) < 90 && GetBValue(c) < 90) ++n;
  }
  return n;
}

class Monitor : public kova::winetest::ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_NE(StartMain(3), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !Text(main_, kIdRawPane).empty(); }, kFrameMs))
        << "no frames in the main dialog";
  }

  HWND FindMonitor() const { return FindDialog(L"Monitor", process_.dwProcessId); }

  // The simulator ends (its line hangs up) or a new one starts, through
  // e2e-run.sh.
  bool AskSimulator(const char* request, const char* answer) const {
    const std::wstring done = work_ + L"\\" + std::wstring(answer, answer + std::strlen(answer));
    DeleteFileW(done.c_str());
    std::FILE* f = _wfopen((work_ + L"\\" + std::wstring(request, request + std::strlen(request))).c_str(), L"wb");
    if (f == nullptr) return false;
    std::fclose(f);
    return WaitFor([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
  }

  // The received and computed check values of the corrupt frames sent so far.
  std::vector<std::string> CorruptFailures() const {
    static const std::regex rx("\"kind\":\"corrupt\",\"hex\":\"([0-9a-f]*)\"");
    std::vector<std::string> failures;
    for (const std::string& line : ReadLines(DosPath(Env("KOVA_SIM_LOG")))) {
      std::smatch m;
      if (std::regex_search(line, m, rx)) failures.push_back(FailureOf(m[1]));
    }
    return failures;
  }

  ::testing::AssertionResult WaitField(HWND monitor, int id, const std::wregex& pattern, DWORD ms = kFrameMs) const {
    std::wstring last;
    if (WaitFor([&] { return std::regex_match(last = Text(monitor, id), pattern); }, ms)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "control " << id << " shows \"" << Narrow(last) << "\"";
  }

  // Ctrl+M typed into the main dialog, as a person types it.
  void TypeCtrlM() const {
    SetForegroundWindow(main_);
    WaitFor([&] { return GetForegroundWindow() == main_; }, 3000);
    INPUT keys[4] = {};
    const WORD vks[4] = {VK_CONTROL, 'M', 'M', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
      keys[i].type = INPUT_KEYBOARD;
      keys[i].ki.wVk = vks[i];
      keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, keys, sizeof(INPUT));
  }
};

// Ctrl+M opens the monitor beside the main dialog, which goes on showing
// frames. Frames move the counters and the plot; a corrupt frame counts as
// failed with its received and computed check; recording through the
// save-file dialog writes a row per frame until Stop; a hang-up shows the
// port lost, and after 5 s the last good frame's age in red.
TEST_F(Monitor, FramesCountersPlotFailuresRecordingAndAHangUp) {
  TypeCtrlM();
  HWND mon = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (mon = FindMonitor()) != nullptr && IsWindowVisible(mon); }, 10000))
      << "Ctrl+M opened no window titled \"Monitor\"";
  EXPECT_EQ(GetWindow(mon, GW_OWNER), main_);
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_EQ(WindowText(GetDlgItem(mon, kIdTrend)), L"Trend");
  EXPECT_EQ(WindowText(GetDlgItem(mon, kIdFrames)), L"Frames");
  EXPECT_EQ(WindowText(GetDlgItem(mon, kIdReconnect)), L"Reconnect automatically");
  EXPECT_EQ(ComboItem(mon, kIdSpan, 1), L"10 min");
  EXPECT_EQ(ComboSelection(mon, kIdSpan), 1) << "10 min by default";
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 open")));

  // Counters and the plot move.
  long first = -1;
  ASSERT_TRUE(WaitFor([&] { return (first = CountOf(Text(mon, kIdPassed))) > 0; }, kFrameMs));
  const std::vector<COLORREF> before = Picture(GetDlgItem(mon, kIdTrend));
  EXPECT_TRUE(WaitFor([&] { return CountOf(Text(mon, kIdPassed)) >= first + 8; }, kFrameMs));
  EXPECT_TRUE(WaitFor([&] { return Picture(GetDlgItem(mon, kIdTrend)) != before; }, kFrameMs))
      << "the plot's pixels did not change";
  EXPECT_TRUE(WaitField(mon, kIdLastGood, std::wregex(L"\\d+\\.\\d s ago")));
  EXPECT_EQ(Text(mon, kIdUnreadable), L"0");
  const std::wstring raw = Text(main_, kIdRawPane);
  EXPECT_TRUE(WaitFor([&] { return Text(main_, kIdRawPane) != raw; }, kFrameMs)) << "the main dialog goes on";
  EXPECT_GT(SendMessageW(GetDlgItem(mon, kIdFrames), LVM_GETITEMCOUNT, 0, 0), 5) << "frames listed";

  // At its default size the list shows ten rows or more; no column but the
  // raw bytes is narrower than a text it shows, and the raw bytes begin in
  // view.
  HWND list = GetDlgItem(mon, kIdFrames);
  EXPECT_GE(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), 10);
  int leftOfRaw = 0;
  for (int column = 0; column < 5; ++column) {
    const auto width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      wchar_t cell[512] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = cell;
      item.cchTextMax = 512;
      SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      const auto text = static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(cell)));
      EXPECT_GE(width, text + 6) << "column " << column << " cuts \"" << Narrow(cell) << "\"";
    }
    leftOfRaw += width;
  }
  RECT listClient{};
  GetClientRect(list, &listClient);
  EXPECT_LT(leftOfRaw, listClient.right - 40) << "the raw bytes start in view";

  // A corrupt frame: failed, with both check values.
  std::wstring failed;
  const bool failureShown = WaitFor(
      [&] {
        failed = Text(mon, kIdFailed);
        if (CountOf(failed) < 1) return false;
        for (const std::string& f : CorruptFailures()) {
          const std::wstring want(f.begin(), f.end());
          if (failed.size() >= want.size() && failed.compare(failed.size() - want.size(), want.size(), want) == 0) {
            return true;
          }
        }
        return false;
      },
      20000);
  EXPECT_TRUE(failureShown) << "frames failed shows \"" << Narrow(failed) << "\"";
  EXPECT_TRUE(std::regex_match(failed, std::wregex(L"\\d+ \\(last \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: checksum [0-9A-F]{2}, "
                                                   L"computed [0-9A-F]{2}\\)")))
      << Narrow(failed);

  // Recording through the save-file dialog.
  const std::wstring csv = dir_ + L"\\run.csv";
  ASSERT_TRUE(Click(mon, kIdRecord));
  HWND save = WaitDialog(L"Record frames", 15000, process_.dwProcessId);
  ASSERT_NE(save, nullptr) << "no save-file dialog";
  HWND nameField = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (nameField = FileNameEdit(save)) != nullptr; }, 10000));
  EXPECT_EQ(WindowText(nameField), L"kova-frames.csv") << "the suggested name";
  SendMessageW(nameField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(csv.c_str()));
  PostMessageW(save, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(save, 10000));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(GetDlgItem(mon, kIdRecord)); }, 5000)) << "Record... off while recording";
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(mon, kIdStop)) != FALSE; }, 5000));
  long rows = -1;
  EXPECT_TRUE(WaitFor(
      [&] {
        std::wsmatch m;
        const std::wstring text = Text(mon, kIdRecording);
        static const std::wregex rx(L"Recording to run\\.csv: (\\d+) rows?");
        if (!std::regex_match(text, m, rx)) return false;
        rows = std::stol(m[1].str());
        return rows >= 10;
      },
      kFrameMs))
      << "recording shows \"" << Narrow(Text(mon, kIdRecording)) << "\"";
  ASSERT_TRUE(Click(mon, kIdStop));
  ASSERT_TRUE(WaitField(mon, kIdRecording, std::wregex(L"Recorded [0-9,]+ frames? to run\\.csv")))
      << "the recording did not stop";
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(mon, kIdRecord)) != FALSE; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(mon, kIdStop)) == FALSE; }, 5000));
  const std::size_t lines = ReadLines(csv).size();
  EXPECT_GE(lines, 11u) << "a header and a row per frame";
  Sleep(800);  // an absence: nothing written after Stop
  EXPECT_EQ(ReadLines(csv).size(), lines);

  // A hang-up.
  ASSERT_TRUE(AskSimulator("sim-stop", "sim-stopped"));
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 lost")));
  EXPECT_TRUE(WaitField(mon, kIdLastGood, std::wregex(L"no frames for \\d+ s"), 15000));
  Sleep(300);  // painted
  EXPECT_GT(Reddish(Picture(GetDlgItem(mon, kIdLastGood))), 5) << "the age line in red";
  EXPECT_EQ(Reddish(Picture(GetDlgItem(mon, kIdPort))), 0);

  // Escape closes the window; the main dialog stays.
  ASSERT_TRUE(PressKey(mon, kIdPort, VK_ESCAPE));
  EXPECT_TRUE(WaitGone(mon, 5000));
  EXPECT_TRUE(IsWindow(main_));
}

// From the system menu's command; with "Reconnect automatically" on (saved
// at once beside the program), a hang-up shows "reconnecting" and a new
// simulator on the port brings frames back to the monitor and the main
// dialog. Closed with its close box, it opens again where it was.
TEST_F(Monitor, ReconnectBringsARestartedSimulatorBack) {
  ASSERT_TRUE(PostSysCommand(main_, kIdmMonitor));
  HWND mon = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (mon = FindMonitor()) != nullptr && IsWindowVisible(mon); }, 10000));
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 open")));
  ASSERT_TRUE(Click(mon, kIdReconnect));
  ASSERT_TRUE(WaitFor([&] { return SendMessageW(GetDlgItem(mon, kIdReconnect), BM_GETCHECK, 0, 0) == BST_CHECKED; },
                      5000));
  const std::wstring ini = dir_ + L"\\KOVAInterface.ini";
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const std::string& line : ReadLines(ini)) {
          if (line.rfind("reconnect=on", 0) == 0) return true;
        }
        return false;
      },
      5000))
      << "reconnect=on in KOVAInterface.ini";

  ASSERT_TRUE(AskSimulator("sim-stop", "sim-stopped"));
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 (lost|reconnecting)")));
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 reconnecting")));
  const long before = CountOf(Text(mon, kIdPassed));
  ASSERT_TRUE(AskSimulator("sim-start", "sim-started"));
  EXPECT_TRUE(WaitField(mon, kIdPort, std::wregex(L"COM3 open"), 15000));
  EXPECT_TRUE(WaitFor([&] { return CountOf(Text(mon, kIdPassed)) >= before + 3; }, kFrameMs));
  const std::wstring raw = Text(main_, kIdRawPane);
  EXPECT_TRUE(WaitFor([&] { return Text(main_, kIdRawPane) != raw; }, kFrameMs)) << "frames in the main dialog again";

  // Reopened where it was.
  // Smaller than it opened, so that it stays on the screen as it is.
  RECT r = WindowRect(mon);
  SetWindowPos(mon, nullptr, r.left + 40, r.top + 30, r.right - r.left - 60, r.bottom - r.top - 40,
               SWP_NOZORDER | SWP_NOACTIVATE);
  WaitFor([&] { return WindowRect(mon).left == r.left + 40; }, 3000);
  r = WindowRect(mon);
  ASSERT_TRUE(PostClose(mon));
  ASSERT_TRUE(WaitGone(mon, 5000));
  ASSERT_TRUE(PostSysCommand(main_, kIdmMonitor));
  ASSERT_TRUE(WaitFor([&] { return (mon = FindMonitor()) != nullptr && IsWindowVisible(mon); }, 10000));
  const RECT again = WindowRect(mon);
  EXPECT_EQ(again.left, r.left);
  EXPECT_EQ(again.top, r.top);
  EXPECT_EQ(again.right, r.right);
  EXPECT_EQ(again.bottom, r.bottom);
  EXPECT_TRUE(SendMessageW(GetDlgItem(mon, kIdReconnect), BM_GETCHECK, 0, 0) == BST_CHECKED) << "still on";
}

}  // namespace
