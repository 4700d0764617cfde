// The main dialog on the headless backend with the serial fake: the order of
// OnInitDialog and OnDestroy, the request handlers with a closed and an open
// slot in every Target mode, the activity indicator over real frames, the
// minimised icon, and the About box from the system menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "app/monitor_state.h"
#include "app_fixture.h"
#include "resources.h"
#include "serial/port_channel.h"

namespace kova::app::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ui::headless::HeadlessWindow;
using ui::headless::Line;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// What the dialog had done by the port's open and close, seen from the
// fake's calls.
struct PortObserver {
  PortObserver(serial::FakeOps& fake, ui::headless::HeadlessBackend& ui) {
    fake.onCall = [this, &ui](const std::string& call) {
      if (call.rfind("Open ", 0) == 0) {
        HeadlessWindow* w = ui.Top();
        pointerAtOpen = protocol::Poller().mainDialog;
        timerAtOpen = w != nullptr && w->HasTimer(kPollTimerId);
      } else if (call == "Close") {
        HeadlessWindow* w = ui.LatestWindow(res::IDD_KOVA_INTERFACE_DIALOG);
        timerAtClose = w != nullptr && w->HasTimer(kPollTimerId);
        ++portCloses;
      }
    };
  }
  protocol::PollTarget* pointerAtOpen = nullptr;
  bool timerAtOpen = true;
  bool timerAtClose = true;
  int portCloses = 0;
};

class MainDialog : public AppTest {
 protected:
  MainDialog() : observer_(Serial(), Ui()) { Prog().monitor.clock = [this] { return now_; }; }
  ~MainDialog() override { Serial().onCall = nullptr; }

  // Runs the main dialog on port 3 with `script` as its modal run.
  int Run(std::function<void(HeadlessWindow&)> script) {
    Prog().config.portNumber = 3;
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, std::move(script));
    return dlg.DoModal();
  }
  // Bytes arrive, and the line stays quiet, in ticks of 10 ms: read at the
  // third tick, and the silence after them passes (which ends an unreadable
  // run at the end of the read).
  void Receive(const std::string& frame) {
    Serial().Arrive(frame);
    for (int i = 0; i < 8; ++i) {
      now_ += std::chrono::milliseconds(10);
      Ui().TickTimers();
    }
  }

  stream::MonoTime now_ = std::chrono::steady_clock::now();
  PortObserver observer_;
  CKOVAInterfaceDlg dlg{Prog()};
};

TEST_F(MainDialog, InitialisationInOrder) {
  HeadlessWindow* seen = nullptr;
  bool penAtKill = true;
  Ui().OnEvent([&](const std::string& e) {
    if (e == "KillTimer 1") penAtKill = dlg.ActivePen().created || dlg.IdlePen().created;
  });
  EXPECT_EQ(Run([&](HeadlessWindow& w) {
              seen = &w;
              const auto& menu = w.SystemMenu();
              // After a separator, About, then the monitor just below it.
              ASSERT_GE(menu.size(), 3u);
              EXPECT_TRUE(menu[menu.size() - 3].separator);
              EXPECT_EQ(menu[menu.size() - 2].command, 16u);
              EXPECT_EQ(menu[menu.size() - 2].text, "&About KOVA_Interface...");
              EXPECT_EQ(menu.back().command, res::IDM_MONITOR);
              // Its key after a tab, as Close shows Alt+F4.
              EXPECT_EQ(menu.back().text, "&Monitor...\tCtrl+M");
              EXPECT_EQ(w.Icon(), res::IDR_MAINFRAME);  // big and small
              EXPECT_EQ(w.GetCurSel(res::IDC_COMBO), 0);
              EXPECT_EQ(w.Text(res::IDC_COMBO), "0:Normal");
              EXPECT_EQ(w.TimerPeriod(kPollTimerId), 10u);
              EXPECT_TRUE(dlg.ActivePen().created);
              EXPECT_EQ(dlg.ActivePen().width, 3);
              EXPECT_EQ(dlg.ActivePen().colour, (ui::Rgb{255, 0, 0}));
              EXPECT_TRUE(dlg.IdlePen().created);
              EXPECT_EQ(dlg.IdlePen().width, 3);
              EXPECT_EQ(dlg.IdlePen().colour, (ui::Rgb{192, 192, 192}));
              ASSERT_NE(serial::OpenSlot0(), nullptr);
              EXPECT_EQ(protocol::Poller().mainDialog, &dlg);
            }),
            2);
  // The pointer was set before the port opened, the timer started after.
  EXPECT_EQ(observer_.pointerAtOpen, static_cast<protocol::PollTarget*>(&dlg));
  EXPECT_FALSE(observer_.timerAtOpen);
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM3"));
  EXPECT_THAT(Boxes(), IsEmpty());
  // Destruction: pens deleted before the timer stopped, the timer stopped
  // before the port closed, the pointer kept.
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(penAtKill);
  EXPECT_EQ(observer_.portCloses, 1);
  EXPECT_FALSE(observer_.timerAtClose);
  EXPECT_FALSE(dlg.ActivePen().created);
  EXPECT_FALSE(dlg.IdlePen().created);
  EXPECT_EQ(serial::OpenSlot0(), nullptr);
  EXPECT_EQ(protocol::Poller().mainDialog, &dlg);
  const auto& events = Ui().Events();
  const auto kill = std::find(events.begin(), events.end(), "KillTimer 1");
  const auto destroy = std::find(events.begin(), events.end(), "Destroy 102");
  EXPECT_TRUE(destroy < kill && kill != events.end());
}

// Each step of the open that can fail (the results 1, 2, 3, 4, 5, 7 and 8):
// one message, shown during initialisation, before the timer starts; the
// dialog then runs with its timer but without the port, and whatever the
// open left in entry 0 (present but closed after a failed open or
// configuration of the port) is closed with the dialog.
struct OpenFailure {
  const char* name;
  const char* call;
  int occurrence;
  serial::PortResult result;  // kOk: the fake's own for the call
};

void PrintTo(const OpenFailure& f, std::ostream* os) { *os << f.name; }

std::string FailureName(const ::testing::TestParamInfo<OpenFailure>& p) {
  return p.param.name;
}

class MainDialogPortFailure : public MainDialog,
                              public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(MainDialogPortFailure, IsReportedOnceAndTheDialogRunsWithoutThePort) {
  if (GetParam().result == serial::PortResult::kOk) {
    Serial().Fail(GetParam().call, GetParam().occurrence);
  } else {
    Serial().Fail(GetParam().call, GetParam().occurrence, GetParam().result);
  }
  bool ran = false;
  Ui().OnMessageBox([&](const ui::headless::MessageBoxRecord& box) {
    HeadlessWindow* w = Ui().Top();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(box.ownerTemplateId, res::IDD_KOVA_INTERFACE_DIALOG);
    EXPECT_FALSE(w->HasTimer(kPollTimerId));  // shown during initialisation
  });
  EXPECT_EQ(Run([&](HeadlessWindow& w) {
              ran = true;
              EXPECT_TRUE(w.HasTimer(kPollTimerId));
              w.SetText(res::IDC_MSG, "kept");
              Ui().TickTimers(5);  // polls nothing: no port
              for (int button :
                   {res::IDC_MODE_CHANGE, res::IDC_READ_TARGET, res::IDC_WRITE_TARGET}) {
                EXPECT_TRUE(w.Click(button));
              }
              EXPECT_EQ(w.Text(res::IDC_MSG), "kept");
            }),
            2);
  EXPECT_TRUE(ran);
  EXPECT_THAT(Boxes(), ElementsAre("Communication port open fail."));
  EXPECT_EQ(Serial().Count("Write"), 0);
  EXPECT_EQ(Serial().Count("Status"), 0);
  EXPECT_EQ(serial::Ports().entry[0], nullptr);
  EXPECT_EQ(Serial().LiveBlocks(), 0);
  EXPECT_EQ(Serial().LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, MainDialogPortFailure,
                         ::testing::Values(
                             OpenFailure{"NoRecord", "Allocate", 1, serial::PortResult::kOk},           // 1
                             OpenFailure{"NoReadSignal", "Open", 1, serial::PortResult::kNoReadSignal},    // 2
                             OpenFailure{"NoWriteSignal", "Open", 1, serial::PortResult::kNoWriteSignal},  // 3
                             OpenFailure{"NoPort", "Open", 1, serial::PortResult::kOk},                    // 4
                             OpenFailure{"Refused", "Configure", 1, serial::PortResult::kOk},              // 5
                             OpenFailure{"NoReceiveBuffer", "Allocate", 2, serial::PortResult::kOk},       // 7
                             OpenFailure{"NoTransmitBuffer", "Allocate", 3, serial::PortResult::kOk}),     // 8
                         FailureName);

TEST_F(MainDialog, AnOccupiedSlotIsNotOpenedAgain) {
  ASSERT_EQ(serial::PortSlotAlloc(0), serial::kOpenOk);  // present, not open
  EXPECT_EQ(Run([&](HeadlessWindow& w) { EXPECT_TRUE(w.HasTimer(kPollTimerId)); }), 2);
  EXPECT_EQ(Serial().Count("Open"), 0);
  EXPECT_THAT(Boxes(), IsEmpty());
}

// No separator and no About item without a system menu, or with string 101
// empty or missing; the rest of the initialisation is unchanged.
TEST_F(MainDialog, NoAboutItemWithoutASystemMenuOrString101) {
  struct Case {
    const char* name;
    bool systemMenu;
    std::optional<std::string> string101;
  };
  const Case cases[] = {
      {"no system menu", false, "&About KOVA_Interface..."},
      {"string 101 empty", true, ""},
      {"no string 101", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().ReplaceString(res::IDS_ABOUTBOX, c.string101);
    Ui().OnWindowCreated([&](HeadlessWindow& w) { w.SetHasSystemMenu(c.systemMenu); });
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
      for (const auto& item : w.SystemMenu()) {
        EXPECT_FALSE(item.separator);
        EXPECT_NE(item.command, res::IDM_ABOUTBOX);
      }
      EXPECT_EQ(w.Icon(), res::IDR_MAINFRAME);
      EXPECT_TRUE(w.HasTimer(kPollTimerId));
    });
    CKOVAInterfaceDlg main{Prog()};
    EXPECT_EQ(main.DoModal(), 2);
  }
}

TEST_F(MainDialog, HandlersWithAClosedSlotDoNothing) {
  Serial().FailAlways("Open");
  Run([&](HeadlessWindow& w) {
    dlg.Readings().typedTargetTemp = 1.5f;
    dlg.Readings().typedTargetHumidity = 2.5f;
    w.SetText(res::IDC_MSG, "kept");
    EXPECT_TRUE(w.Type(res::IDC_TARGET_TEMP, "25"));
    EXPECT_TRUE(w.Type(res::IDC_TARGET_RH, "50"));
    for (int mode : {0, 2}) {
      w.ComboSetCurSel(res::IDC_COMBO, mode);
      for (int button : {res::IDC_MODE_CHANGE, res::IDC_READ_TARGET, res::IDC_WRITE_TARGET}) {
        EXPECT_TRUE(w.Click(button));
      }
    }
    EXPECT_EQ(w.Text(res::IDC_MSG), "kept");
  });
  EXPECT_EQ(dlg.Readings().typedTargetTemp, 1.5f);
  EXPECT_EQ(dlg.Readings().typedTargetHumidity, 2.5f);
  EXPECT_EQ(Serial().Count("Write"), 0);
}

TEST_F(MainDialog, HandlersSendTheExactBytesInEveryTargetMode) {
  struct Case {
    int selection;  // -1: nothing selected
    int button;
    std::string bytes;  // hexadecimal
  };
  const std::string text = "24 63 6D 64 ";
  const std::string bin = "23 63 6D 64 ";
  const std::string writeText = "24 63 6D 64 63 20 32 35 2E 30 20 35 30 2E 30 37 43 0D 0A";
  const std::string writeBin = "23 63 6D 64 68 00 00 C8 41 00 00 48 42 2F BE";
  const Case cases[] = {
      {0, res::IDC_MODE_CHANGE, text + "61 30 31 36 0D 0A"},
      {1, res::IDC_MODE_CHANGE, text + "61 31 31 35 0D 0A"},
      {2, res::IDC_MODE_CHANGE, bin + "66 02 34 52"},
      {-1, res::IDC_MODE_CHANGE, bin + "66 FF F5 D3"},
      {0, res::IDC_READ_TARGET, text + "62 34 35 0D 0A"},
      {1, res::IDC_READ_TARGET, text + "62 34 35 0D 0A"},
      {2, res::IDC_READ_TARGET, bin + "67 05 74"},
      {-1, res::IDC_READ_TARGET, bin + "67 05 74"},
      {0, res::IDC_WRITE_TARGET, writeText},
      {1, res::IDC_WRITE_TARGET, writeText},
      {2, res::IDC_WRITE_TARGET, writeBin},
      {-1, res::IDC_WRITE_TARGET, writeBin},
  };
  Run([&](HeadlessWindow& w) {
    serial::PortSlot* slot = serial::OpenSlot0();
    ASSERT_NE(slot, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE("selection " + std::to_string(c.selection) + ", button " +
                   std::to_string(c.button));
      EXPECT_TRUE(w.Type(res::IDC_TARGET_TEMP, "25"));
      EXPECT_TRUE(w.Type(res::IDC_TARGET_RH, "50.0"));
      w.ComboSetCurSel(res::IDC_COMBO, c.selection);
      ASSERT_EQ(w.GetCurSel(res::IDC_COMBO), c.selection);
      w.SetText(res::IDC_MSG, "old reply");
      Serial().written.clear();
      EXPECT_TRUE(w.Click(c.button));
      EXPECT_EQ(Hex(Serial().written), c.bytes);
      EXPECT_EQ(slot->txLength, (c.bytes.size() + 1) / 3);
      EXPECT_EQ(Hex(std::string(slot->txBuffer, slot->txBuffer + slot->txLength)), c.bytes);
      EXPECT_EQ(w.Text(res::IDC_MSG), "");  // cleared after sending
    }
    EXPECT_EQ(dlg.Readings().typedTargetTemp, 25.0f);
    EXPECT_EQ(dlg.Readings().typedTargetHumidity, 50.0f);
  });
}

TEST_F(MainDialog, TypedValuesCountTheirFirstNineCharacters) {
  Run([&](HeadlessWindow& w) {
    w.ComboSetCurSel(res::IDC_COMBO, 0);
    EXPECT_TRUE(w.Type(res::IDC_TARGET_TEMP, "123456789012"));
    EXPECT_TRUE(w.Type(res::IDC_TARGET_RH, "abc"));
    EXPECT_TRUE(w.Click(res::IDC_WRITE_TARGET));
    EXPECT_EQ(dlg.Readings().typedTargetTemp, 123456789.0f);
    EXPECT_EQ(dlg.Readings().typedTargetHumidity, 0.0f);
    EXPECT_EQ(Serial().written.substr(0, 21), "$cmdc 123456792.0 0.0");
  });
}

TEST_F(MainDialog, WriteFailureIsNotReportedAndThePaneIsClearedAllTheSame) {
  Serial().FailAlways("Write");
  Run([&](HeadlessWindow& w) {
    w.SetText(res::IDC_MSG, "old");
    EXPECT_TRUE(w.Click(res::IDC_READ_TARGET));
    EXPECT_EQ(w.Text(res::IDC_MSG), "");
  });
  EXPECT_THAT(Boxes(), IsEmpty());
  EXPECT_EQ(Serial().Count("Write"), 1);
}

TEST_F(MainDialog, IndicatorTurnsAQuarterPerAcceptedFrame) {
  const ui::Rgb red{255, 0, 0}, grey{192, 192, 192};
  const Line up{3, grey, 20, 35, 20, 25}, right{3, red, 20, 35, 30, 35};
  const std::vector<Line> expected = {
      up,                                                                  // phase 1
      right,
      {3, grey, 20, 35, 30, 35}, {3, red, 20, 35, 20, 45},                 // phase 2
      {3, grey, 20, 35, 20, 45}, {3, red, 20, 35, 10, 35},                 // phase 3
      {3, grey, 20, 35, 10, 35}, {3, red, 20, 35, 20, 25},                 // phase 0
      up, right,                                                           // phase 1 again
  };
  Run([&](HeadlessWindow& w) {
    // Five accepted frames, data and command replies alike, and one bad one.
    Receive("$ 25.3 45.606\r\n");
    EXPECT_EQ(w.Text(res::IDC_RAW), "$ 25.3 45.606\r\n");
    EXPECT_EQ(w.Lines(), (std::vector<Line>{up, right}));  // the first draws phase 1
    Receive("$ 25.3 45.607\r\n");  // bad checksum: no turn
    Receive("$cmdb 25.0 50.0 11.5068\r\n");
    EXPECT_NE(w.Text(res::IDC_MSG), "");  // the reply is shown
    Receive("$ 25.3 45.606\r\n");
    Receive("$ 25.3 45.606\r\n");
    Receive("$ 25.3 45.606\r\n");
    EXPECT_EQ(w.Lines(), expected);
    EXPECT_EQ(Prog().indicatorPhase, 1);
    EXPECT_EQ(w.OpenSurfaces(), 0);  // every surface released
    const auto& ops = w.DrawOps();
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(),
                            [](const auto& op) {
                              return op.kind == ui::headless::DrawOp::Release && !op.painting;
                            }),
              5);
  });
}

TEST_F(MainDialog, MinimisedPaintDrawsTheIconCentred) {
  struct Case {
    ui::Rect client;
    int x, y;
  };
  const Case cases[] = {
      {{0, 0, 100, 81}, 34, 25},  // (100 - 32 + 1) / 2, (81 - 32 + 1) / 2
      {{0, 0, 32, 32}, 0, 0},
      {{0, 0, 20, 21}, -5, -5},  // truncated toward zero
  };
  Run([&](HeadlessWindow& w) {
    EXPECT_TRUE(w.Paint());  // not minimised: the framework paints
    EXPECT_EQ(w.DefaultPaints(), 1);
    EXPECT_THAT(w.DrawOps(), IsEmpty());
    w.SetIconic(true);
    for (const Case& c : cases) {
      w.ClearDrawing();
      w.SetClientRect(c.client);
      EXPECT_TRUE(w.Paint());
      const auto& ops = w.DrawOps();
      ASSERT_EQ(ops.size(), 3u);
      EXPECT_EQ(ops[0].kind, ui::headless::DrawOp::EraseIconBackground);
      EXPECT_TRUE(ops[0].painting);
      EXPECT_EQ(ops[1].kind, ui::headless::DrawOp::DrawIcon);
      EXPECT_EQ(ops[1].x, c.x);
      EXPECT_EQ(ops[1].y, c.y);
      EXPECT_EQ(ops[1].iconId, res::IDR_MAINFRAME);
      EXPECT_EQ(ops[2].kind, ui::headless::DrawOp::Release);
    }
    EXPECT_EQ(w.DefaultPaints(), 1);
    EXPECT_THAT(w.Lines(), IsEmpty());  // painting never draws the indicator
    EXPECT_EQ(w.QueryDragIcon(), res::IDR_MAINFRAME);
  });
}

TEST_F(MainDialog, AboutBoxFromSystemCommandsSixteenToThirtyOne) {
  struct Case {
    unsigned command;
    bool about;
  };
  const Case cases[] = {{16, true}, {31, true}, {0x1A, true}, {15, false},
                        {48, false}, {0xF010, false}, {0xF012, false}};
  Run([&](HeadlessWindow& w) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const auto before = Ui().ModalRuns().size();
      const auto defaults = w.DefaultSysCommands().size();
      EXPECT_TRUE(w.SysCommand(c.command));
      EXPECT_EQ(Ui().ModalRuns().size() - before, c.about ? 1u : 0u);
      EXPECT_EQ(w.DefaultSysCommands().size() - defaults, c.about ? 0u : 1u);
      if (c.about) {
        EXPECT_EQ(Ui().ModalRuns().back(), res::IDD_ABOUTBOX);
      }
      EXPECT_FALSE(w.Ended());
    }
  });
}

// Every frame the dialog parses, and every run no parser gets, reaches the
// program's record hub; two frames that settle as one read are parsed and
// published one by one, and the panes show what they always showed.
class RecordLog : public stream::RecordObserver {
 public:
  void OnRecord(const stream::FrameRecord& r) override { records.push_back(r); }
  std::vector<stream::FrameRecord> records;
};

TEST_F(MainDialog, PublishesARecordOfEachFrameItParses) {
  RecordLog log;
  Prog().records.Add(&log);
  Run([&](HeadlessWindow& w) {
    Receive("$ 25.3 45.606\r\n");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].Passed());
    EXPECT_EQ(*log.records[0].T, 25.3f);

    // A reply and a data frame in one read: both parsed, in order.
    Receive("$cmdb 25.0 50.0 11.5068\r\n$ 21.5 40.211\r\n");
    ASSERT_EQ(log.records.size(), 3u);
    EXPECT_EQ(log.records[1].kind, stream::Kind::Reply);
    EXPECT_EQ(*log.records[1].tt, 25.0f);
    EXPECT_EQ(log.records[2].kind, stream::Kind::Data);
    EXPECT_EQ(w.Text(res::IDC_MSG), "b : tt=25.0, trh=50.0, tah=11.50");
    EXPECT_EQ(w.Text(res::IDC_RAW), "$ 21.5 40.211\r\n");
    EXPECT_TRUE(log.records[2].Passed());
    EXPECT_EQ(w.Text(res::IDC_PARSED), "T=21.5\xA1\xC9, RH=40.2%RH");

    // A bad frame is published as it is shown; a block no parser gets, as
    // an unreadable run.
    Receive("$ 25.3 45.607\r\n");
    Receive("xyz");
    ASSERT_EQ(log.records.size(), 5u);
    EXPECT_EQ(log.records[3].check, stream::Check::Bad);
    EXPECT_EQ(log.records[4].kind, stream::Kind::Unreadable);
    EXPECT_EQ(log.records[4].raw, (std::vector<std::uint8_t>{'x', 'y', 'z'}));
    EXPECT_EQ(Prog().indicatorPhase, 3);
  });
  const stream::LinkStats& stats = Prog().records.Stats();
  EXPECT_EQ(stats.framesOk, 3u);
  EXPECT_EQ(stats.framesBad, 1u);
  EXPECT_EQ(stats.unreadableBytes, 3u);
  Prog().records.Remove(&log);
}

TEST_F(MainDialog, FramesKeepArrivingWhileTheAboutBoxRuns) {
  Ui().OnModal(res::IDD_ABOUTBOX, [&](HeadlessWindow& about) {
    Receive("$ 25.3 45.606\r\n");
    about.Click(res::IDOK);
    EXPECT_EQ(about.EndCode(), 1);
  });
  Run([&](HeadlessWindow& w) {
    EXPECT_TRUE(w.SysCommand(res::IDM_ABOUTBOX));
    EXPECT_EQ(w.Text(res::IDC_RAW), "$ 25.3 45.606\r\n");
    EXPECT_EQ(Prog().indicatorPhase, 1);
  });
  EXPECT_EQ(Ui().ModalRuns(),
            (std::vector<int>{res::IDD_KOVA_INTERFACE_DIALOG, res::IDD_ABOUTBOX}));
}

TEST_F(MainDialog, EndsWithOkEnterEscapeAndClose) {
  struct Case {
    const char* name;
    std::function<void(HeadlessWindow&)> act;
    int code;
  };
  const Case cases[] = {
      {"OK button", [](HeadlessWindow& w) { w.Click(res::IDOK); }, 1},
      {"Enter in edit 1000", [](HeadlessWindow& w) { w.PressEnter(); }, 1},
      {"Escape", [](HeadlessWindow& w) { w.PressEscape(); }, 2},
      {"close box", [](HeadlessWindow& w) { w.SysCommand(ui::kScClose); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serial::ResetPortTableForTests();
    CKOVAInterfaceDlg main{Prog()};
    Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, c.act);
    EXPECT_EQ(main.DoModal(), c.code);
    EXPECT_EQ(serial::OpenSlot0(), nullptr);
    // Whichever way it ended, the dialog stopped its timer while being
    // destroyed: the last thing its window was asked to do.
    ASSERT_FALSE(Ui().Events().empty());
    EXPECT_EQ(Ui().Events().back(), "KillTimer 1");
  }
  // Each dialog cleared the main-dialog pointer when it was destroyed.
  EXPECT_EQ(protocol::Poller().mainDialog, nullptr);
}

}  // namespace
}  // namespace kova::app::testing
