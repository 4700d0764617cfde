// Modeless windows of the dialog layer on the headless backend: made and
// destroyed around a running modal dialog, closed by Escape and the close
// box, ticked with the modal timers; the monitor window's layout (anchors,
// drop-down list, check box, canvas, list) and the save-file dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "support/headless_script.h"
#include "ui/modeless.h"
#include "resources.h"

namespace {

namespace res = kova::res;
namespace ui = kova::ui;
using ui::headless::HeadlessWindow;
using ui::headless::Session;

int g_ticks = 0;
void CountTick(void*, unsigned, std::uintptr_t, std::uint32_t) { ++g_ticks; }

class Tool : public ui::Dialog {
 public:
  Tool() : Dialog(res::IDD_MONITOR) {}
  ~Tool() override { DestroyWindow(); }
  const ui::MessageMap* GetMessageMap() const override { return &kMap; }
  bool OnInitDialog() override {
    calls.push_back(GetModelessWindow() != nullptr ? "init modeless" : "init");
    GetWindow()->SetTimer(3, 100, &CountTick);
    return true;
  }
  void OnDestroyed() { calls.push_back("destroy"); }
  void OnSpan() { calls.push_back("span " + std::to_string(GetWindow()->GetCurSel(res::IDC_MON_SPAN))); }
  void OnCheck() { calls.push_back(std::string("check ") + (GetModelessWindow()->GetCheck(res::IDC_MON_RECONNECT) ? "on" : "off")); }
  void OnSized() { calls.push_back("size"); }
  std::vector<std::string> calls;

 private:
  static const ui::MessageMapEntry kEntries[];
  static const ui::MessageMap kMap;
};
const ui::MessageMapEntry Tool::kEntries[] = {
    ui::OnDestroyMsg(&Tool::OnDestroyed),
    ui::OnSelChange(res::IDC_MON_SPAN, &Tool::OnSpan),
    ui::OnClicked(res::IDC_MON_RECONNECT, &Tool::OnCheck),
    ui::OnSizeMsg(&Tool::OnSized),
};
const ui::MessageMap Tool::kMap{nullptr, Tool::kEntries};

class Owner : public ui::Dialog {
 public:
  Owner() : Dialog(res::IDD_ABOUTBOX) {}
};

class Keyed : public ui::Dialog {
 public:
  Keyed() : Dialog(res::IDD_ABOUTBOX) {}
  const ui::MessageMap* GetMessageMap() const override { return &kMap; }
  void OnSys(unsigned command, std::intptr_t) { commands.push_back(command); }
  std::vector<unsigned> commands;

 private:
  static const ui::MessageMapEntry kEntries[];
  static const ui::MessageMap kMap;
};
const ui::MessageMapEntry Keyed::kEntries[] = {ui::OnSysCommandMsg(&Keyed::OnSys)};
const ui::MessageMap Keyed::kMap{nullptr, Keyed::kEntries};

TEST(ModelessLayer, OpensBesideTheRunningDialogAndClosesByEscapeOrCloseBox) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Escape");
    Session s;
    Owner owner;
    Tool tool;
    s.backend.OnModal(res::IDD_ABOUTBOX, [&](HeadlessWindow&) {
      ASSERT_TRUE(tool.Create());
      EXPECT_TRUE(tool.IsModeless());
      // Returns at once: the modal run is still the innermost one.
      EXPECT_EQ(ui::RunningDialog(), &owner);
      EXPECT_EQ(s.backend.Top()->TemplateId(), res::IDD_ABOUTBOX);
      ASSERT_EQ(s.backend.ModelessWindows().size(), 1u);
      HeadlessWindow& w = *s.backend.ModelessWindows()[0];
      EXPECT_EQ(w.GetDialog().TemplateId(), res::IDD_MONITOR);
      g_ticks = 0;
      s.backend.TickTimers(3);
      EXPECT_EQ(g_ticks, 3);
      EXPECT_TRUE(closeBox ? w.SysCommand(ui::kScClose) : w.PressEscape());
      EXPECT_TRUE(w.Destroyed());
      EXPECT_FALSE(w.HasTimer(3));
      EXPECT_EQ(tool.GetWindow(), nullptr);
      EXPECT_FALSE(tool.IsModeless());
      s.backend.TickTimers(2);
      EXPECT_EQ(g_ticks, 3);
      // The owner's run goes on.
      EXPECT_FALSE(s.backend.Top()->Ended());
    });
    EXPECT_EQ(owner.DoModal(), 2);
    EXPECT_EQ(tool.calls, (std::vector<std::string>{"init modeless", "destroy"}));
    const auto& e = s.backend.Events();
    EXPECT_NE(std::find(e.begin(), e.end(), "Create 140 owner 100"), e.end());
    // Opened again: a new window.
    ASSERT_TRUE(tool.Create());
    EXPECT_EQ(tool.calls.back(), "init modeless");
  }
}

// A timer's callback is given only the window the timer was set on: the
// layer finds the dialog, modal or modeless, whose window that is now, and
// none once that window has gone.
ui::Dialog* g_found = nullptr;
void FindOwnDialog(void* window, unsigned, std::uintptr_t, std::uint32_t) { g_found = ui::DialogOfWindow(window); }

TEST(ModelessLayer, ATimersCallbackFindsItsDialogByItsWindow) {
  Session s;
  Owner owner;
  Tool tool;
  void* ownerWindow = nullptr;
  s.backend.OnModal(res::IDD_ABOUTBOX, [&](HeadlessWindow& w) {
    ownerWindow = w.Native();
    ASSERT_TRUE(tool.Create());
    HeadlessWindow& m = *s.backend.ModelessWindows()[0];
    EXPECT_EQ(ui::DialogOfWindow(ownerWindow), &owner);
    EXPECT_EQ(ui::DialogOfWindow(m.Native()), &tool);
    EXPECT_EQ(ui::DialogOfWindow(nullptr), nullptr);

    ASSERT_TRUE(w.SetTimer(9, 10, &FindOwnDialog));
    g_found = nullptr;
    s.backend.TickTimers(1);
    EXPECT_EQ(g_found, &owner);
    ASSERT_TRUE(w.KillTimer(9));
    ASSERT_TRUE(m.SetTimer(9, 10, &FindOwnDialog));
    g_found = nullptr;
    s.backend.TickTimers(1);
    EXPECT_EQ(g_found, &tool);

    EXPECT_TRUE(m.PressEscape());
    EXPECT_EQ(ui::DialogOfWindow(m.Native()), nullptr);
  });
  EXPECT_EQ(owner.DoModal(), 2);
  EXPECT_EQ(ui::DialogOfWindow(ownerWindow), nullptr);
}

TEST(ModelessLayer, WithoutModelessWindowsCreateFailsAndNothingIsShown) {
  Session s;
  s.backend.OfferModeless(false);
  Tool tool;
  EXPECT_FALSE(tool.Create());
  EXPECT_EQ(tool.GetWindow(), nullptr);
  EXPECT_TRUE(tool.calls.empty());
  EXPECT_EQ(ui::SaveFileDialog({"Record", "a.csv", "CSV files", "*.csv"}), std::nullopt);

  s.backend.OfferModeless(true);
  s.backend.FailCreate(res::IDD_MONITOR);
  EXPECT_FALSE(tool.Create());
  EXPECT_FALSE(tool.IsModeless());
}

TEST(ModelessLayer, DestroyedWithItsDialogOrWithTheBackend) {
  {
    Session s;
    std::optional<Tool> tool(std::in_place);
    ASSERT_TRUE(tool->Create());
    HeadlessWindow* w = s.backend.ModelessWindows()[0];
    // The dialog's own destructor takes its window away.
    tool.reset();
    EXPECT_TRUE(w->Destroyed());
    EXPECT_TRUE(s.backend.ModelessWindows().empty());
  }
  Tool tool;
  {
    Session s;
    ASSERT_TRUE(tool.Create());
    // The session (backend) ends first: the window goes with it, and the
    // dialog's later destruction touches nothing.
  }
  EXPECT_EQ(tool.GetWindow(), nullptr);
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"init modeless", "destroy"}));
}

TEST(ModelessLayer, TakenAwayByThePlatformTheDialogIsNoLongerModeless) {
  // The window destroyed from outside the dialog (as with its owner), not
  // through DestroyWindow: the dialog is an ordinary one again, and run
  // modally its EndDialog ends the run.
  Session s;
  Tool tool;
  ASSERT_TRUE(tool.Create());
  s.backend.DestroyModeless(*s.backend.ModelessWindows()[0]);
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"init modeless", "destroy"}));
  EXPECT_FALSE(tool.IsModeless());
  EXPECT_EQ(tool.GetModelessWindow(), nullptr);
  s.backend.OnModal(res::IDD_MONITOR, [&](HeadlessWindow& w) {
    EXPECT_FALSE(w.Modeless());
    tool.EndDialog(res::IDOK);
    EXPECT_TRUE(w.Ended());
    EXPECT_FALSE(w.Destroyed());
  });
  EXPECT_EQ(tool.DoModal(), res::IDOK);
}

TEST(ModelessLayer, EnterClosesAModelessWindowOnlyWhenItHasAnOkButton) {
  // Enter is the OK button; without one (the monitor) it does nothing, and
  // Escape still closes the window.
  const struct {
    int templateId;
    bool staysOnEnter;
  } cases[] = {{res::IDD_MONITOR, true}, {res::IDD_ABOUTBOX, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateId);
    Session s;
    ui::Dialog dialog(c.templateId);
    ASSERT_TRUE(dialog.Create());
    HeadlessWindow& w = *s.backend.ModelessWindows()[0];
    EXPECT_TRUE(w.PressEnter());
    EXPECT_EQ(w.Destroyed(), !c.staysOnEnter);
    EXPECT_EQ(dialog.IsModeless(), c.staysOnEnter);
    if (!c.staysOnEnter) continue;
    EXPECT_TRUE(w.PressEscape());
    EXPECT_TRUE(w.Destroyed());
    EXPECT_FALSE(dialog.IsModeless());
  }
}

TEST(ModelessLayer, MonitorLayoutControlsAndTheirEvents) {
  Session s;
  Tool tool;
  ASSERT_TRUE(tool.Create());
  HeadlessWindow& w = *s.backend.ModelessWindows()[0];
  ui::ModelessWindow& mw = w;

  // The drop-down list: items in the layout's order, not sorted, no field
  // to type in; only the person's pick is a SelChange.
  ASSERT_EQ(w.ComboGetCount(res::IDC_MON_SPAN), 4);
  EXPECT_EQ(w.ComboGetItem(res::IDC_MON_SPAN, 0), "1 min");
  EXPECT_EQ(w.ComboGetItem(res::IDC_MON_SPAN, 3), "All");
  EXPECT_FALSE(w.Type(res::IDC_MON_SPAN, "5 min"));
  w.ComboSetCurSel(res::IDC_MON_SPAN, 1);
  EXPECT_TRUE(w.Select(res::IDC_MON_SPAN, 2));
  EXPECT_FALSE(w.Select(res::IDC_MON_SPAN, 4));

  // The check box: a click toggles, then its command.
  EXPECT_FALSE(mw.GetCheck(res::IDC_MON_RECONNECT));
  EXPECT_TRUE(w.Click(res::IDC_MON_RECONNECT));
  mw.SetCheck(res::IDC_MON_RECONNECT, false);
  EXPECT_TRUE(w.Click(res::IDC_MON_RECONNECT));
  EXPECT_EQ(tool.calls, (std::vector<std::string>{"init modeless", "span 2", "check on", "check on"}));

  // Resizing: the plot and the list grow across and share the extra height
  // (the plot grows by half of it, the list moves down by that half and
  // grows by the rest), the right column moves right, the fields grow
  // across; never below the layout size.
  const ui::Rect plot0 = w.Control(res::IDC_MON_TREND)->rect;
  const ui::Rect list0 = w.Control(res::IDC_MON_FRAMES)->rect;
  const ui::Rect span0 = w.Control(res::IDC_MON_SPAN)->rect;
  ASSERT_TRUE(w.Resize(w.GetClientRect().Width() + 100, w.GetClientRect().Height() + 60));
  EXPECT_EQ(tool.calls.back(), "size");
  const ui::Rect plot1 = w.Control(res::IDC_MON_TREND)->rect;
  const ui::Rect list1 = w.Control(res::IDC_MON_FRAMES)->rect;
  const ui::Rect span1 = w.Control(res::IDC_MON_SPAN)->rect;
  EXPECT_EQ(plot1.Width(), plot0.Width() + 100);
  EXPECT_EQ(plot1.Height(), plot0.Height() + 30);
  EXPECT_EQ(list1.top, list0.top + 30);
  EXPECT_EQ(list1.Width(), list0.Width() + 100);
  EXPECT_EQ(list1.Height(), list0.Height() + 30);
  EXPECT_LT(plot1.bottom, list1.top);
  EXPECT_EQ(span1.left, span0.left + 100);
  EXPECT_EQ(span1.Width(), span0.Width());
  EXPECT_EQ(mw.GetControlRect(res::IDC_MON_TREND).Width(), plot1.Width());
  ASSERT_TRUE(w.Resize(10, 10));
  EXPECT_EQ(w.Control(res::IDC_MON_TREND)->rect, w.Control(res::IDC_MON_TREND)->layoutRect);
  EXPECT_EQ(w.GetClientRect(), w.LayoutClientRect());

  // Placement is kept as set (never below the layout size).
  mw.MoveWindow(ui::Rect{40, 50, 41, 51});
  EXPECT_EQ(mw.GetWindowRect().left, 40);
  EXPECT_EQ(mw.GetWindowRect().Width(), w.GetClientRect().Width());

  // The canvas keeps the last drawing and every changed part.
  ui::Drawing d;
  d.shapes.push_back(ui::FillShape{ui::Rect{0, 0, 5, 5}, ui::Rgb{1, 2, 3}});
  mw.SetDrawing(res::IDC_MON_TREND, d, std::nullopt);
  mw.SetDrawing(res::IDC_MON_TREND, d, ui::Rect{3, 0, 4, 10});
  mw.SetDrawing(res::IDC_MON_FRAMES, d, std::nullopt);  // not a canvas: ignored
  ASSERT_EQ(w.Control(res::IDC_MON_TREND)->changed.size(), 2u);
  EXPECT_EQ(w.Control(res::IDC_MON_TREND)->changed[1]->left, 3);
  EXPECT_EQ(w.Control(res::IDC_MON_TREND)->drawing.shapes.size(), 1u);
  EXPECT_TRUE(w.Control(res::IDC_MON_FRAMES)->rows.empty());

  // The list: rows at the bottom; in view of the newest only when scrolled there.
  const std::vector<std::string> row{"a", "b"};
  EXPECT_TRUE(mw.ListAtEnd(res::IDC_MON_FRAMES));
  mw.ListAppend(res::IDC_MON_FRAMES, row);
  mw.ListAppend(res::IDC_MON_FRAMES, row);
  EXPECT_FALSE(mw.ListAtEnd(res::IDC_MON_FRAMES));
  mw.ListScrollToEnd(res::IDC_MON_FRAMES);
  EXPECT_TRUE(mw.ListAtEnd(res::IDC_MON_FRAMES));
  w.ScrollListUp(res::IDC_MON_FRAMES);
  EXPECT_FALSE(mw.ListAtEnd(res::IDC_MON_FRAMES));
  mw.ListDeleteFront(res::IDC_MON_FRAMES, 5);
  EXPECT_EQ(mw.ListCount(res::IDC_MON_FRAMES), 0);
  EXPECT_EQ(mw.ListCount(res::IDC_MON_PORT), -1);
}

TEST(ModelessLayer, CtrlKeysAndTheSaveFileDialog) {
  Session s;
  Owner owner;
  Keyed keyed;
  std::optional<std::string> chosen;
  s.backend.OnSaveFile([](const ui::SaveFileRequest& r) -> std::optional<std::string> {
    return "/tmp/" + r.suggestedName;
  });
  s.backend.OnModal(res::IDD_ABOUTBOX, [&](HeadlessWindow& w) {
    EXPECT_FALSE(w.AddSysCommandKey('m', 0x20));
    EXPECT_TRUE(w.AddSysCommandKey('M', 0x20));
    EXPECT_FALSE(w.PressCtrl('N'));
    EXPECT_TRUE(w.PressCtrl('M'));
    chosen = ui::SaveFileDialog({"Record frames", "run.csv", "CSV files", "*.csv"});
  });
  keyed.DoModal();
  EXPECT_EQ(keyed.commands, std::vector<unsigned>{0x20});
  EXPECT_EQ(chosen, "/tmp/run.csv");
  ASSERT_EQ(s.backend.SaveFileRequests().size(), 1u);
  EXPECT_EQ(s.backend.SaveFileRequests()[0].filterPattern, "*.csv");
}

TEST(AnchoredRect, MovesOrGrowsAsTheStyleSays) {
  const ui::Rect r{10, 20, 30, 50};
  struct Case {
    std::uint32_t style;
    ui::Rect expected;
  } cases[] = {
      {0, {10, 20, 30, 50}},
      {res::kFollowRight, {17, 20, 37, 50}},
      {res::kGrowWidth, {10, 20, 37, 50}},
      {res::kFollowBottom, {10, 25, 30, 55}},
      {res::kGrowHeight, {10, 20, 30, 55}},
      {res::kGrowWidth | res::kFollowBottom, {10, 25, 37, 55}},
  };
  for (const Case& c : cases) {
    const ui::Rect got = ui::AnchoredRect(r, c.style, 7, 5);
    EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
              std::vector<int>({c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
        << c.style;
  }
  // Two controls sharing the extra height: an odd pixel goes to the lower.
  const ui::Rect upper = ui::AnchoredRect(r, res::kShareHeightUpper | res::kGrowWidth, 7, 5);
  const ui::Rect lower = ui::AnchoredRect(ui::Rect{10, 50, 30, 80}, res::kShareHeightLower, 7, 5);
  EXPECT_EQ(upper, (ui::Rect{10, 20, 37, 52}));
  EXPECT_EQ(lower, (ui::Rect{10, 52, 30, 85}));
  // Smaller than the layout: nothing moves.
  const ui::Rect same = ui::AnchoredRect(r, res::kFollowRight | res::kGrowHeight, -5, -5);
  EXPECT_EQ(same.left, 10);
  EXPECT_EQ(same.bottom, 50);
}

}  // namespace
