// The Win32 backend's modeless windows and the controls of the monitor's
// layout, in-process under wine: a window beside its running owner (which
// keeps working), closed by Escape and the close box, placed again where it
// was, controls that follow the layout's anchors, canvases painted from
// shapes (only where they changed), check boxes, drop-down lists, lists of
// rows, text colours, Ctrl+letter keys and the save-file dialog. Everything
// runs inside the modal run of a host dialog, as the program's monitor runs
// inside the main dialog's; a watchdog ends a run that does not end itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#undef MessageBox

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/modeless.h"
#include "win32/res_tables.h"
#include "win32/win32_backend.h"
#include "wine_test_support.h"

namespace {

using kova::winetest::ClassOf;
using kova::winetest::ClientRectOfChild;
using kova::winetest::DialogUnits;
using kova::winetest::FileNameEdit;
using kova::winetest::WindowTextOf;

namespace ui = kova::ui;
namespace res = kova::res;

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kWatchdogTimer = 99;

// Runs the thread's messages, as any loop of the program does (the backend's
// key hook sees them), until `done` holds or `ms` have passed.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= ms) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}
void Pump(DWORD ms) { PumpUntil([] { return false; }, ms); }

// The monitor's layout with handlers that record what reaches them.
class Panel : public ui::Dialog {
 public:
  Panel() : Dialog(res::IDD_MONITOR) {}
  std::vector<int> commands;
  std::vector<int> selChanges;
  int sizes = 0;
  int destroys = 0;

  HWND Hwnd() const { return static_cast<HWND>(GetSafeHwnd()); }
  HWND Item(int id) const { return GetDlgItem(Hwnd(), id); }
  ui::ModelessWindow& W() const { return *GetModelessWindow(); }
  const ui::MessageMap* GetMessageMap() const override;
  void OnReconnect() { commands.push_back(res::IDC_MON_RECONNECT); }
  void OnSpan() { selChanges.push_back(res::IDC_MON_SPAN); }
  void OnSized() { ++sizes; }
  void OnDestroyed() { ++destroys; }
};

const ui::MessageMapEntry kPanelEntries[] = {
    ui::OnClicked<Panel>(res::IDC_MON_RECONNECT, &Panel::OnReconnect),
    ui::OnSelChange<Panel>(res::IDC_MON_SPAN, &Panel::OnSpan),
    ui::OnSizeMsg<Panel>(&Panel::OnSized),
    ui::OnDestroyMsg<Panel>(&Panel::OnDestroyed),
};
const ui::MessageMap kPanelMap{nullptr, kPanelEntries};
const ui::MessageMap* Panel::GetMessageMap() const { return &kPanelMap; }

// The main dialog's layout, running modally: the scenario runs from its first
// timer tick (the host is on the screen by then), then the run ends.
class Host : public ui::Dialog {
 public:
  Host() : Dialog(res::IDD_KOVA_INTERFACE_DIALOG) {}
  std::function<void(Host&)> scenario;
  std::vector<unsigned> sysCommands;
  int ticks = 0;

  HWND Hwnd() const { return static_cast<HWND>(GetSafeHwnd()); }
  ui::Window& W() const { return *GetWindow(); }
  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override;
  void OnSys(unsigned command, std::intptr_t param) {
    if (command >= 0xF000) {
      W().DefaultSysCommand(command, param);
    } else {
      sysCommands.push_back(command);
    }
  }

  bool started = false;
};

const ui::MessageMapEntry kHostEntries[] = {ui::OnSysCommandMsg<Host>(&Host::OnSys)};
const ui::MessageMap kHostMap{nullptr, kHostEntries};
const ui::MessageMap* Host::GetMessageMap() const { return &kHostMap; }

Host* g_host = nullptr;

void HostTick(void*, unsigned, std::uintptr_t, std::uint32_t) {
  Host* h = g_host;
  if (h == nullptr) return;
  ++h->ticks;
  if (h->started || !IsWindowVisible(h->Hwnd())) return;
  h->started = true;  // ticks keep coming inside the scenario's own loops
  if (h->scenario) h->scenario(*h);
  h->EndDialog(1);
}

void Watchdog(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (ui::Dialog* d = ui::RunningDialog()) d->EndDialog(99);
}

bool Host::OnInitDialog() {
  g_host = this;
  W().SetTimer(kWatchdogTimer, 30000, Watchdog);
  W().SetTimer(kTickTimer, 10, HostTick);
  return true;
}

class Win32Modeless : public ::testing::Test {
 protected:
  void SetUp() override { ui::InstallBackend(&kova::ui::win32::Instance()); }
  void TearDown() override {
    g_host = nullptr;
    ui::InstallBackend(nullptr);
  }
  // Runs `scenario` inside a host's modal run; the run must end by itself.
  static void RunInHost(const std::function<void(Host&)>& scenario) {
    Host host;
    host.scenario = scenario;
    EXPECT_EQ(host.DoModal(), 1) << "the scenario did not finish before the watchdog";
    EXPECT_TRUE(host.started);
  }
};

// The window beside its owner: made and shown at once, owned by the running
// dialog without disabling it, sizable with the program's icon; its caption
// and its controls' texts are their names; the owner's timer keeps ticking.
TEST_F(Win32Modeless, WindowBesideItsOwnerWithItsNames) {
  RunInHost([](Host& host) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    HWND h = panel.Hwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetWindow(h, GW_OWNER), host.Hwnd());
    EXPECT_TRUE(IsWindowEnabled(host.Hwnd())) << "the main dialog keeps working";
    const auto style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(reinterpret_cast<void*>(SendMessageW(h, WM_GETICON, ICON_BIG, 0)),
              kova::ui::win32::IconHandle(res::IDR_MAINFRAME));
    EXPECT_NE(SendMessageW(h, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(WindowTextOf(h), L"Monitor");

    struct Expected {
      int id;
      const wchar_t* cls;
      const wchar_t* text;
    };
    const Expected controls[] = {
        {res::IDC_MON_TREND, L"Static", L"Trend"},
        {res::IDC_MON_FRAMES, L"SysListView32", L"Frames"},
        {res::IDC_MON_RECONNECT, L"Button", L"Reconnect automatically"},
        {res::IDC_MON_RECORD, L"Button", L"Record..."},
        {res::IDC_MON_STOP, L"Button", L"Stop"},
        {res::IDC_MON_SPAN, L"ComboBox", nullptr},
        {res::IDC_MON_PORT, L"Edit", L""},
    };
    for (const Expected& c : controls) {
      SCOPED_TRACE(c.id);
      HWND item = panel.Item(c.id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(ClassOf(item), c.cls);
      if (c.text != nullptr) {
        EXPECT_EQ(WindowTextOf(item), c.text);
      }
    }
    const auto canvasStyle = static_cast<DWORD>(GetWindowLongW(panel.Item(res::IDC_MON_TREND), GWL_STYLE));
    EXPECT_EQ(canvasStyle & SS_TYPEMASK, static_cast<DWORD>(SS_OWNERDRAW));
    const auto checkStyle = static_cast<DWORD>(GetWindowLongW(panel.Item(res::IDC_MON_RECONNECT), GWL_STYLE));
    EXPECT_EQ(checkStyle & BS_TYPEMASK, static_cast<DWORD>(BS_AUTOCHECKBOX));
    const auto spanStyle = static_cast<DWORD>(GetWindowLongW(panel.Item(res::IDC_MON_SPAN), GWL_STYLE));
    EXPECT_EQ(spanStyle & 3, static_cast<DWORD>(CBS_DROPDOWNLIST));
    const auto listStyle = static_cast<DWORD>(GetWindowLongW(panel.Item(res::IDC_MON_FRAMES), GWL_STYLE));
    EXPECT_EQ(listStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_TRUE(GetWindowLongW(panel.Item(res::IDC_MON_PORT), GWL_STYLE) & ES_READONLY);

    const int before = host.ticks;
    Pump(300);
    EXPECT_GT(host.ticks, before + 5) << "the owner's timer ticks while the window is open";
    EXPECT_TRUE(IsWindow(h));
  });
}

struct CloseCase {
  const char* name;
  std::function<void(Panel&)> close;
};

// Escape in any of its controls, the close box and the system menu's Close
// take the window away through the dialog (its destroy handler runs once);
// Enter and Tab do not reach the owner.
TEST_F(Win32Modeless, EscapeAndTheCloseBoxCloseIt) {
  const CloseCase cases[] = {
      {"Escape in the port field",
       [](Panel& p) { PostMessageW(p.Item(res::IDC_MON_PORT), WM_KEYDOWN, VK_ESCAPE, 1); }},
      {"Escape in the list",
       [](Panel& p) { PostMessageW(p.Item(res::IDC_MON_FRAMES), WM_KEYDOWN, VK_ESCAPE, 1); }},
      {"close box", [](Panel& p) { PostMessageW(p.Hwnd(), WM_CLOSE, 0, 0); }},
      {"system menu Close", [](Panel& p) { PostMessageW(p.Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunInHost([&](Host& host) {
      Panel panel;
      ASSERT_TRUE(panel.Create());
      HWND h = panel.Hwnd();
      c.close(panel);
      EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
      EXPECT_EQ(panel.destroys, 1);
      EXPECT_EQ(panel.GetWindow(), nullptr);
      EXPECT_TRUE(IsWindow(host.Hwnd())) << "the owner stays";
      // Made again, the same dialog object gets a new window.
      ASSERT_TRUE(panel.Create());
      EXPECT_TRUE(IsWindow(panel.Hwnd()));
      panel.DestroyWindow();
      EXPECT_EQ(panel.destroys, 2);
    });
  }
}

// Tab moves the focus inside the window (its dialog manager runs under the
// owner's loop); Enter in a field of a window without an OK button leaves it
// open, and neither key reaches the owner.
TEST_F(Win32Modeless, DialogKeysBelongToTheWindowThatHasThem) {
  RunInHost([](Host& host) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    SetFocus(panel.Item(res::IDC_MON_PORT));
    ASSERT_EQ(GetFocus(), panel.Item(res::IDC_MON_PORT));
    PostMessageW(panel.Item(res::IDC_MON_PORT), WM_KEYDOWN, VK_TAB, 1);
    Pump(100);
    EXPECT_EQ(GetFocus(), panel.Item(res::IDC_MON_PASSED));
    PostMessageW(panel.Item(res::IDC_MON_PASSED), WM_KEYDOWN, VK_RETURN, 1);
    Pump(100);
    EXPECT_TRUE(IsWindow(panel.Hwnd())) << "Enter does not close it";
    EXPECT_EQ(panel.destroys, 0);
    EXPECT_TRUE(IsWindow(host.Hwnd()));
    panel.DestroyWindow();
  });
}

// Placed where it was: the outer frame read back is the one set, and never
// below the layout's size. A new window opens at the layout's default size.
TEST_F(Win32Modeless, OpenedAgainWhereItWas) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    const res::DialogSpec* spec = res::FindDialog(res::IDD_MONITOR);
    ASSERT_NE(spec, nullptr);
    const ui::Rect opened = panel.W().GetWindowRect();
    RECT client{};
    GetClientRect(panel.Hwnd(), &client);
    const RECT defaultClient = DialogUnits(panel.Hwnd(), 0, 0, spec->defaultCx, spec->defaultCy);
    EXPECT_EQ(client.right, defaultClient.right);
    EXPECT_EQ(client.bottom, defaultClient.bottom);
    const int borderX = opened.Width() - client.right, borderY = opened.Height() - client.bottom;
    const ui::Rect moved{opened.left + 37, opened.top + 23, opened.right + 37 - 120, opened.bottom + 23 - 80};
    panel.W().MoveWindow(moved);
    const ui::Rect where = panel.W().GetWindowRect();
    EXPECT_EQ(where, moved);
    panel.DestroyWindow();

    ASSERT_TRUE(panel.Create());
    EXPECT_EQ(panel.W().GetWindowRect().Width(), opened.Width()) << "a new window has the default size";
    panel.W().MoveWindow(where);
    EXPECT_EQ(panel.W().GetWindowRect(), moved);
    panel.W().MoveWindow({10, 20, 30, 40});
    const ui::Rect small = panel.W().GetWindowRect();
    const RECT layoutClient = DialogUnits(panel.Hwnd(), 0, 0, spec->cx, spec->cy);
    EXPECT_EQ(small.left, 10);
    EXPECT_EQ(small.top, 20);
    EXPECT_EQ(small.Width(), layoutClient.right + borderX);
    EXPECT_EQ(small.Height(), layoutClient.bottom + borderY);
    panel.DestroyWindow();
  });
}

// Growing the window moves and grows each control as its layout style says;
// shrinking it below the layout stops at the layout; the dialog hears of
// each change of size.
TEST_F(Win32Modeless, ControlsFollowTheirAnchors) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    HWND h = panel.Hwnd();
    const res::DialogSpec* spec = res::FindDialog(res::IDD_MONITOR);
    ASSERT_NE(spec, nullptr);
    const RECT layoutClient = DialogUnits(h, 0, 0, spec->cx, spec->cy);
    // From the layout's size, the smallest (it opens at its default size).
    SetWindowPos(h, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER);
    RECT frame{};
    GetWindowRect(h, &frame);
    const int sizesBefore = panel.sizes;

    struct Step {
      int dw, dh;
    };
    for (const Step step : {Step{150, 90}, Step{40, 0}, Step{0, 70}, Step{-60, -60}}) {
      SCOPED_TRACE(std::to_string(step.dw) + "," + std::to_string(step.dh));
      SetWindowPos(h, nullptr, 0, 0, frame.right - frame.left + step.dw, frame.bottom - frame.top + step.dh,
                   SWP_NOMOVE | SWP_NOZORDER);
      RECT client{};
      GetClientRect(h, &client);
      const int dx = client.right - layoutClient.right;
      const int dy = client.bottom - layoutClient.bottom;
      EXPECT_EQ(dx, std::max(step.dw, 0));
      EXPECT_EQ(dy, std::max(step.dh, 0));
      HWND child = GetWindow(h, GW_CHILD);
      for (const res::ControlSpec& c : spec->controls) {
        ASSERT_NE(child, nullptr);
        SCOPED_TRACE(c.text != nullptr ? c.text : "");
        const RECT l = DialogUnits(h, c.x, c.y, c.cx, c.cy);
        const ui::Rect want = ui::AnchoredRect({l.left, l.top, l.right, l.bottom}, c.style, dx, dy);
        const RECT got = ClientRectOfChild(h, child);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right - got.left, want.Width());
        // A drop-down's window is its closed field; its layout height is
        // that of the open list.
        if (c.kind != res::ControlKind::DropList) {
          EXPECT_EQ(got.bottom - got.top, want.Height());
        }
        child = GetWindow(child, GW_HWNDNEXT);
      }
    }
    EXPECT_GE(panel.sizes - sizesBefore, 3);
    // Back at the layout size (the last step was clamped there): the canvas's
    // size as the program asks for it is its layout size again.
    const auto trend = std::find_if(spec->controls.begin(), spec->controls.end(),
                                    [](const res::ControlSpec& c) { return c.id == res::IDC_MON_TREND; });
    ASSERT_NE(trend, spec->controls.end());
    const RECT t = DialogUnits(h, trend->x, trend->y, trend->cx, trend->cy);
    EXPECT_EQ(panel.W().GetControlRect(res::IDC_MON_TREND), (ui::Rect{0, 0, t.right - t.left, t.bottom - t.top}));
    panel.DestroyWindow();
  });
}

COLORREF Colour(ui::Rgb c) { return RGB(c.r, c.g, c.b); }

// Pixels of a window read back from its own device context.
class Pixels {
 public:
  explicit Pixels(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~Pixels() { ReleaseDC(hwnd_, dc_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // How many pixels of the box are close to `colour` (text is smoothed).
  int Near(const RECT& box, COLORREF colour) const {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        const COLORREF p = At(x, y);
        if (std::abs(GetRValue(p) - GetRValue(colour)) < 60 && std::abs(GetGValue(p) - GetGValue(colour)) < 60 &&
            std::abs(GetBValue(p) - GetBValue(colour)) < 60) {
          ++n;
        }
      }
    }
    return n;
  }

 private:
  HWND hwnd_;
  HDC dc_;
};

constexpr ui::Rgb kWhite{255, 255, 255};
constexpr ui::Rgb kGreen{0, 160, 0};
constexpr ui::Rgb kRed{220, 0, 0};
constexpr ui::Rgb kBlue{0, 0, 230};
constexpr ui::Rgb kYellow{250, 220, 0};

// A canvas shows its drawing: the background, then the shapes in order
// (later ones over earlier), clipped to the canvas; texts placed by their
// anchor; polylines as wide as asked.
TEST_F(Win32Modeless, CanvasPaintsTheShapesInOrder) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    HWND canvas = panel.Item(res::IDC_MON_TREND);
    const ui::Rect size = panel.W().GetControlRect(res::IDC_MON_TREND);
    ASSERT_GT(size.Width(), 200);
    ASSERT_GT(size.Height(), 100);
    ui::Drawing d;
    d.background = kWhite;
    d.shapes.push_back(ui::FillShape{{10, 10, 60, 40}, kGreen});
    d.shapes.push_back(ui::FillShape{{30, 20, 80, 50}, kRed});  // over the green one
    // Past the canvas's right edge: cut at it.
    d.shapes.push_back(ui::FillShape{{size.right - 20, 60, size.right + 200, 70}, kYellow});
    d.shapes.push_back(ui::PolylineShape{{{10, 80}, {100, 80}, {100, 95}}, kBlue, 3});
    d.shapes.push_back(ui::PolylineShape{{{150, 10}}, kRed, 1});  // one point: nothing
    d.shapes.push_back(ui::TextShape{{size.right - 10, size.bottom - 5}, ui::HAlign::Right, ui::VAlign::Bottom,
                                     kBlue, "25.0 \xA1\xC9"});
    panel.W().SetDrawing(res::IDC_MON_TREND, d, std::nullopt);
    UpdateWindow(panel.Hwnd());
    UpdateWindow(canvas);

    Pixels px(canvas);
    EXPECT_EQ(px.At(2, 2), Colour(kWhite));
    EXPECT_EQ(px.At(15, 15), Colour(kGreen));
    EXPECT_EQ(px.At(45, 30), Colour(kRed)) << "the later shape is on top";
    EXPECT_EQ(px.At(70, 45), Colour(kRed));
    EXPECT_EQ(px.At(55, 15), Colour(kGreen));
    EXPECT_EQ(px.At(150, 10), Colour(kWhite));
    EXPECT_EQ(px.At(size.right - 5, 65), Colour(kYellow));
    EXPECT_EQ(px.At(50, 80), Colour(kBlue));
    EXPECT_EQ(px.At(50, 81), Colour(kBlue)) << "3 pixels wide";
    EXPECT_EQ(px.At(100, 90), Colour(kBlue));
    EXPECT_EQ(px.At(50, 85), Colour(kWhite));
    // The text ends left of and above its anchor.
    const RECT before{size.right - 90, size.bottom - 30, size.right - 10, size.bottom - 5};
    const RECT after{size.right - 9, size.bottom - 30, size.right, size.bottom};
    EXPECT_GT(px.Near(before, Colour(kBlue)), 10);
    EXPECT_EQ(px.Near(after, Colour(kBlue)), 0);
    // Nothing past the canvas: the dialog's face right of it.
    Pixels dialog(panel.Hwnd());
    const RECT r = ClientRectOfChild(panel.Hwnd(), canvas);
    EXPECT_NE(dialog.At(r.right + 2, r.top + 65), Colour(kYellow));
    panel.DestroyWindow();
  });
}

// A new drawing with a changed part repaints that part only: the rest of
// the canvas keeps the pixels of the last paint, and the part left invalid is
// exactly the one given.
TEST_F(Win32Modeless, CanvasRepaintsOnlyTheChangedPart) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    HWND canvas = panel.Item(res::IDC_MON_TREND);
    UpdateWindow(panel.Hwnd());
    ui::Drawing white;
    white.background = kWhite;
    panel.W().SetDrawing(res::IDC_MON_TREND, white, std::nullopt);
    UpdateWindow(canvas);

    ui::Drawing green;
    green.background = kGreen;
    const ui::Rect strip{100, 0, 110, 60};
    panel.W().SetDrawing(res::IDC_MON_TREND, green, strip);
    RECT invalid{};
    ASSERT_TRUE(GetUpdateRect(canvas, &invalid, FALSE));
    EXPECT_EQ(invalid.left, strip.left);
    EXPECT_EQ(invalid.top, strip.top);
    EXPECT_EQ(invalid.right, strip.right);
    EXPECT_EQ(invalid.bottom, strip.bottom);
    UpdateWindow(canvas);
    EXPECT_FALSE(GetUpdateRect(canvas, nullptr, FALSE)) << "painting leaves nothing invalid";
    {
      Pixels px(canvas);
      EXPECT_EQ(px.At(100, 0), Colour(kGreen));
      EXPECT_EQ(px.At(109, 59), Colour(kGreen));
      EXPECT_EQ(px.At(99, 30), Colour(kWhite)) << "left of the changed part: not painted again";
      EXPECT_EQ(px.At(110, 30), Colour(kWhite));
      EXPECT_EQ(px.At(105, 60), Colour(kWhite));
    }
    // Without a part, the whole canvas.
    panel.W().SetDrawing(res::IDC_MON_TREND, green, std::nullopt);
    UpdateWindow(canvas);
    {
      Pixels px(canvas);
      EXPECT_EQ(px.At(5, 5), Colour(kGreen));
      EXPECT_EQ(px.At(200, 100), Colour(kGreen));
    }
    panel.DestroyWindow();
  });
}

// A click on the check box ticks it, then sends its command; the program's
// SetCheck sends none. A person's pick in the drop-down list sends SelChange,
// the program's selection does not; its items keep their order.
TEST_F(Win32Modeless, CheckBoxAndDropDownList) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    ui::ModelessWindow& w = panel.W();
    EXPECT_FALSE(w.GetCheck(res::IDC_MON_RECONNECT));
    bool checkedWhenHeard = false;
    PostMessageW(panel.Item(res::IDC_MON_RECONNECT), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] {
      checkedWhenHeard = w.GetCheck(res::IDC_MON_RECONNECT);
      return !panel.commands.empty();
    }));
    EXPECT_EQ(panel.commands, std::vector<int>{res::IDC_MON_RECONNECT});
    EXPECT_TRUE(checkedWhenHeard);
    w.SetCheck(res::IDC_MON_RECONNECT, false);
    Pump(50);
    EXPECT_FALSE(w.GetCheck(res::IDC_MON_RECONNECT));
    EXPECT_EQ(panel.commands.size(), 1u) << "set by the program: no command";
    EXPECT_FALSE(w.GetCheck(res::IDC_MON_PORT)) << "not a check box";

    EXPECT_EQ(kova::winetest::ComboItemsOf(panel.Item(res::IDC_MON_SPAN)),
              (std::vector<std::wstring>{L"1 min", L"10 min", L"1 h", L"All"}));
    EXPECT_EQ(w.ComboSetCurSel(res::IDC_MON_SPAN, 1), 1);
    Pump(50);
    EXPECT_TRUE(panel.selChanges.empty()) << "selected by the program";
    PostMessageW(panel.Item(res::IDC_MON_SPAN), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_TRUE(PumpUntil([&] { return !panel.selChanges.empty(); }));
    EXPECT_EQ(panel.selChanges, std::vector<int>{res::IDC_MON_SPAN});
    EXPECT_EQ(w.GetCurSel(res::IDC_MON_SPAN), 2);
    EXPECT_EQ(w.GetText(res::IDC_MON_SPAN, 32), "1 h");
    panel.DestroyWindow();
  });
}

std::wstring CellText(HWND list, int row, int column) {
  wchar_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// A list of rows: its columns with titles, rows appended at the bottom with
// one text per column, the oldest deleted from the front; at the end until
// the person scrolls up, and back there when the program asks.
TEST_F(Win32Modeless, ListOfRowsFollowsTheNewestWhenAsked) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    ui::ModelessWindow& w = panel.W();
    HWND list = panel.Item(res::IDC_MON_FRAMES);
    const ui::ListColumn columns[] = {{"Time", 50}, {"Kind", 30}, {"Bytes", 120}};
    w.ListSetColumns(res::IDC_MON_FRAMES, columns);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
    wchar_t title[32] = {};
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH;
    lvc.pszText = title;
    lvc.cchTextMax = 32;
    SendMessageW(list, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&lvc));
    EXPECT_STREQ(title, L"Bytes");
    EXPECT_EQ(lvc.cx, DialogUnits(panel.Hwnd(), 0, 0, 120, 0).right) << "widths in dialog units";

    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 0);
    EXPECT_TRUE(w.ListAtEnd(res::IDC_MON_FRAMES)) << "no rows";
    for (int i = 0; i < 60; ++i) {
      const std::string cells[] = {"10:32:05." + std::to_string(100 + i), i % 2 ? "binary" : "text",
                                   "\xA1\xC9 " + std::to_string(i)};
      w.ListAppend(res::IDC_MON_FRAMES, cells);
    }
    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 60);
    EXPECT_EQ(CellText(list, 59, 0), L"10:32:05.159");
    EXPECT_EQ(CellText(list, 59, 1), L"binary");
    EXPECT_EQ(CellText(list, 59, 2), L"\u2103 59");
    EXPECT_FALSE(w.ListAtEnd(res::IDC_MON_FRAMES)) << "appending alone does not scroll";
    w.ListScrollToEnd(res::IDC_MON_FRAMES);
    EXPECT_TRUE(w.ListAtEnd(res::IDC_MON_FRAMES));
    // The person scrolls up a little.
    SendMessageW(list, WM_VSCROLL, SB_LINEUP, 0);
    SendMessageW(list, WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_FALSE(w.ListAtEnd(res::IDC_MON_FRAMES));
    w.ListDeleteFront(res::IDC_MON_FRAMES, 10);
    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 50);
    EXPECT_EQ(CellText(list, 0, 0), L"10:32:05.110");
    w.ListDeleteFront(res::IDC_MON_FRAMES, 500);  // more than there are
    EXPECT_EQ(w.ListCount(res::IDC_MON_FRAMES), 0);
    EXPECT_TRUE(w.ListAtEnd(res::IDC_MON_FRAMES));
    // Not a list: ignored as every backend ignores it.
    EXPECT_EQ(w.ListCount(res::IDC_MON_PORT), -1);
    EXPECT_FALSE(w.ListAtEnd(res::IDC_MON_PORT));
    panel.DestroyWindow();
  });
}

// A read-only field's text colour: the colour the field is given for its
// text (WM_CTLCOLORSTATIC), painted; fields without one keep the default.
TEST_F(Win32Modeless, TextColourOfAReadOnlyField) {
  RunInHost([](Host&) {
    Panel panel;
    ASSERT_TRUE(panel.Create());
    ui::ModelessWindow& w = panel.W();
    HWND field = panel.Item(res::IDC_MON_LAST_GOOD);
    w.SetText(res::IDC_MON_LAST_GOOD, "no frames for 7 s");
    w.SetText(res::IDC_MON_PORT, "COM3 lost");
    w.SetTextColour(res::IDC_MON_LAST_GOOD, kRed);

    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    const LRESULT brush = SendMessageW(panel.Hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(field));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(GetTextColor(dc), Colour(kRed));
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(panel.Hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(panel.Item(res::IDC_MON_PORT)));
    EXPECT_NE(GetTextColor(dc), Colour(kRed)) << "the port field keeps its colour";
    DeleteDC(dc);

    UpdateWindow(panel.Hwnd());
    UpdateWindow(field);
    RECT inside{};
    GetClientRect(field, &inside);
    {
      Pixels px(field);
      EXPECT_GT(px.Near(inside, Colour(kRed)), 10) << "the text is painted red";
    }
    {
      HWND port = panel.Item(res::IDC_MON_PORT);
      UpdateWindow(port);
      RECT portInside{};
      GetClientRect(port, &portInside);
      Pixels px(port);
      EXPECT_EQ(px.Near(portInside, Colour(kRed)), 0);
    }
    // Back to black: painted black.
    w.SetTextColour(res::IDC_MON_LAST_GOOD, {0, 0, 0});
    UpdateWindow(field);
    {
      Pixels px(field);
      EXPECT_EQ(px.Near(inside, Colour(kRed)), 0);
    }
    panel.DestroyWindow();
  });
}

void PressCtrl(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Ctrl+letter anywhere in the window gives its system command, whether or
// not the command is an item of the system menu; the letter alone, or an
// unregistered letter, does not; only A-Z are taken.
TEST_F(Win32Modeless, CtrlLetterKeysGiveTheirSystemCommands) {
  RunInHost([](Host& host) {
    ui::Window& w = host.W();
    w.AppendSystemMenuItem(res::IDM_MONITOR, res::kMonitorMenuText);
    EXPECT_TRUE(w.AddSysCommandKey('M', res::IDM_MONITOR));
    EXPECT_TRUE(w.AddSysCommandKey('q', 0x0030));  // no menu item; lower case taken as Q
    EXPECT_FALSE(w.AddSysCommandKey('1', 0x0040));
    HWND edit = GetDlgItem(host.Hwnd(), res::IDC_TARGET_TEMP);
    const auto key = [&](WPARAM vk, bool ctrl) {
      PressCtrl(ctrl);
      PostMessageW(edit, WM_KEYDOWN, vk, 1);
      Pump(60);
      PressCtrl(false);
    };
    key('M', true);
    EXPECT_EQ(host.sysCommands, std::vector<unsigned>{res::IDM_MONITOR});
    key('Q', true);
    EXPECT_EQ(host.sysCommands, (std::vector<unsigned>{res::IDM_MONITOR, 0x0030}));
    key('M', false);
    key('K', true);
    key('1', true);
    EXPECT_EQ(host.sysCommands.size(), 2u);
    // Not in a modeless window of its own (it has no keys).
    Panel panel;
    ASSERT_TRUE(panel.Create());
    PressCtrl(true);
    PostMessageW(panel.Item(res::IDC_MON_PORT), WM_KEYDOWN, 'M', 1);
    Pump(60);
    PressCtrl(false);
    EXPECT_EQ(host.sysCommands.size(), 2u);
    panel.DestroyWindow();
  });
}

HWND FindDialogTitled(const std::wstring& title) {
  HWND h = FindWindowW(L"#32770", title.c_str());
  return h != nullptr && IsWindowVisible(h) ? h : nullptr;
}

std::string Narrow(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return s;
}

std::function<void()>* g_drive = nullptr;
void DriveTick(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (g_drive != nullptr) (*g_drive)();
}

struct SaveScript {
  const wchar_t* typed;  // null: Cancel
  bool wantPath;
  const char* suffix;
};

// The save-file dialog with the request's title, owned by the window that
// asks, the suggested name filled in; the path typed comes back (with the
// filter's extension added to a bare name), Cancel gives nothing; the
// owner's timer ticks all the while.
TEST_F(Win32Modeless, SaveFileDialogGivesThePathChosen) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = temp;
  const SaveScript scripts[] = {
      {L"kova-run", true, "kova-run.csv"},
      {L"kova-run.csv", true, "kova-run.csv"},
      {nullptr, false, ""},
  };
  for (const SaveScript& script : scripts) {
    SCOPED_TRACE(script.suffix);
    RunInHost([&](Host& host) {
      Panel panel;
      ASSERT_TRUE(panel.Create());
      const ui::SaveFileRequest request{"Record frames", "frames.csv", "CSV files", "*.csv"};
      std::wstring suggested;
      HWND owner = nullptr;
      int ticksInside = 0;
      bool answered = false;
      // The owner's ticks drive the dialog while its own loop runs.
      const int startTicks = host.ticks;
      std::function<void()> drive = [&] {
        // Answered after a few ticks: the timers run under the dialog's loop.
        if (answered || ++ticksInside < 5) return;
        HWND dialog = FindDialogTitled(L"Record frames");
        if (dialog == nullptr) return;
        HWND edit = FileNameEdit(dialog);
        if (edit == nullptr) return;
        answered = true;
        owner = GetWindow(dialog, GW_OWNER);
        wchar_t buffer[MAX_PATH] = {};
        GetWindowTextW(edit, buffer, MAX_PATH);
        suggested = buffer;
        if (script.typed == nullptr) {
          PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
          SetWindowTextW(edit, (folder + script.typed).c_str());
          PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        }
      };
      g_drive = &drive;
      panel.W().SetTimer(7, 50, &DriveTick);
      const std::optional<std::string> path = ui::SaveFileDialog(request, &panel);
      panel.W().KillTimer(7);
      g_drive = nullptr;
      EXPECT_TRUE(answered) << "the dialog was found";
      EXPECT_EQ(owner, panel.Hwnd());
      EXPECT_EQ(suggested, L"frames.csv");
      EXPECT_GE(ticksInside, 5);
      EXPECT_GT(host.ticks, startTicks + 10) << "the owner's timer ticks under the dialog";
      if (script.wantPath) {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, Narrow(folder) + script.suffix);
      } else {
        EXPECT_FALSE(path.has_value());
      }
      panel.DestroyWindow();
    });
  }
}

}  // namespace
