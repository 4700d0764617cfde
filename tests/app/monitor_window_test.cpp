// The monitor window and reconnection on the headless backend with the
// serial fake and a test clock: opening it from the main dialog (system menu,
// Ctrl+M) beside a main dialog that goes on working, counts kept from the
// program's start across closing, the age line turning red, the plot and the
// frames list following frames, recording through the save-file dialog, and
// slot 0 lost and reopened (by COM name, by identity under another name, at
// start from the saved setting) or only shown lost with reconnect off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/main_dialog.h"
#include "app/monitor_state.h"
#include "app/monitor_window.h"
#include "app/recording_window.h"
#include "app/settings.h"
#include "app_fixture.h"
#include "resources.h"
#include "serial/port_channel.h"
#include "serial/port_info.h"
#include "monitor/time_text.h"
#include "monitor/window_place.h"
#include "stream/record_writers.h"
#include "stream/stream_support.h"

namespace kova::app::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ui::headless::HeadlessWindow;

constexpr char kGood[] = "$ 25.3 45.606\r\n";  // checksum 06
constexpr char kBad[] = "$ 25.3 45.607\r\n";   // says 07, computes 06

class MonitorTest : public AppTest {
 protected:
  MonitorTest() {
    Prog().monitor.clock = [this] { return now_; };
    Prog().config.portNumber = 3;
  }

  // Runs the main dialog with `script` as its modal run.
  void Run(std::function<void(HeadlessWindow&)> script) {
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, std::move(script));
    CKOVAInterfaceDlg dlg{Prog()};
    EXPECT_EQ(dlg.DoModal(), 2);
  }
  // The monitor window, opened with Ctrl+M in the main dialog `main`.
  HeadlessWindow& Open(HeadlessWindow& main) {
    EXPECT_TRUE(main.PressCtrl('M'));
    HeadlessWindow* w = MonitorWindow();
    EXPECT_NE(w, nullptr);
    return *w;
  }
  HeadlessWindow* MonitorWindow() {
    for (HeadlessWindow* w : Ui().ModelessWindows()) {
      if (w->TemplateId() == res::IDD_MONITOR) return w;
    }
    return nullptr;
  }
  // The window opened, then slot 0 lost with neither status queries nor
  // opens working: with reconnect on, the retries have begun.
  HeadlessWindow& OpenAndLose(HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Serial().FailAlways("Status");
    Serial().FailAlways("Open");
    Pass(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 reconnecting");
    return w;
  }
  void Heal() {
    Serial().Heal("Status");
    Serial().Heal("Open");
  }
  std::ptrdiff_t Opens() {
    return std::count_if(Serial().Calls().begin(), Serial().Calls().end(),
                         [](const std::string& c) { return c.starts_with("Open"); });
  }
  // Time passes in timer ticks of 100 ms: every timer runs once per tick.
  void Pass(std::chrono::milliseconds time) {
    for (auto t = std::chrono::milliseconds(0); t < time; t += std::chrono::milliseconds(100)) {
      now_ += std::chrono::milliseconds(100);
      Ui().TickTimers();
    }
  }
  // The bytes arrive and the line stays quiet, in ticks of 10 ms, until
  // they have been read and the silence after them has passed (which ends
  // an unreadable run at the end of the read).
  void Receive(const std::string& frame) {
    Serial().Arrive(frame);
    for (int i = 0; i < 8; ++i) {
      now_ += std::chrono::milliseconds(10);
      Ui().TickTimers();
    }
  }

  stream::MonoTime now_ = std::chrono::steady_clock::now();
};

TEST_F(MonitorTest, OpensFromTheSystemMenuAndCtrlMBesideAWorkingMainDialog) {
  Run([&](HeadlessWindow& main) {
    EXPECT_EQ(MonitorWindow(), nullptr);
    EXPECT_TRUE(main.SysCommand(res::IDM_MONITOR));
    HeadlessWindow* w = MonitorWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Modeless());
    EXPECT_EQ(w->Icon(), res::IDR_MAINFRAME);
    EXPECT_EQ(w->Text(res::IDC_MON_PORT), "COM3 open");
    EXPECT_EQ(w->ComboGetItem(res::IDC_MON_SPAN, w->GetCurSel(res::IDC_MON_SPAN)), "10 min");
    EXPECT_FALSE(w->GetCheck(res::IDC_MON_RECONNECT));
    EXPECT_EQ(w->Text(res::IDC_MON_RECORDING), "Not recording");

    // Frames keep reaching both windows; the main dialog's buttons work.
    Receive(kGood);
    EXPECT_EQ(main.Text(res::IDC_RAW), kGood);
    EXPECT_EQ(w->Text(res::IDC_MON_PASSED), "1");
    EXPECT_TRUE(main.Click(res::IDC_MODE_CHANGE));
    EXPECT_THAT(Serial().written, HasSubstr("$cmda"));

    // Opening again brings the same window to the front.
    const int fronts = w->FrontRequests();
    EXPECT_TRUE(main.PressCtrl('M'));
    EXPECT_EQ(Ui().ModelessWindows().size(), 1u);
    EXPECT_EQ(w->FrontRequests(), fronts + 1);

    // Enter does not close it (it has no OK button); Escape does, and it
    // opens again where it was.
    w->MoveWindow({300, 200, 1200, 900});
    EXPECT_TRUE(w->PressEnter());
    EXPECT_EQ(MonitorWindow(), w);
    EXPECT_TRUE(w->PressEscape());
    EXPECT_EQ(MonitorWindow(), nullptr);
    EXPECT_FALSE(main.Ended());
    HeadlessWindow& again = Open(main);
    EXPECT_EQ(again.GetWindowRect(), (ui::Rect{300, 200, 1200, 900}));
  });
  // The main dialog's end takes the monitor window with it.
  EXPECT_EQ(MonitorWindow(), nullptr);
}

TEST_F(MonitorTest, CountsRunFromTheStartAndClosingLosesNothing) {
  Run([&](HeadlessWindow& main) {
    Receive(kGood);
    Receive("\x01\x02\x03");  // three unreadable bytes
    HeadlessWindow* w = &Open(main);
    EXPECT_EQ(w->Text(res::IDC_MON_PASSED), "1");
    EXPECT_EQ(w->Text(res::IDC_MON_UNREADABLE), "3");
    EXPECT_EQ(w->Text(res::IDC_MON_FAILED), "0");
    EXPECT_EQ(w->ListCount(res::IDC_MON_FRAMES), 2);

    EXPECT_TRUE(w->PressEscape());
    Receive(kBad);
    Receive(kGood);
    w = &Open(main);
    EXPECT_EQ(w->Text(res::IDC_MON_PASSED), "2");
    // "1 (last HH:MM:SS.mmm: checksum 07, computed 06)"
    const std::string failed = w->Text(res::IDC_MON_FAILED);
    EXPECT_THAT(failed, ::testing::StartsWith("1 (last "));
    EXPECT_THAT(failed, ::testing::EndsWith(": checksum 07, computed 06)"));
    EXPECT_EQ(failed.size(), std::string("1 (last 10:32:05.123: checksum 07, computed 06)").size());
    const ui::headless::ControlState* list = w->Control(res::IDC_MON_FRAMES);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows.size(), 4u);
    EXPECT_EQ(list->columns.size(), 6u);
    EXPECT_EQ(list->rows[1][monitor::kColKind], "unreadable");
    EXPECT_THAT(list->rows[2][monitor::kColCheck], HasSubstr("07"));
    EXPECT_THAT(list->rows[2][monitor::kColCheck], HasSubstr("06"));
    EXPECT_EQ(w->Text(res::IDC_MON_VALUES).substr(0, 7), "T 25.3 ");
  });
}

// The window's times of day take local time's offset at each time, as the
// records' own times do: daylight saving that begins or ends within a run
// moves them with it.
TEST_F(MonitorTest, TimesOfDayFollowDaylightSavingWithinARun) {
  stream::test::SetTimeZone("EST5EDT");
  const monitor::LocalClock& clock = Prog().monitor.timeBase.clock;
  const std::int64_t january = 1768478400000LL;  // 2026-01-15T12:00Z
  const std::int64_t july = 1782907200000LL;     // 2026-07-01T12:00Z
  EXPECT_EQ(monitor::TimeOfDay(january, clock, monitor::TimeFormat::Seconds), "07:00:00");
  EXPECT_EQ(monitor::TimeOfDay(july, clock, monitor::TimeFormat::Seconds), "08:00:00");
  stream::test::SetTimeZone("UTC0");
}

TEST_F(MonitorTest, TheAgeLineTurnsRedAfterFiveQuietSecondsAndBackWithAFrame) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    EXPECT_EQ(w.Text(res::IDC_MON_LAST_GOOD), "none yet");
    Receive(kGood);
    Pass(std::chrono::milliseconds(400));
    EXPECT_EQ(w.Text(res::IDC_MON_LAST_GOOD), "0.4 s ago");
    EXPECT_EQ(w.Control(res::IDC_MON_LAST_GOOD)->colour, kNormalColour);
    Pass(std::chrono::milliseconds(4600));
    EXPECT_EQ(w.Text(res::IDC_MON_LAST_GOOD), "no frames for 5 s");
    EXPECT_EQ(w.Control(res::IDC_MON_LAST_GOOD)->colour, kAlarmColour);
    Pass(std::chrono::seconds(2));
    EXPECT_EQ(w.Text(res::IDC_MON_LAST_GOOD), "no frames for 7 s");
    Receive(kGood);
    Pass(std::chrono::milliseconds(300));
    EXPECT_EQ(w.Text(res::IDC_MON_LAST_GOOD), "0.3 s ago");
    EXPECT_EQ(w.Control(res::IDC_MON_LAST_GOOD)->colour, kNormalColour);
  });
}

TEST_F(MonitorTest, ThePlotIsRepaintedOnlyWhereNewFramesChangedIt) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    const ui::headless::ControlState* plot = w.Control(res::IDC_MON_TREND);
    ASSERT_NE(plot, nullptr);
    ASSERT_FALSE(plot->changed.empty());
    EXPECT_FALSE(plot->changed.front().has_value());  // the first drawing is whole
    for (int i = 0; i < 20; ++i) {
      Receive(i % 2 == 0 ? "$ 25.3 45.606\r\n" : "$ 26.1 47.207\r\n");
      Pass(std::chrono::milliseconds(500));
    }
    const auto series = std::count_if(plot->drawing.shapes.begin(), plot->drawing.shapes.end(),
                                      [](const ui::Shape& s) {
                                        const auto* line = std::get_if<ui::PolylineShape>(&s);
                                        return line != nullptr && line->points.size() >= 2;
                                      });
    EXPECT_GE(series, 2);  // T and RH drawn
    // A later frame repaints a part of the canvas, not all of it.
    const std::size_t drawings = plot->changed.size();
    Receive("$ 25.3 45.606\r\n");
    Pass(std::chrono::milliseconds(100));
    ASSERT_GT(plot->changed.size(), drawings);
    ASSERT_TRUE(plot->changed.back().has_value());
    const ui::Rect canvas = w.GetControlRect(res::IDC_MON_TREND);
    EXPECT_LT(plot->changed.back()->Width(), canvas.Width());

    // Another span draws the whole plot again.
    EXPECT_TRUE(w.Select(res::IDC_MON_SPAN, 0));
    EXPECT_FALSE(plot->changed.back().has_value());
  });
}

// The list holds the last 500 frames and follows new ones unless the person
// scrolled up.
TEST_F(MonitorTest, TheFramesListKeepsTheLast500AndFollowsUnlessScrolledUp) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    for (int i = 0; i < 510; ++i) Receive(i == 505 ? kBad : kGood);
    Pass(std::chrono::milliseconds(100));
    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 500);
    EXPECT_TRUE(w.ListAtEnd(res::IDC_MON_FRAMES));
    const ui::headless::ControlState* list = w.Control(res::IDC_MON_FRAMES);
    EXPECT_EQ(list->rows[495][monitor::kColCheck].substr(0, 3), "bad");  // frame 505 of 0..509
    w.ScrollListUp(res::IDC_MON_FRAMES);
    Receive(kGood);
    Pass(std::chrono::milliseconds(100));
    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 500);
    EXPECT_FALSE(w.ListAtEnd(res::IDC_MON_FRAMES));  // left where the person put it
    EXPECT_EQ(list->rows[494][monitor::kColCheck].substr(0, 3), "bad");
  });
}

// A larger window gets a larger plot (and list: they share the extra
// height), drawn whole at its new size.
TEST_F(MonitorTest, ResizingGrowsThePlotAndDrawsItWhole) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Receive(kGood);
    Pass(std::chrono::milliseconds(100));
    const ui::Rect before = w.GetControlRect(res::IDC_MON_TREND);
    const ui::Rect client = w.GetClientRect();
    ASSERT_TRUE(w.Resize(client.Width() + 200, client.Height() + 100));
    const ui::Rect after = w.GetControlRect(res::IDC_MON_TREND);
    EXPECT_EQ(after.Width(), before.Width() + 200);
    EXPECT_EQ(after.Height(), before.Height() + 50);
    const ui::headless::ControlState* plot = w.Control(res::IDC_MON_TREND);
    EXPECT_FALSE(plot->changed.back().has_value());
    // The axes and legend sit inside the new size: some text reaches past
    // the old width.
    int right = 0;
    for (const ui::Shape& shape : plot->drawing.shapes) {
      if (const auto* text = std::get_if<ui::TextShape>(&shape)) right = std::max(right, text->at.x);
    }
    EXPECT_GT(right, before.Width());
  });
}

TEST_F(MonitorTest, RecordingWritesEveryRowUntilStop) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kova-monitor-rec-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "run.csv").string();
  Ui().OnSaveFile([&](const ui::SaveFileRequest& r) -> std::optional<std::string> {
    EXPECT_EQ(r.filterPattern, "*.csv");
    return path;
  });
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Receive(kGood);  // before: not recorded
    EXPECT_TRUE(w.Click(res::IDC_MON_RECORD));
    EXPECT_EQ(w.Text(res::IDC_MON_RECORDING), "Recording to run.csv: 0 rows");
    Receive(kGood);
    Receive(kBad);
    Pass(std::chrono::milliseconds(100));
    EXPECT_EQ(w.Text(res::IDC_MON_RECORDING), "Recording to run.csv: 2 rows");
    // Rows are in the file while it records.
    {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_THAT(text.str(), HasSubstr("bad"));
    }
    EXPECT_TRUE(w.PressEscape());  // recording goes on with the window closed
    Receive(kGood);
    HeadlessWindow& again = Open(main);
    EXPECT_EQ(again.Text(res::IDC_MON_RECORDING), "Recording to run.csv: 3 rows");
    EXPECT_TRUE(again.Click(res::IDC_MON_STOP));
    // The file and its count stay in view after Stop.
    EXPECT_EQ(again.Text(res::IDC_MON_RECORDING), "Recorded 3 frames to run.csv");
    Receive(kGood);
  });
  std::vector<std::string> lines;
  {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::filesystem::remove_all(dir);
  ASSERT_EQ(lines.size(), 4u);  // the header and three rows
  EXPECT_THAT(lines[2], HasSubstr("07"));
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(MonitorTest, AFileThatCannotBeCreatedGivesItsReasonAndChangesNothing) {
  // Its parent is a regular file: no rights make it creatable (tests run as root).
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("kova-monitor-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  { std::ofstream(file) << "x"; }
  const std::string path = (file / "run.csv").string();
  Ui().OnSaveFile([&](const ui::SaveFileRequest&) -> std::optional<std::string> { return path; });
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    EXPECT_TRUE(w.Click(res::IDC_MON_RECORD));
    EXPECT_EQ(w.Text(res::IDC_MON_RECORDING), "Not recording");
    Ui().OnSaveFile([](const ui::SaveFileRequest&) { return std::optional<std::string>(); });
    EXPECT_TRUE(w.Click(res::IDC_MON_RECORD));  // cancelled: no message
  });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_THAT(Boxes()[0], MatchesRegex("The file run.csv cannot be created: .+"));
  // In the person's words, with the error icon.
  EXPECT_EQ(Boxes()[0], "The file run.csv cannot be created: the folder does not exist");
  EXPECT_TRUE(Ui().MessageBoxes().back().error);
  std::filesystem::remove(file);
}

std::string SettingsText(FakeShellPlatform& platform, Settings& settings) {
  const auto& bytes = platform.files[settings.FilePath()];
  return std::string(bytes.begin(), bytes.end());
}

// With reconnect off a failed status query shows "lost" and nothing else
// happens: the slot stays as it was and no open is tried.
TEST_F(MonitorTest, WithReconnectOffALostPortIsOnlyShownLost) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Receive(kGood);
    Serial().FailAlways("Status");  // unplugged
    Pass(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 lost");
    EXPECT_NE(serial::OpenSlot0(), nullptr);
    Serial().Heal("Status");
    Pass(std::chrono::seconds(2));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 lost");
    EXPECT_EQ(Serial().Count("Open"), 1);
    EXPECT_EQ(Serial().Count("Close"), 0);
  });
  EXPECT_EQ(Prog().records.Stats().lastPortEvent->type, stream::PortEvent::Type::Lost);
}

// The poll's own status query is the one that finds the port gone: the
// monitor shows it lost at the very tick whose query failed, from what the
// slot kept, even when that one query alone failed, and asks for no status
// of its own while the poll queries.
TEST_F(MonitorTest, ALossIsShownAtTheTickWhoseStatusQueryFailed) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Receive(kGood);
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 open");
    int before = Serial().Count("Status");
    Pass(std::chrono::seconds(1));
    EXPECT_EQ(Serial().Count("Status") - before, 10) << "one query a tick: the poll's";
    before = Serial().Count("Status");
    Serial().Fail("Status", before + 1, serial::kErrorFileNotFound);
    Ui().TickTimers();
    // The poll's failing query, then its read of what the port still held
    // (the read's query, and the one it makes on finding nothing): none of
    // the monitor's own.
    EXPECT_EQ(Serial().Count("Status") - before, 3);
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 lost");
  });
  const auto& event = Prog().records.Stats().lastPortEvent;
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->type, stream::PortEvent::Type::Lost);
  EXPECT_EQ(event->reason, "the device was removed");
}

// A frame whose last byte came just before the hang-up is still shown and
// recorded, and then the loss goes out in the same tick as the failing
// status query: the monitor does not wait for a query of its own.
TEST_F(MonitorTest, AFrameJustBeforeAHangUpIsShownThenTheLossAtOnce) {
  struct Log : stream::RecordObserver {
    void OnRecord(const stream::FrameRecord& r) override {
      what.push_back(r.Passed() ? "ok" : r.IsFrame() ? "bad" : "run");
    }
    void OnPortEvent(const stream::PortEvent& e) override { what.push_back(stream::Name(e.type)); }
    std::vector<std::string> what;
  } log;
  Run([&](HeadlessWindow& main) {
    Prog().records.Add(&log);
    Pass(std::chrono::milliseconds(300));  // the monitor's own status query has just run
    Serial().Arrive(kGood);
    Serial().Arrive("$ 21");  // and the start of the next frame
    now_ += std::chrono::milliseconds(10);
    Ui().TickTimers();  // counted; 10 ms later the converter is gone
    Serial().FailAlways("Status");
    now_ += std::chrono::milliseconds(10);
    Ui().TickTimers();
    EXPECT_EQ(main.Text(res::IDC_RAW), "$ 21");
    EXPECT_EQ(main.Text(res::IDC_PARSED), "T=25.3\xA1\xC9, RH=45.6%RH");
    EXPECT_EQ(log.what, (std::vector<std::string>{"ok", "bad", "port-lost"}));
    Prog().records.Remove(&log);
  });
  EXPECT_EQ(Prog().records.Stats().framesOk, 1u);
  EXPECT_EQ(Prog().records.Stats().lastPortEvent->reason, "status query failed (error 31)");
}

TEST_F(MonitorTest, WithReconnectOnALostPortIsClosedAndOpenedAgainWhenItIsBack) {
  for (const char* failing : {"Status", "Write"}) {
    SCOPED_TRACE(failing);
    Platform().files.erase(Prog().settings.FilePath());  // reconnect off again
    NewProgram();
    serial::ResetPortTableForTests();
    Prog().monitor.clock = [this] { return now_; };
    Prog().config.portNumber = 3;
    Serial().ClearCalls();
    Run([&](HeadlessWindow& main) {
      HeadlessWindow& w = Open(main);
      EXPECT_TRUE(w.Click(res::IDC_MON_RECONNECT));
      // Saved at once, in our settings file (the CFG keeps its one byte).
      EXPECT_THAT(SettingsText(Platform(), Prog().settings), HasSubstr("reconnect=on"));
      EXPECT_TRUE(Prog().settings.GetBool(kSettingReconnect, false));

      Serial().FailAlways(failing);
      Serial().FailAlways("Open");  // not back yet
      if (std::string(failing) == "Write") {
        EXPECT_TRUE(main.Click(res::IDC_MODE_CHANGE));
      }
      Pass(std::chrono::milliseconds(300));
      EXPECT_EQ(serial::OpenSlot0(), nullptr);  // closed
      EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 reconnecting");
      // Tried again at least every 500 ms while it is away.
      const int tries = Serial().Count("Open");
      Pass(std::chrono::seconds(2));
      EXPECT_GE(Serial().Count("Open") - tries, 4);

      Serial().Heal(failing);
      Serial().Heal("Open");
      Pass(std::chrono::milliseconds(500));
      EXPECT_NE(serial::OpenSlot0(), nullptr);
      EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 open");
      Receive("$ 21.5 40.211\r\n");
      EXPECT_EQ(main.Text(res::IDC_RAW), "$ 21.5 40.211\r\n");
      EXPECT_EQ(w.Text(res::IDC_MON_PASSED), "1");
    });
    EXPECT_EQ(Prog().records.Stats().lastPortEvent->type, stream::PortEvent::Type::Back);
  }
}

TEST_F(MonitorTest, TurningReconnectOffStopsTheRetriesAndIsSaved) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    EXPECT_TRUE(w.Click(res::IDC_MON_RECONNECT));
    Serial().FailAlways("Status");
    Serial().FailAlways("Open");
    Pass(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 reconnecting");
    EXPECT_TRUE(w.Click(res::IDC_MON_RECONNECT));
    EXPECT_THAT(SettingsText(Platform(), Prog().settings), HasSubstr("reconnect=off"));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 lost");
    const int tries = Serial().Count("Open");
    Pass(std::chrono::seconds(2));
    EXPECT_EQ(Serial().Count("Open"), tries);
  });
}

// The saved setting works without the window ever being opened: a port that
// failed to open at start is opened once it is there.
TEST_F(MonitorTest, TheSavedSettingReconnectsFromTheStartWithoutTheWindow) {
  ASSERT_TRUE(Prog().settings.SetBool(kSettingReconnect, true));
  ReadSettingsAgain();  // read again from the file at start
  Serial().Fail("Open");
  Run([&](HeadlessWindow& main) {
    EXPECT_EQ(serial::OpenSlot0(), nullptr);
    Pass(std::chrono::milliseconds(500));
    ASSERT_NE(serial::OpenSlot0(), nullptr);
    Receive(kGood);
    EXPECT_EQ(main.Text(res::IDC_RAW), kGood);
  });
  EXPECT_THAT(Boxes(), ElementsAre("Communication port open fail."));
}

// The module's converter as the system lists it: COM3, a USB device.
serial::PortInfo ModuleConverter() {
  serial::PortInfo p;
  p.comName = "COM3";
  p.devicePath = "\\\\.\\COM3";
  p.usb = true;
  p.identity = "usb:0403:6001:A1B2C3";
  return p;
}

// A converter that comes back under another name is found by its identity.
TEST_F(MonitorTest, TheSameConverterUnderAnotherNameIsOpenedByItsIdentity) {
  PortList() = {ModuleConverter()};
  int listings = 0;
  serial::SetPortListSourceForTests([&] {
    ++listings;
    return PortList();
  });
  Prog().settings.SetBool(kSettingReconnect, true);
  Run([&](HeadlessWindow& main) {
    PortList().clear();
    HeadlessWindow& w = OpenAndLose(main);
    listings = 0;
    const std::ptrdiff_t opens = Opens();
    Pass(std::chrono::milliseconds(1000));
    // A retry every 250 ms: three or four in a second, one port listing each.
    EXPECT_GE(listings, 3);
    EXPECT_LE(listings, 4);
    EXPECT_EQ(Opens(), opens) << "a converter that is not listed is not back: nothing is opened";

    serial::PortInfo com7 = ModuleConverter();
    com7.comName = "COM7";
    com7.devicePath = "\\\\.\\COM7";
    PortList() = {com7};
    Heal();
    Pass(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM7 open");
    EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM7"));
  });
}

// Another converter that took the old name is not the module's: nothing is
// opened until the module's own converter is back, and the refusal is told
// once, in the port line and as a port-refused event on the program's hub
// (which the recording writes), with the port and the other's device.
TEST_F(MonitorTest, AnotherConverterUnderTheOldNameIsNotTaken) {
  PortList() = {ModuleConverter()};
  Prog().settings.SetBool(kSettingReconnect, true);
  struct Events : stream::RecordObserver {
    void OnRecord(const stream::FrameRecord&) override {}
    void OnPortEvent(const stream::PortEvent& e) override { seen.push_back(e); }
    std::vector<stream::PortEvent> seen;
  } events;
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = OpenAndLose(main);
    Prog().records.Add(&events);
    serial::PortInfo other = ModuleConverter();
    other.identity = "usb:1a86:7523@1-1.4";
    PortList() = {other};
    Heal();
    const std::ptrdiff_t opens = Opens();
    Pass(std::chrono::milliseconds(1500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT),
              "COM3 reconnecting: another converter (usb:1a86:7523@1-1.4), not usb:0403:6001:A1B2C3");
    EXPECT_EQ(serial::OpenSlot0(), nullptr);
    EXPECT_EQ(Opens(), opens) << "the other converter is never opened";
    ASSERT_EQ(events.seen.size(), 1u) << "told once, not at every retry";
    EXPECT_EQ(events.seen[0].type, stream::PortEvent::Type::Refused);
    EXPECT_EQ(events.seen[0].port, "COM3");
    EXPECT_EQ(events.seen[0].device, "\\\\.\\COM3");
    PortList() = {ModuleConverter()};
    Pass(std::chrono::milliseconds(500));
    EXPECT_EQ(w.Text(res::IDC_MON_PORT), "COM3 open");
    ASSERT_EQ(events.seen.size(), 2u);
    EXPECT_EQ(events.seen[1].type, stream::PortEvent::Type::Back);
    EXPECT_EQ(events.seen[1].device, "\\\\.\\COM3");
    Prog().records.Remove(&events);
  });
}

// A record as the main dialog publishes it at `mono`, with readings at their
// widest.
stream::FrameRecord WideRecord(float t, stream::MonoTime mono) {
  stream::FrameRecord r;
  r.kind = stream::Kind::Data;
  r.framing = stream::Framing::Binary;
  r.check = stream::Check::Bad;
  r.checkReceived = "1A2B";
  r.checkComputed = "1A2C";
  r.T = t;
  r.RH = 100.0f;
  r.AH = 130.25f;
  r.TAH = 99.5f;
  r.DEWP = -45.5f;
  r.raw.assign(60, 0xA5);
  r.mono = mono;
  r.wall = stream::WallTimeOf(r.mono);
  return r;
}

// At the window's default size the list shows ten rows or more, every
// column but the raw bytes is as wide as the widest text it can hold in the
// list's font (at 100, 150 and 200 % text), and the raw bytes begin inside
// the list's width; a wider text than foreseen widens its column.
TEST_F(MonitorTest, AtTheDefaultSizeTheListShowsTenRowsAndNoColumnIsCut) {
  for (int scale : {100, 150, 200}) {
    SCOPED_TRACE(scale);
    Ui().SetTextScale(scale);
    Run([&](HeadlessWindow& main) {
      HeadlessWindow& w = Open(main);
      if (scale == 100) {
        EXPECT_GE(w.ListRowsInView(res::IDC_MON_FRAMES), kFramesRowsAtDefaultSize);
      }
      const ui::headless::ControlState* list = w.Control(res::IDC_MON_FRAMES);
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->columnTextWidths.size(), static_cast<std::size_t>(monitor::kFrameColumns));
      for (int c = 0; c < monitor::kColRaw; ++c) {
        const int width = list->columnTextWidths[static_cast<std::size_t>(c)];
        EXPECT_GE(width, w.MeasureText(res::IDC_MON_FRAMES, monitor::FrameColumnTitle(c)).width) << c;
        for (const std::string& text : monitor::ColumnWidths::WidestTexts(c)) {
          EXPECT_GE(width, w.MeasureText(res::IDC_MON_FRAMES, text).width) << text;
        }
      }
      // Each column gets a cell padding of about two characters from the
      // backend: the raw bytes still start a dozen characters before the edge.
      int before = 0;
      for (int c = 0; c < monitor::kColRaw; ++c) before += list->columnTextWidths[static_cast<std::size_t>(c)] + 2 * w.CharWidth();
      if (scale == 100) {
        EXPECT_LT(before + 12 * w.CharWidth(), list->rect.Width());
      }

      // Real rows, the widest as foreseen and one wider.
      Prog().records.Publish(WideRecord(-40.5f, Prog().monitor.Now()));
      Prog().records.Publish(WideRecord(-12345.5f, Prog().monitor.Now()));
      Pass(std::chrono::milliseconds(300));
      ASSERT_EQ(list->rows.size(), 2u);
      for (const auto& row : list->rows) {
        for (int c = 0; c < monitor::kColRaw; ++c) {
          EXPECT_GE(list->columnTextWidths[static_cast<std::size_t>(c)],
                    w.MeasureText(res::IDC_MON_FRAMES, row[static_cast<std::size_t>(c)]).width)
              << row[static_cast<std::size_t>(c)];
        }
      }
      EXPECT_THAT(list->rows[1][monitor::kColValues], HasSubstr("T=-12345.5"));
    });
    NewProgram();
    serial::ResetPortTableForTests();
    Prog().monitor.clock = [this] { return now_; };
    Prog().config.portNumber = 3;
  }
  Ui().SetTextScale(100);
}

// The list's row holds 48 raw bytes; the selected frame's detail line holds
// all of them and the rest of its row.
TEST_F(MonitorTest, TheSelectedFrameIsShownWholeInTheDetailLine) {
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    Receive(kGood);
    Prog().records.Publish(WideRecord(21.5f, Prog().monitor.Now()));
    Pass(std::chrono::milliseconds(300));
    const ui::headless::ControlState* list = w.Control(res::IDC_MON_FRAMES);
    ASSERT_EQ(list->rows.size(), 2u);
    EXPECT_THAT(list->rows[1][monitor::kColRaw], HasSubstr("... (60 bytes)"));
    EXPECT_EQ(w.Text(res::IDC_MON_DETAIL), "");
    ASSERT_TRUE(w.SelectRow(res::IDC_MON_FRAMES, 1));
    const std::string detail = w.Text(res::IDC_MON_DETAIL);
    std::string all;
    for (int i = 0; i < 60; ++i) all += "A5";
    EXPECT_THAT(detail, HasSubstr(all + " (60 bytes)"));
    EXPECT_THAT(detail, HasSubstr("bad: 1A2B, computed 1A2C"));
    EXPECT_THAT(detail, HasSubstr("T=21.5 RH=100.0 AH=130.2"));
    ASSERT_TRUE(w.SelectRow(res::IDC_MON_FRAMES, 0));
    EXPECT_THAT(w.Text(res::IDC_MON_DETAIL), HasSubstr("T=25.3 RH=45.6"));
    // Rows dropped from the front keep the selection on its frame.
    for (int i = 0; i < 499; ++i) Receive(kBad);
    Pass(std::chrono::milliseconds(100));
    EXPECT_EQ(w.GetCurSel(res::IDC_MON_FRAMES), -1);  // the good frame went
    ASSERT_TRUE(w.SelectRow(res::IDC_MON_FRAMES, 0));
    EXPECT_THAT(w.Text(res::IDC_MON_DETAIL), HasSubstr("A5A5"));
  });
}

// Record... works while nothing is recorded, Stop while something is.
TEST_F(MonitorTest, RecordAndStopAreEnabledOnlyWhenTheyCanAct) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kova-monitor-en-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  Ui().OnSaveFile([&](const ui::SaveFileRequest&) -> std::optional<std::string> { return (dir / "r.csv").string(); });
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    EXPECT_TRUE(w.Control(res::IDC_MON_RECORD)->enabled);
    EXPECT_FALSE(w.Control(res::IDC_MON_STOP)->enabled);
    EXPECT_FALSE(w.Click(res::IDC_MON_STOP));
    EXPECT_TRUE(w.Click(res::IDC_MON_RECORD));
    EXPECT_FALSE(w.Control(res::IDC_MON_RECORD)->enabled);
    EXPECT_TRUE(w.Control(res::IDC_MON_STOP)->enabled);
    for (int i = 0; i < 1234; ++i) Receive(kGood);
    EXPECT_TRUE(w.PressEscape());
    HeadlessWindow& again = Open(main);  // a new window shows the same
    EXPECT_FALSE(again.Control(res::IDC_MON_RECORD)->enabled);
    EXPECT_TRUE(again.Click(res::IDC_MON_STOP));
    EXPECT_TRUE(again.Control(res::IDC_MON_RECORD)->enabled);
    EXPECT_FALSE(again.Control(res::IDC_MON_STOP)->enabled);
    EXPECT_EQ(again.Text(res::IDC_MON_RECORDING), "Recorded 1,234 frames to r.csv");
  });
  std::filesystem::remove_all(dir);
}

// The first time beside the main dialog; then where it was, with its time
// span, from the settings file (the CFG keeps its byte), on a screen that
// is still there.
TEST_F(MonitorTest, ItOpensBesideTheMainDialogAndComesBackWhereItWas) {
  Platform().files[CfgPath()] = {0x03};
  Ui().SetWorkAreas({ui::Rect{0, 0, 2560, 1440}});
  Run([&](HeadlessWindow& main) {
    const ui::Rect owner = main.GetWindowRect();
    HeadlessWindow& w = Open(main);
    const ui::Rect frame = w.GetWindowRect();
    EXPECT_EQ(frame.left, owner.right + monitor::kPlacementGap);
    EXPECT_EQ(frame.top, owner.top);
    w.MoveWindow({1500, 300, 2500, 1300});
    EXPECT_TRUE(w.Select(res::IDC_MON_SPAN, 2));  // 1 h
    EXPECT_TRUE(w.PressEscape());
  });
  EXPECT_THAT(SettingsText(Platform(), Prog().settings), HasSubstr("monitor_window=1500,300,1000,1000"));
  EXPECT_THAT(SettingsText(Platform(), Prog().settings), HasSubstr("monitor_span=1 h"));
  EXPECT_EQ(Platform().files[CfgPath()], std::vector<std::uint8_t>{0x03});

  // The next start, on a smaller screen: read back and kept on it.
  NewProgram();
  ReadSettingsAgain();
  serial::ResetPortTableForTests();
  Prog().monitor.clock = [this] { return now_; };
  Prog().config.portNumber = 3;
  Ui().SetWorkAreas({ui::Rect{0, 0, 1280, 1024}});
  Run([&](HeadlessWindow& main) {
    HeadlessWindow& w = Open(main);
    EXPECT_EQ(w.GetWindowRect(), (ui::Rect{280, 24, 1280, 1024}));
    EXPECT_EQ(w.ComboGetItem(res::IDC_MON_SPAN, w.GetCurSel(res::IDC_MON_SPAN)), "1 h");
  });
}

// The port line says why slot 0 did not open, as the configuration
// dialog's list does.
TEST_F(MonitorTest, APortThatDidNotOpenSaysWhy) {
  Serial().FailAlways("Open");
  Run([&](HeadlessWindow& main) {
    EXPECT_EQ(Open(main).Text(res::IDC_MON_PORT), "COM3 not open: no such port");
  });
  NewProgram();
  serial::ResetPortTableForTests();
  Prog().monitor.clock = [this] { return now_; };
  Prog().config.portNumber = 3;
  serial::PortInfo held = ModuleConverter();
  held.problem = {serial::OpenProblemKind::kInUse, "in use by another program (picocom, pid 4242)"};
  PortList() = {held};
  Run([&](HeadlessWindow& main) {
    EXPECT_EQ(Open(main).Text(res::IDC_MON_PORT), "COM3 not open: in use by another program (picocom, pid 4242)");
  });

  // Listed without a problem: why the refused open was refused, found by
  // trying it again (Windows: held elsewhere; Linux: its device path names
  // no device here).
  NewProgram();
  serial::ResetPortTableForTests();
  Prog().monitor.clock = [this] { return now_; };
  Prog().config.portNumber = 3;
  PortList() = {ModuleConverter()};
  Serial().Heal("Open");
  Serial().Fail("Open", Serial().Count("Open") + 1, serial::kErrorAccessDenied);
  Serial().Fail("Open", Serial().Count("Open") + 2, serial::kErrorAccessDenied);
  Run([&](HeadlessWindow& main) {
#ifdef _WIN32
    EXPECT_EQ(Open(main).Text(res::IDC_MON_PORT), "COM3 not open: access denied: another program holds it");
#else
    EXPECT_EQ(Open(main).Text(res::IDC_MON_PORT), "COM3 not open: no such device");
#endif
  });
}

TEST_F(MonitorTest, WithoutModelessWindowsThereIsNoMonitorItemOrKey) {
  Ui().OfferModeless(false);
  Run([&](HeadlessWindow& main) {
    for (const auto& item : main.SystemMenu()) EXPECT_NE(item.command, res::IDM_MONITOR);
    EXPECT_FALSE(main.PressCtrl('M'));
    EXPECT_TRUE(main.SysCommand(res::IDM_MONITOR));
    EXPECT_EQ(MonitorWindow(), nullptr);
  });
}

}  // namespace
}  // namespace kova::app::testing
