// The portable dialog base and the headless backend: layout-built windows,
// combo init before OnInitDialog, message-map dispatch with the framework's
// defaults, end codes, the running-dialog stack, nested runs with timers,
// message boxes and trace output.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/dialog.h"
#include "support/headless_script.h"
#include "ui/headless.h"
#include "resources.h"

namespace {

using kova::ui::Dialog;
using kova::ui::MessageMap;
using kova::ui::MessageMapEntry;
using kova::ui::headless::HeadlessWindow;
using kova::ui::headless::Session;
namespace res = kova::res;
namespace ui = kova::ui;

// The tests drive Dialog objects through a scripted headless backend: a script registered for a
// template runs inside DoModal, and handlers append to g_calls, so the order of events can be
// compared as a list. MainLike and MainLikeMore supply a two-level message map for this. g_calls
// and g_ticks are shared by all tests in the process; the DialogLayer fixture clears them, and the
// null backend test, which stands outside it, clears g_calls itself.
std::vector<std::string> g_calls;
int g_ticks = 0;
// The callback is a plain function without captures, so it counts in a global. Ticks of timers
// other than id 7 are ignored.
void CountTick(void*, unsigned message, std::uintptr_t id, std::uint32_t) {
  if (message == ui::kTimerMessage && id == 7) ++g_ticks;
}

// A main-dialog-shaped test dialog: two mapped buttons, a mapped system
// command, paint and drag icon, and a recorded OnInitDialog.
class MainLike : public Dialog {
 public:
  MainLike() : Dialog(res::IDD_KOVA_INTERFACE_DIALOG) {}
  const MessageMap* GetMessageMap() const override { return &kMap; }
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    // The cast fails under a backend whose window is not the scripted one; comboCountAtInit then
    // stays -1, which the null backend test relies on.
    auto* scripted = dynamic_cast<HeadlessWindow*>(GetWindow());
    comboCountAtInit = scripted != nullptr ? scripted->ComboGetCount(res::IDC_COMBO) : -1;
    runningAtInit = ui::RunningDialog();
    g_calls.push_back("init");
    return true;
  }
  void OnMode() { g_calls.push_back("mode"); }
  void OnRead() { g_calls.push_back("read"); }
  void OnSys(unsigned cmd, std::intptr_t) { g_calls.push_back("sys " + std::to_string(cmd)); }
  // The entry tells whether the window was still attached when the handler ran; the tests expect
  // "destroy+window", so a handler may still use its window.
  void OnDestroyed() { g_calls.push_back(GetWindow() != nullptr ? "destroy+window" : "destroy"); }
  int OnDragIcon() { return 128; }
  int comboCountAtInit = -1;
  Dialog* runningAtInit = nullptr;

 protected:
  // Protected, so that a derived class can name kMap as the base of its own map.
  static const MessageMapEntry kEntries[];
  static const MessageMap kMap;
};
const MessageMapEntry MainLike::kEntries[] = {
    ui::OnClicked(res::IDC_MODE_CHANGE, &MainLike::OnMode),
    ui::OnClicked(res::IDC_READ_TARGET, &MainLike::OnRead),
    ui::OnSysCommandMsg(&MainLike::OnSys),
    ui::OnDestroyMsg(&MainLike::OnDestroyed),
    ui::OnQueryDragIconMsg(&MainLike::OnDragIcon),
};
// The null base ends the chain: what no entry here handles goes to the framework's default.
const MessageMap MainLike::kMap{nullptr, MainLike::kEntries};

// Derived once more: its own map adds one button and chains to the base map.
class MainLikeMore : public MainLike {
 public:
  const MessageMap* GetMessageMap() const override { return &kMoreMap; }
  void OnWrite() { g_calls.push_back("write"); }
  // OnOK is reached as a virtual and has no map entry. The base call is what ends the dialog with
  // 1.
  void OnOK() override { g_calls.push_back("ok"); Dialog::OnOK(); }

 private:
  static const MessageMapEntry kMore[];
  static const MessageMap kMoreMap;
};
const MessageMapEntry MainLikeMore::kMore[] = {
    ui::OnClicked(res::IDC_WRITE_TARGET, &MainLikeMore::OnWrite),
};
// Messages without an entry in kMore are looked for in MainLike's map, so the base buttons keep
// working.
const MessageMap MainLikeMore::kMoreMap{&MainLike::kMap, MainLikeMore::kMore};

class DialogLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_ticks = 0;
  }
  // A new session for each test, so no scripts, boxes or traces carry over.
  Session session;
};

TEST_F(DialogLayer, ComboInitItemsArriveSortedBeforeOnInitDialog) {
  MainLike dlg;
  std::vector<std::string> items;
  session.backend.OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
    for (int i = 0; i < w.ComboGetCount(res::IDC_COMBO); ++i) {
      items.push_back(w.ComboGetItem(res::IDC_COMBO, i));
    }
  });
  EXPECT_EQ(dlg.DoModal(), 2);
  // Counted inside OnInitDialog, so the three items from the layout were there before the handler
  // ran.
  EXPECT_EQ(dlg.comboCountAtInit, 3);
  EXPECT_EQ(dlg.runningAtInit, &dlg);
  EXPECT_EQ(items, (std::vector<std::string>{"0:Normal", "1:Extended", "2:Binary"}));
  EXPECT_EQ(ui::RunningDialog(), nullptr);
  EXPECT_EQ(dlg.GetWindow(), nullptr);
}

TEST_F(DialogLayer, MessageMapDispatchAndFrameworkDefaults) {
  struct Case {
    const char* name;
    int click;        // 0: none
    bool enter;       // press Enter instead
    unsigned sys;     // 0: none
    int expectedCode;
    std::vector<std::string> calls;
  };
  // Code 2 is the cancel that follows a script which ends nothing, 1 comes from OnOK. 0xF060 is
  // 61536 in the log; its mapped handler only records it and does not pass it on, so that dialog
  // too stays open until the script returns.
  const Case cases[] = {
      {"mapped base button", res::IDC_MODE_CHANGE, false, 0, 2, {"init", "mode", "destroy+window"}},
      {"mapped derived button", res::IDC_WRITE_TARGET, false, 0, 2, {"init", "write", "destroy+window"}},
      {"unmapped button does nothing", res::IDC_CONFIGURATION, false, 0, 2, {"init", "destroy+window"}},
      {"OK button goes to OnOK", res::IDOK, false, 0, 1, {"init", "ok", "destroy+window"}},
      {"Enter is the default button", 0, true, 0, 1, {"init", "ok", "destroy+window"}},
      {"system command through the map", 0, false, 0xF060, 2, {"init", "sys 61536", "destroy+window"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test and not per case, so the log is cleared here.
    g_calls.clear();
    MainLikeMore dlg;
    session.backend.OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
      if (c.click != 0) {
        // True means the click reached a live control, not that a handler exists: it holds for the
        // unmapped button too.
        EXPECT_TRUE(w.Click(c.click));
      }
      if (c.enter) {
        EXPECT_TRUE(w.PressEnter());
      }
      if (c.sys != 0) {
        EXPECT_TRUE(w.SysCommand(c.sys));
      }
      // In the OK and Enter cases the dialog has already ended here, but its window is destroyed
      // only after the script, so the map still answers.
      EXPECT_EQ(w.QueryDragIcon(), 128);
    });
    EXPECT_EQ(dlg.DoModal(), c.expectedCode);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(DialogLayer, UnmappedDialogTakesDefaultSysCommandPaintAndClose) {
  Dialog about(res::IDD_ABOUTBOX);
  HeadlessWindow* seen = nullptr;
  session.backend.OnModal(res::IDD_ABOUTBOX, [&](HeadlessWindow& w) {
    // Kept for the checks after DoModal, which depend on the backend holding the window object
    // beyond the dialog's run.
    seen = &w;
    EXPECT_TRUE(w.Paint());
    EXPECT_TRUE(w.SysCommand(0xF010));  // move: default, dialog keeps running
    EXPECT_FALSE(w.Ended());
    EXPECT_EQ(w.QueryDragIcon(), 0);
    EXPECT_TRUE(w.SysCommand(ui::kScClose));  // close box: IDCANCEL
    EXPECT_TRUE(w.Ended());
    EXPECT_FALSE(w.Click(res::IDOK));  // nothing reaches an ended dialog
  });
  EXPECT_EQ(about.DoModal(), 2);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->DefaultPaints(), 1);
  // Both commands went through the default handling; only the close command ended the dialog
  // there.
  EXPECT_EQ(seen->DefaultSysCommands(), (std::vector<unsigned>{0xF010, ui::kScClose}));
  EXPECT_TRUE(seen->Destroyed());
}

TEST_F(DialogLayer, CreationFailureGivesMinusOneAndLeavesNoRunningDialog) {
  session.backend.FailCreate(res::IDD_CONFIG);
  Dialog config(res::IDD_CONFIG);
  EXPECT_EQ(config.DoModal(), -1);
  EXPECT_EQ(ui::RunningDialog(), nullptr);
  // No layout has this id, so creation fails without FailCreate.
  Dialog unknown(999);
  EXPECT_EQ(unknown.DoModal(), -1);
  // Runs are recorded even when the window could not be made.
  EXPECT_EQ(session.backend.ModalRuns(), (std::vector<int>{res::IDD_CONFIG, 999}));
}

// Tick count: 2 in the main script, 3 in the nested dialog and 1 in its box make 6, and 1 more in
// the outer box makes 7. Neither a nested dialog nor a box stops the owner's timer.
TEST_F(DialogLayer, NestedRunsAndMessageBoxesKeepTheOwnersTimerTicking) {
  MainLike main;
  Dialog config(res::IDD_CONFIG);
  int ticksInBox = -1;
  session.backend.OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
    ASSERT_TRUE(w.SetTimer(7, 10, &CountTick));
    session.backend.TickTimers(2);
    EXPECT_EQ(config.DoModal(), 1);
    // When the nested run ends, the dialog below it on the stack is the running one again.
    EXPECT_EQ(ui::RunningDialog(), &main);
    EXPECT_EQ(ui::AfxMessageBox("outer"), 1);
  });
  session.backend.OnModal(res::IDD_CONFIG, [&](HeadlessWindow& w) {
    EXPECT_EQ(ui::RunningDialog(), &config);
    ASSERT_EQ(session.backend.Running().size(), 2u);
    session.backend.TickTimers(3);
    EXPECT_EQ(ui::AfxMessageBox("inner"), 1);
    w.End(1);
  });
  // Runs while a box is up, before AfxMessageBox returns. It runs for both boxes, so ticksInBox
  // ends with the value from the second.
  session.backend.OnMessageBox([&](const ui::headless::MessageBoxRecord&) {
    session.backend.TickTimers(1);
    ticksInBox = g_ticks;
  });
  EXPECT_EQ(main.DoModal(), 2);
  EXPECT_EQ(g_ticks, 7);
  EXPECT_EQ(ticksInBox, 7);
  const auto& boxes = session.backend.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "inner");
  // A box belongs to the dialog running when it is shown: config for the inner one, main for the
  // outer one.
  EXPECT_EQ(boxes[0].ownerTemplateId, res::IDD_CONFIG);
  EXPECT_EQ(boxes[1].ownerTemplateId, res::IDD_KOVA_INTERFACE_DIALOG);
  EXPECT_EQ(boxes[1].title, "KOVA_Interface");
  // After its run, a window's timers are gone: ticking reaches nothing.
  session.backend.TickTimers(5);
  EXPECT_EQ(g_ticks, 7);
}

TEST_F(DialogLayer, ControlsFollowTheLayout) {
  Dialog main(res::IDD_KOVA_INTERFACE_DIALOG);
  session.backend.OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](HeadlessWindow& w) {
    const int combo = res::IDC_COMBO;
    EXPECT_TRUE(w.HasControl(res::IDC_MSG));
    EXPECT_FALSE(w.HasControl(1004));
    EXPECT_EQ(w.Text(res::IDC_READ_TARGET), "Read trarget humidity setting");
    // Read-only panes refuse typing; edits take it, cut by the buffer size.
    EXPECT_FALSE(w.Type(res::IDC_RAW, "x"));
    EXPECT_TRUE(w.Type(res::IDC_TARGET_TEMP, "12345678901"));
    // The size counts the terminating zero: 10 leaves room for 9 of the 11 characters typed, and 1
    // leaves room for none.
    EXPECT_EQ(w.GetText(res::IDC_TARGET_TEMP, 10), "123456789");
    EXPECT_EQ(w.GetText(res::IDC_TARGET_TEMP, 1), "");
    // Sorted add (case-insensitive), insert at an index without sorting.
    EXPECT_EQ(w.ComboInsertString(combo, ui::kComboSortedPlace, "10:x"), 1);
    EXPECT_EQ(w.ComboInsertString(combo, ui::kComboSortedPlace, "1:a"), 2);  // before "1:Extended" whatever the case
    EXPECT_EQ(w.ComboInsertString(combo, 0, "zz"), 0);
    // Index -1 appends: three initial items, two sorted ones and "zz" make six, so "aa" lands at
    // 6. With seven items, index 8 lies beyond the end and is refused.
    EXPECT_EQ(w.ComboInsertString(combo, -1, "aa"), 6);
    EXPECT_EQ(w.ComboInsertString(combo, 8, "no"), -1);
    EXPECT_EQ(w.ComboFindStringExact(combo, "zz"), 0);
    EXPECT_EQ(w.ComboFindStringExact(combo, "z"), -1);
    EXPECT_EQ(w.ComboSetCurSel(combo, 6), 6);
    EXPECT_EQ(w.GetText(combo, 20), "aa");
    // Setting -1 clears both the selection and the text; the -1 returned is the new selection and
    // looks the same as a failure.
    EXPECT_EQ(w.ComboSetCurSel(combo, -1), -1);
    EXPECT_EQ(w.GetCurSel(combo), -1);
    EXPECT_EQ(w.GetText(combo, 20), "");
    EXPECT_TRUE(w.Select(combo, 2));
    EXPECT_TRUE(w.Type(combo, "typed"));
    // Typing drops the selection, so the field's text and the selected item cannot disagree.
    EXPECT_EQ(w.GetCurSel(combo), -1);
    EXPECT_EQ(w.ComboInsertString(res::IDC_MSG, 0, "x"), -1);
    w.End(1);
  });
  EXPECT_EQ(main.DoModal(), 1);
}

TEST(SortedComboIndex, AfterEveryItemThatDoesNotSortAfterItAsciiCaseIgnored) {
  const std::vector<std::string> items{"0:Normal", "1:Extended", "2:Binary"};
  // Folding to lower case decides "1:[": '[' is 0x5B, before 'e' (0x65) but after 'E' (0x45), so
  // folding to upper case would give 2. The last case needs bytes compared as unsigned; as
  // negative chars they would sort first and give 0.
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 0},
      {"0:NORMAL", 1},    // equal but for case: after the item
      {"10:x", 1},        // '0' sorts before ':'
      {"1:a", 1},         // 'a' before 'E' once case is ignored
      {"1:[", 1},         // compared as lower case: '[' before 'e'
      {"1:extended", 2},
      {"3", 3},
      {"\xBC\xB3", 3},  // code page 949 bytes sort after ASCII
  };
  for (const auto& [text, index] : cases) {
    EXPECT_EQ(ui::SortedComboIndex(items, text), index) << text;
  }
  EXPECT_EQ(ui::SortedComboIndex({}, "x"), 0u);
}

TEST_F(DialogLayer, TraceGoesToTheBackend) {
  ui::TraceOutput("Warning: line\n");
  EXPECT_EQ(session.backend.Traces(), (std::vector<std::string>{"Warning: line\n"}));
}

// The null backend alone: a dialog is initialised and cancelled as by Escape,
// its window reads back nothing, its Close goes to Cancel, a box is answered
// with OK, a modeless window lives until it is destroyed (at the latest with
// the backend), and a layout that does not exist makes no window.
TEST(NullBackend, RunsDialogsAndKeepsNothing) {
  g_calls.clear();
  // Declared outside the block so that it outlives the backend and can show what happens to a
  // window left open.
  MainLike open;
  {
    ui::headless::NullBackend null;
    ui::InstallBackend(&null);
    MainLikeMore main;
    EXPECT_EQ(main.DoModal(), 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "destroy+window"}));
    EXPECT_EQ(main.comboCountAtInit, -1) << "no headless script window";
    EXPECT_EQ(ui::RunningDialog(), nullptr);

    // The null backend runs no scripts, so this dialog makes its checks from within OnInitDialog
    // and keeps the results in its fields.
    struct Closing : Dialog {
      Closing() : Dialog(res::IDD_ABOUTBOX) {}
      bool OnInitDialog() override {
        ui::Window& w = *GetWindow();
        w.SetText(res::IDOK, "x");
        texts = w.GetText(res::IDOK, 20);
        inserted = w.ComboInsertString(res::IDC_COMBO, -1, "x");
        box = ui::AfxMessageBox("text");
        w.DefaultSysCommand(ui::kScClose, 0);
        // Copied at once, because the run is cancelled afterwards in any case; only the value at
        // this moment shows that the close command itself reached OnCancel.
        cancelledByClose = cancelled;
        return true;
      }
      void OnCancel() override {
        cancelled = true;
        Dialog::OnCancel();
      }
      // The start values differ from the expected results, so each check proves that the call
      // returned something.
      std::string texts = "unset";
      int inserted = 0, box = 0;
      bool cancelled = false, cancelledByClose = false;
    } about;
    EXPECT_EQ(about.DoModal(), 2);
    EXPECT_TRUE(about.cancelledByClose);
    EXPECT_EQ(about.texts, "");
    EXPECT_EQ(about.inserted, -1);
    EXPECT_EQ(about.box, 1);

    Dialog unknown(999);
    EXPECT_EQ(unknown.DoModal(), -1);

    MainLike left;
    ASSERT_TRUE(left.Create());
    ASSERT_TRUE(open.Create());
    ASSERT_NE(left.GetModelessWindow(), nullptr);
    left.DestroyWindow();
    EXPECT_EQ(left.GetWindow(), nullptr);
    EXPECT_NE(open.GetModelessWindow(), nullptr);
    // Drops the entries made so far, including those of `left`, so that what follows comes only
    // from the end of the block.
    g_calls.clear();
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroy+window"})) << "the open one goes with the backend";
  // The dialog object is still alive here, but it no longer points to the window that went with
  // the backend.
  EXPECT_EQ(open.GetWindow(), nullptr);
  // Leaves no backend installed for the tests that follow.
  ui::InstallBackend(nullptr);
}

}  // namespace
