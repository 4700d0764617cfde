// The Win32 backend of the dialog layer, in-process under wine: dialogs made
// from the res/ layouts, the dialog manager's keys and commands, timers that
// keep ticking in nested modal loops and message boxes, code page 949 texts,
// combo boxes, the system menu, icons and drawing; and the resources linked
// into KOVA_Interface.exe. Each dialog runs modally; a watchdog timer ends a
// run that does not end by itself, so no test can hang.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#undef MessageBox

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/res_tables.h"
#include "win32/win32_backend.h"
#include "wine_test_support.h"

namespace {

using kova::winetest::ClassOf;
using kova::winetest::ClientRectOfChild;
using kova::winetest::ComboItemsOf;
using kova::winetest::DialogUnits;
using kova::winetest::WindowTextOf;

namespace ui = kova::ui;
namespace res = kova::res;

// A test fills in a Probe's callbacks and calls DoModal; onInit or onTick then runs inside the
// live dialog, inspects its windows with plain Win32 calls and ends it with a code the test
// compares. Messages posted from onInit wait in the queue until the modal loop runs. Timer
// callbacks find their probe through g_ticking, which the fixture clears after each test. A failed
// ASSERT in a callback leaves only that callback, so the dialog may stay open until the watchdog
// ends it with a code the comparison rejects.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kWatchdogTimer = 99;
// Must differ from the codes the tests expect, 1 and 2, or a timeout would pass as a normal end.
constexpr int kWatchdogCode = 99;

// Passing -1 makes the count include the terminator, which the last resize drops: the bytes A1 C9
// give n = 2 and end as the single character U+2103. A failed conversion gives n = 0 and an empty
// string.
std::wstring Cp949(const char* text) {
  const int n = MultiByteToWideChar(949, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(949, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return wide;
}

// A dialog of the given layout whose handlers record what reaches them.
class Probe : public ui::Dialog {
 public:
  explicit Probe(int templateId) : Dialog(templateId) {}
  // The notes of combo box 1006's items, when set.
  std::optional<ui::ItemNotes> notes;
  // The pointer leads into this probe's own optional, so notes must not be reset while the dialog
  // may still use it. Other controls get null, as does the combo box when notes is unset.
  const ui::ItemNotes* GetItemNotes(int controlId) const override {
    return controlId == res::IDC_COMBO && notes ? &*notes : nullptr;
  }
  // Runs at the end of OnInitDialog, so it has to be set before DoModal.
  std::function<void(Probe&)> onInit;
  // Must also be set before DoModal: OnInitDialog starts the timer only if it finds a callback
  // here.
  std::function<void(Probe&)> onTick;  // timer 1, every 10 ms
  std::vector<int> clicks;
  std::vector<unsigned> sysCommands;
  int paints = 0;

  HWND Hwnd() const { return static_cast<HWND>(GetSafeHwnd()); }
  ui::Window& W() const { return *GetWindow(); }
  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override;
  void OnModeButton() { clicks.push_back(1008); }
  // Windows uses the low four bits of a system command internally, so they are masked off before
  // the comparison. The About command is only recorded; the rest go on to the default handling,
  // without which SC_CLOSE would not close the dialog.
  void OnSys(unsigned command, std::intptr_t param) {
    sysCommands.push_back(command);
    if ((command & 0xFFF0u) != res::IDM_ABOUTBOX) W().DefaultSysCommand(command, param);
  }
  // The count exposes a window that is never validated: Windows would keep sending WM_PAINT and
  // the total would climb past the drawing test's limit.
  void OnPaintHandler() {
    ++paints;
    W().DefaultPaint();
  }
  int OnDragIcon() { return res::IDR_MAINFRAME; }
};

const ui::MessageMapEntry kProbeEntries[] = {
    ui::OnClicked<Probe>(1008, &Probe::OnModeButton),
    ui::OnSysCommandMsg<Probe>(&Probe::OnSys),
    ui::OnPaintMsg<Probe>(&Probe::OnPaintHandler),
    ui::OnQueryDragIconMsg<Probe>(&Probe::OnDragIcon),
};
const ui::MessageMap kProbeMap{nullptr, kProbeEntries};
// Defined down here because the entries need the complete Probe class and the map needs the
// entries.
const ui::MessageMap* Probe::GetMessageMap() const { return &kProbeMap; }

// The probe whose onTick the timer runs. A nested probe without onTick leaves it alone, so the
// outer probe keeps receiving ticks.
Probe* g_ticking = nullptr;

void Tick(void*, unsigned, std::uintptr_t, std::uint32_t) {
  if (g_ticking != nullptr && g_ticking->onTick) g_ticking->onTick(*g_ticking);
}

// Ends whatever runs when a test has not ended it in time.
void Watchdog(void*, unsigned, std::uintptr_t, std::uint32_t) {
  // Ends the dialog running at that moment, which may be a nested one; the outer dialog has a
  // watchdog of its own.
  if (ui::Dialog* d = ui::RunningDialog()) d->EndDialog(kWatchdogCode);
}

bool Probe::OnInitDialog() {
  // Started before onInit, so a callback that returns early without ending the dialog is still
  // covered for ten seconds.
  W().SetTimer(kWatchdogTimer, 10000, Watchdog);
  if (onTick) {
    // Set before the timer starts, so the first tick already finds its probe.
    g_ticking = this;
    W().SetTimer(kTickTimer, 10, Tick);
  }
  if (onInit) onInit(*this);
  return true;
}

class Win32Backend : public ::testing::Test {
 protected:
  void SetUp() override { ui::InstallBackend(&kova::ui::win32::Instance()); }
  // Probes live on the test's stack, so the pointer to one must not outlast the test.
  void TearDown() override {
    g_ticking = nullptr;
    ui::InstallBackend(nullptr);
  }
};

// Both push button kinds share one window class and are told apart by style bits in the layout
// test. Icons and sunken panes fall to the default, as they are static controls too.
const wchar_t* ExpectedClass(res::ControlKind kind) {
  switch (kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton: return L"Button";
    case res::ControlKind::Edit: return L"Edit";
    case res::ControlKind::ComboBox: return L"ComboBox";
    default: return L"Static";
  }
}

// Every control of every layout: class, id, place and size in dialog units,
// text, styles; the dialogs' own styles and fonts; places kept on resize.
TEST_F(Win32Backend, DialogsFollowTheirLayouts) {
  for (int id : {res::IDD_ABOUTBOX, res::IDD_KOVA_INTERFACE_DIALOG, res::IDD_CONFIG}) {
    SCOPED_TRACE(id);
    const res::DialogSpec* spec = res::FindDialog(id);
    ASSERT_NE(spec, nullptr);
    Probe probe(id);
    // Capturing by reference works because the callback runs inside the DoModal call below, while
    // id and spec are still alive.
    probe.onInit = [&](Probe& d) {
      HWND h = d.Hwnd();
      const auto style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
      const auto ex = static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE));
      const bool main = id == res::IDD_KOVA_INTERFACE_DIALOG;
      EXPECT_EQ(WindowTextOf(h), Cp949(spec->caption));
      EXPECT_TRUE(style & WS_POPUP);
      EXPECT_EQ((style & DS_MODALFRAME) != 0, !main);
      EXPECT_TRUE(style & WS_CAPTION);
      EXPECT_TRUE(style & WS_SYSMENU);
      EXPECT_EQ((style & WS_THICKFRAME) != 0, main);
      EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
      EXPECT_EQ((ex & WS_EX_APPWINDOW) != 0, main);
      EXPECT_EQ((ex & WS_EX_DLGMODALFRAME) != 0, !main);
      LOGFONTW font{};
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof font, &font);
      // rfind at position 0 is a prefix test: the window's face name may be longer than the
      // layout's but must start with it.
      EXPECT_EQ(std::wstring(font.lfFaceName).rfind(Cp949(spec->fontFace), 0), 0u)
          << "font " << std::string(spec->fontFace);

      // Children are walked in sibling order alongside the layout's list, so this checks the order
      // of creation as well as the number of controls.
      HWND child = GetWindow(h, GW_CHILD);
      for (const res::ControlSpec& c : spec->controls) {
        ASSERT_NE(child, nullptr) << "fewer controls than the layout";
        SCOPED_TRACE(c.text != nullptr ? c.text : "");
        const auto cs = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        EXPECT_EQ(ClassOf(child), ExpectedClass(c.kind));
        // Both ids are cut to 16 bits so that a negative one compares equal: -1 becomes 0xFFFF on
        // either side.
        EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, c.id & 0xFFFF);
        const RECT want = DialogUnits(h, c.x, c.y, c.cx, c.cy);
        const RECT got = ClientRectOfChild(h, child);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        // A combo box's layout height covers its drop-down list, and an icon control takes its
        // size from the icon, so only their top left corner is compared.
        if (c.kind != res::ControlKind::ComboBox && c.kind != res::ControlKind::Icon) {
          EXPECT_EQ(got.right, want.right);
          EXPECT_EQ(got.bottom, want.bottom);
        }
        EXPECT_EQ((cs & WS_TABSTOP) != 0, (c.style & res::kTabStop) != 0);
        switch (c.kind) {
          case res::ControlKind::DefPushButton:
            // The low four bits hold the button type as a number, not as separate flags, so they
            // are compared as a whole.
            EXPECT_EQ(cs & 0xF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
            break;
          case res::ControlKind::Edit:
            EXPECT_EQ((cs & ES_READONLY) != 0, (c.style & res::kReadOnly) != 0);
            EXPECT_TRUE(cs & ES_AUTOHSCROLL);
            break;
          case res::ControlKind::ComboBox:
            // The combo box type is a two-bit number: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3,
            // so testing a single bit would confuse them.
            EXPECT_EQ(cs & 3, static_cast<DWORD>(CBS_DROPDOWN));
            EXPECT_TRUE(cs & CBS_SORT);
            break;
          case res::ControlKind::StaticPane:
            EXPECT_TRUE(cs & SS_SUNKEN);
            EXPECT_TRUE(cs & SS_CENTERIMAGE);
            break;
          case res::ControlKind::Icon:
            EXPECT_EQ(reinterpret_cast<void*>(SendMessageW(child, STM_GETICON, 0, 0)),
                      kova::ui::win32::IconHandle(c.iconId));
            break;
          default: break;
        }
        if (c.kind != res::ControlKind::ComboBox && c.kind != res::ControlKind::Icon) {
          EXPECT_EQ(WindowTextOf(child), Cp949(c.text));
        }
        // Must run for every control, or the next layout entry would be compared with the wrong
        // window.
        child = GetWindow(child, GW_HWNDNEXT);
      }
      EXPECT_EQ(child, nullptr) << "more controls than the layout";

      if (main) {
        HWND first = GetWindow(h, GW_CHILD);
        const RECT before = ClientRectOfChild(h, first);
        RECT frame{};
        GetWindowRect(h, &frame);
        // Grows the window by 120 by 90 pixels. SetWindowPos delivers WM_SIZE before it returns,
        // so the position read next already reflects any layout code that ran.
        SetWindowPos(h, nullptr, 0, 0, frame.right - frame.left + 120,
                     frame.bottom - frame.top + 90, SWP_NOMOVE | SWP_NOZORDER);
        const RECT after = ClientRectOfChild(h, first);
        EXPECT_TRUE(EqualRect(&before, &after)) << "controls keep their places on resize";
      }
      d.EndDialog(1);
    };
    EXPECT_EQ(probe.DoModal(), 1);
  }
}

// Hangul and the degree sign arrive as their own characters.
TEST_F(Win32Backend, KoreanTextsAndTheDegreeSignShowAsUnicode) {
  Probe probe(res::IDD_CONFIG);
  probe.onInit = [](Probe& d) {
    std::vector<std::wstring> texts;
    // Collects the texts of all direct children, so the heading is found wherever it stands in the
    // layout.
    for (HWND c = GetWindow(d.Hwnd(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      texts.push_back(WindowTextOf(c));
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"\uC124\uC815\uBC29\uBC95"), texts.end())
        << "the heading of the help text";
    // Two code page 949 bytes must become one character. Reading back through the wide API shows
    // what the control really holds, not a round trip through the backend.
    d.W().SetText(1006, "\xA1\xC9");
    EXPECT_EQ(WindowTextOf(GetDlgItem(d.Hwnd(), 1006)), L"\u2103");
    d.EndDialog(1);
  };
  EXPECT_EQ(probe.DoModal(), 1);
}

// A combo box with notes (the configuration dialog's port list): owner-drawn
// items whose text stays "COMn", a second column with the note, asked for
// once, at the first drop-down; the combo box in its layout place and size,
// its drop-down list widened.
std::vector<std::vector<std::string>> g_described;  // the names of each call
std::vector<std::string> FixtureDescriptions(const std::vector<std::string>& names) {
  // Each call is logged with its full list, so the test can tell one call for three names from
  // three calls for one.
  g_described.push_back(names);
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    if (name == "COM3") {
      lines.emplace_back("USB-SERIAL CH340 (COM3)");
    } else if (name == "COM7") {
      lines.emplace_back("USB Serial Port (COM7)  [access denied: another program holds it]");
    } else {
      // A name without a description still gets an empty line, which keeps the result in step with
      // the names by index.
      lines.emplace_back();
    }
  }
  return lines;
}

// Pixels of `rect` in `dc` that are not `background`.
int InkIn(HDC dc, const RECT& rect, COLORREF background) {
  // The right and bottom edges are excluded, as usual for a RECT. GetPixel returns CLR_INVALID
  // outside the bitmap, which would count as ink, so the rectangle must lie within it.
  int ink = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (GetPixel(dc, x, y) != background) ++ink;
    }
  }
  return ink;
}

TEST_F(Win32Backend, PortListShowsEachPortsDescriptionBesideItsName) {
  // Filled by a first run without notes and compared in the second, so owner drawing is shown not
  // to move or resize the combo box.
  RECT plain{};
  Probe before(res::IDD_CONFIG);
  before.onInit = [&](Probe& d) {
    HWND combo = GetDlgItem(d.Hwnd(), res::IDC_COMBO);
    EXPECT_EQ(GetWindowLongW(combo, GWL_STYLE) & CBS_OWNERDRAWFIXED, 0) << "no notes: the plain list";
    plain = ClientRectOfChild(d.Hwnd(), combo);
    d.EndDialog(1);
  };
  EXPECT_EQ(before.DoModal(), 1);

  g_described.clear();
  Probe probe(res::IDD_CONFIG);
  probe.notes = ui::ItemNotes{"COM254", &FixtureDescriptions};
  probe.onInit = [&](Probe& d) {
    HWND combo = GetDlgItem(d.Hwnd(), res::IDC_COMBO);
    const auto style = static_cast<DWORD>(GetWindowLongW(combo, GWL_STYLE));
    EXPECT_EQ(style & 3, static_cast<DWORD>(CBS_DROPDOWN));
    EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
    EXPECT_TRUE(style & CBS_HASSTRINGS);
    EXPECT_TRUE(style & CBS_SORT);
    const RECT place = ClientRectOfChild(d.Hwnd(), combo);
    EXPECT_TRUE(EqualRect(&place, &plain)) << "the layout's place and size";

    const char* names[] = {"COM1", "COM3", "COM7"};
    for (int i = 0; i < 3; ++i) d.W().ComboInsertString(res::IDC_COMBO, i, names[i]);
    EXPECT_EQ(ComboItemsOf(combo)[1], L"COM3");
    EXPECT_EQ(d.W().ComboFindStringExact(res::IDC_COMBO, "COM7"), 2);
    d.W().ComboSetCurSel(res::IDC_COMBO, 2);
    EXPECT_EQ(d.W().GetText(res::IDC_COMBO, 20), "COM7") << "the field holds the name only";
    // Filling, searching and selecting have all happened by now, so none of them may ask for
    // descriptions.
    EXPECT_TRUE(g_described.empty()) << "nothing described (no port tried) before the list drops down";
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 2, 0), 0);

    // Opened and closed twice: a backend that asked at each opening would log two calls.
    // SendMessageW returns after handling, so the log can be read straight away.
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(g_described, (std::vector<std::vector<std::string>>{{"COM1", "COM3", "COM7"}}))
        << "every item at once, at the first drop-down only";
    EXPECT_EQ(d.W().GetText(res::IDC_COMBO, 20), "COM7");
    const auto dropped = static_cast<int>(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0));
    EXPECT_GT(dropped, place.right - place.left + 100) << "widened for the descriptions";
    EXPECT_LE(dropped, 800);

    // Each item drawn into a bitmap as the list draws it.
    const int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(height, 0);
    HDC screen = GetDC(combo);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's DC because a new memory DC holds a one-pixel monochrome bitmap, and
    // one compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, dropped, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    struct Drawn {
      int name, description;
    };
    // Plays the part of the list by sending WM_DRAWITEM to the dialog, the combo box's owner. The
    // item state stays 0, so the row is drawn unselected on the window colour. All three rows
    // share one bitmap, so each draw must repaint its background or the previous row's ink would
    // be counted.
    auto draw = [&](int index) {
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = res::IDC_COMBO;
      item.itemID = static_cast<UINT>(index);
      item.itemAction = ODA_DRAWENTIRE;
      item.hwndItem = combo;
      item.hDC = dc;
      item.rcItem = {0, 0, dropped, height};
      // Passed along as the system would, since the handler may rely on the item data.
      item.itemData = static_cast<ULONG_PTR>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
      SendMessageW(d.Hwnd(), WM_DRAWITEM, res::IDC_COMBO, reinterpret_cast<LPARAM>(&item));
      const int column = place.right - place.left;  // the descriptions start within the combo's width
      // The name is sought in the left half of the combo box's width and the description beyond
      // that full width. The strip between is left out, because a description may begin there.
      return Drawn{InkIn(dc, {0, 0, column / 2, height}, window), InkIn(dc, {column, 0, dropped, height}, window)};
    };
    const Drawn com1 = draw(0), com3 = draw(1), com7 = draw(2);
    EXPECT_GT(com1.name, 0);
    EXPECT_EQ(com1.description, 0) << "a port without a description";
    EXPECT_GT(com3.description, 0);
    EXPECT_GT(com7.description, com3.description) << "the longer line";
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(combo, screen);
    d.EndDialog(1);
  };
  EXPECT_EQ(probe.DoModal(), 1);
}

struct KeyCase {
  const char* name;
  std::function<void(HWND)> action;
  // What DoModal must return: 1 is IDOK and 2 is IDCANCEL.
  int code;
};

// Enter in an edit gives IDOK (the default button), Escape, the close box and
// the system menu's Close give IDCANCEL, a click reaches its handler once,
// and a combo box's notification is not a click.
TEST_F(Win32Backend, KeysCommandsAndClicksReachTheDialog) {
  const KeyCase cases[] = {
      {"Enter in edit 1000",
       [](HWND h) { PostMessageW(GetDlgItem(h, 1000), WM_KEYDOWN, VK_RETURN, 1); }, 1},
      {"Escape in edit 1000",
       [](HWND h) { PostMessageW(GetDlgItem(h, 1000), WM_KEYDOWN, VK_ESCAPE, 1); }, 2},
      {"close box", [](HWND h) { PostMessageW(h, WM_CLOSE, 0, 0); }, 2},
      {"system menu Close", [](HWND h) { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
      {"OK clicked", [](HWND h) { PostMessageW(GetDlgItem(h, IDOK), BM_CLICK, 0, 0); }, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe(res::IDD_KOVA_INTERFACE_DIALOG);
    probe.onInit = [&](Probe& d) {
      HWND h = d.Hwnd();
      HWND combo = GetDlgItem(h, 1006);
      // Carries the button's id with the notification code CBN_SELCHANGE, 1, where a click has
      // BN_CLICKED, 0. A handler matched on the id alone would record a second click.
      PostMessageW(h, WM_COMMAND, MAKEWPARAM(1008, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      PostMessageW(GetDlgItem(h, 1008), BM_CLICK, 0, 0);
      // Posted last, so the click is handled before the action ends the dialog.
      c.action(h);
    };
    EXPECT_EQ(probe.DoModal(), c.code);
    // Exactly one entry: the real click arrived and the combo box's notification did not.
    EXPECT_EQ(probe.clicks, std::vector<int>{1008});
  }
}

// Returns the first matching top-level window of this thread, or null. Message boxes are found
// too, since they use the same dialog class, #32770. The search state travels through LPARAM
// because a lambda with captures cannot serve as the callback.
HWND FindThreadDialog(const std::wstring& title) {
  struct Find {
    const std::wstring* title;
    HWND found;
  } find{&title, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM lp) -> BOOL {
        auto* f = reinterpret_cast<Find*>(lp);
        if (ClassOf(h) == L"#32770" && WindowTextOf(h) == *f->title) {
          f->found = h;
          // FALSE stops the enumeration at the first match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// Timer 1 keeps ticking inside a message box and inside a nested dialog; the
// box has the tool's title, its text converted, one OK button, and the
// running dialog as its owner.
TEST_F(Win32Backend, TimerTicksInsideMessageBoxesAndNestedDialogs) {
  Probe main(res::IDD_KOVA_INTERFACE_DIALOG);
  // phase tells each tick where the flow stands: 0 before the box, 1 while it is open, 2 around
  // the nested dialog, 3 when both are done.
  int phase = 0, ticksInBox = 0, ticksInAbout = 0, boxResult = 0, aboutResult = 0;
  std::vector<std::wstring> boxTexts;
  int boxButtons = 0;
  HWND boxOwner = nullptr;
  Probe* about = nullptr;
  // This callback is re-entered: the first tick stays blocked in case 0 while later ticks arrive
  // from the inner message loops and take cases 1 and 2.
  main.onTick = [&](Probe& d) {
    switch (phase) {
      case 0: {
        // Set before the blocking call; otherwise the next tick would enter case 0 again and open
        // another box.
        phase = 1;
        boxResult = ui::AfxMessageBox("\xBC\xB3\xC1\xA4 25.0\xA1\xC9");
        phase = 2;
        Probe nested(res::IDD_ABOUTBOX);
        // Lets the inner ticks reach the nested dialog. It is cleared again before nested goes out
        // of scope.
        about = &nested;
        aboutResult = nested.DoModal();
        about = nullptr;
        phase = 3;
        d.EndDialog(1);
        break;
      }
      case 1:
        // Equality makes this run once, although more ticks may come before the posted OK is
        // handled. Waiting for the fifth tick also proves the timer runs on inside the box.
        if (++ticksInBox == 5) {
          HWND box = FindThreadDialog(L"KOVA_Interface");
          ASSERT_NE(box, nullptr);
          boxOwner = GetWindow(box, GW_OWNER);
          for (HWND c = GetWindow(box, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            boxTexts.push_back(WindowTextOf(c));
            if (ClassOf(c) == L"Button") ++boxButtons;
          }
          PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        break;
      case 2:
        // The conditions are tested in order, so ticks count only once the nested dialog has a
        // window.
        if (about != nullptr && about->GetWindow() != nullptr && ++ticksInAbout == 5) {
          about->EndDialog(1);
        }
        break;
      default: break;
    }
  };
  EXPECT_EQ(main.DoModal(), 1);
  EXPECT_EQ(phase, 3);
  EXPECT_GE(ticksInBox, 5);
  EXPECT_GE(ticksInAbout, 5);
  EXPECT_EQ(boxResult, IDOK);
  EXPECT_EQ(aboutResult, 1);
  EXPECT_EQ(boxButtons, 1);
  // The narrow bytes passed to the box must arrive converted: BC B3 and C1 A4 as two Hangul
  // syllables, A1 C9 as the degree sign.
  EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), L"\uC124\uC815 25.0\u2103"),
            boxTexts.end());
  EXPECT_NE(boxOwner, nullptr);
}

// Texts read back are code page 949, cut to the buffer without splitting a
// character; combo boxes insert at an index despite sorting, find exactly,
// select and clear.
TEST_F(Win32Backend, TextsReadBackAndComboBoxes) {
  Probe probe(res::IDD_KOVA_INTERFACE_DIALOG);
  probe.onInit = [](Probe& d) {
    ui::Window& w = d.W();
    HWND edit = GetDlgItem(d.Hwnd(), 1000);
    SetWindowTextW(edit, L"25.5\u2103");
    EXPECT_EQ(w.GetText(1000, 10), "25.5\xA1\xC9");
    EXPECT_EQ(w.GetText(1000, 7), "25.5\xA1\xC9");
    // The size includes the terminator. The full text takes 6 bytes, so 7 holds it; 6 leaves room
    // for 5, which would split the two-byte sign, and it is dropped whole.
    EXPECT_EQ(w.GetText(1000, 6), "25.5");
    EXPECT_EQ(w.GetText(1000, 3), "25");

    HWND combo = GetDlgItem(d.Hwnd(), 1006);
    ASSERT_EQ(ComboItemsOf(combo).size(), 3u);
    EXPECT_EQ(ComboItemsOf(combo)[0], L"0:Normal");
    EXPECT_EQ(ComboItemsOf(combo)[2], L"2:Binary");
    // By sorting, "COM10" would come after "0:Normal", so finding it at index 0 shows that the
    // given position wins.
    EXPECT_EQ(w.ComboInsertString(1006, 0, "COM10"), 0);
    EXPECT_EQ(w.ComboInsertString(1006, 1, "COM2"), 1);
    EXPECT_EQ(ComboItemsOf(combo)[0], L"COM10");
    EXPECT_EQ(ComboItemsOf(combo)[1], L"COM2");
    EXPECT_EQ(w.ComboFindStringExact(1006, "COM2"), 1);
    // The Win32 exact search ignores case, so matching "COM2" but not "com2" takes a further
    // comparison in the backend.
    EXPECT_EQ(w.ComboFindStringExact(1006, "com2"), -1);
    EXPECT_EQ(w.ComboFindStringExact(1006, "COM"), -1);
    // The layout's third item, "2:Binary", moved from index 2 to 4 when two names were inserted
    // ahead of it.
    EXPECT_EQ(w.ComboSetCurSel(1006, 4), 4);
    EXPECT_EQ(w.GetCurSel(1006), 4);
    EXPECT_EQ(w.GetText(1006, 20), "2:Binary");
    // Clearing the selection also empties the edit field, as the next two checks confirm.
    w.ComboSetCurSel(1006, -1);
    EXPECT_EQ(w.GetCurSel(1006), -1);
    EXPECT_EQ(w.GetText(1006, 20), "");
    // Typed text need not match an item; the field's own content is what gets read.
    SetWindowTextW(GetDlgItem(d.Hwnd(), 1006), L"COM\uC124");
    EXPECT_EQ(w.GetText(1006, 20), "COM\xBC\xB3");
    d.EndDialog(1);
  };
  EXPECT_EQ(probe.DoModal(), 1);
}

// Compared channel by channel because the byte orders differ: pure red is 0x0000FF as a COLORREF
// but 0xFF0000 in the table.
bool SameColour(COLORREF a, std::uint32_t rgb) {
  return GetRValue(a) == ((rgb >> 16) & 0xFF) && GetGValue(a) == ((rgb >> 8) & 0xFF) &&
         GetBValue(a) == (rgb & 0xFF);
}

// Every pixel of an icon drawn over magenta against the res/ table.
::testing::AssertionResult MatchesTheTable(HICON icon) {
  const res::IconSpec* spec = res::FindIcon(res::IDR_MAINFRAME);
  const std::vector<std::uint8_t> indices = res::IconIndices(*spec);
  if (icon == nullptr) return ::testing::AssertionFailure() << "no icon";
  if (indices.empty()) return ::testing::AssertionFailure() << "malformed icon table";
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, spec->width, spec->height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  RECT all{0, 0, spec->width, spec->height};
  // A backdrop of magenta reveals errors both ways: it must show through at transparent pixels and
  // be covered at the others.
  FillRect(dc, &all, magenta);
  DrawIconEx(dc, 0, 0, icon, spec->width, spec->height, 0, nullptr, DI_NORMAL);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < spec->height; ++y) {
    for (int x = 0; x < spec->width; ++x) {
      // The table is stored row by row from the top left: in a 32-pixel-wide icon, pixel (3, 2) is
      // entry 67.
      const int index = indices[static_cast<std::size_t>(y * spec->width + x)];
      const std::uint32_t want = index == spec->transparent ? 0xFF00FFu : spec->palette[index];
      if (!SameColour(GetPixel(dc, x, y), want)) {
        // Keeps only the first mismatch for the message, while wrong counts them all.
        if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  SelectObject(dc, old);
  DeleteObject(magenta);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
}

// The system menu's About item, the icons, the drag icon, lines and the icon
// drawn on the client area, and painting that leaves nothing invalid.
TEST_F(Win32Backend, SystemMenuIconsAndDrawing) {
  EXPECT_TRUE(MatchesTheTable(static_cast<HICON>(kova::ui::win32::IconHandle(128))));
  Probe probe(res::IDD_KOVA_INTERFACE_DIALOG);
  probe.onInit = [](Probe& d) {
    ui::Window& w = d.W();
    // FALSE returns the window's own modifiable copy of the system menu, so the items appended
    // through the backend can be read from this handle.
    HMENU menu = GetSystemMenu(d.Hwnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    // Id 0 with an empty text must become a separator, which is checked below as the last item but
    // one.
    w.AppendSystemMenuItem(0, "");
    w.AppendSystemMenuItem(res::IDM_ABOUTBOX, res::FindString(res::IDS_ABOUTBOX));
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), res::IDM_ABOUTBOX);
    wchar_t item[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(count - 1), item, 64, MF_BYPOSITION);
    EXPECT_STREQ(item, L"&About KOVA_Interface...");
    EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
    w.SetIcon(res::IDR_MAINFRAME);
    EXPECT_EQ(reinterpret_cast<void*>(SendMessageW(d.Hwnd(), WM_GETICON, ICON_BIG, 0)),
              kova::ui::win32::IconHandle(res::IDR_MAINFRAME));
    EXPECT_NE(SendMessageW(d.Hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    // Sent to the dialog, so the answer passes through the probe's OnDragIcon and the backend must
    // turn the icon id into a handle.
    EXPECT_EQ(reinterpret_cast<void*>(SendMessageW(d.Hwnd(), WM_QUERYDRAGICON, 0, 0)),
              kova::ui::win32::IconHandle(res::IDR_MAINFRAME));
  };
  bool drawn = false;
  // Works in two steps: one tick draws, checks the pixels and posts the About command; a later one
  // ends the dialog once that command has been recorded.
  probe.onTick = [&](Probe& d) {
    HWND h = d.Hwnd();
    // Drawing to a hidden window leaves no pixels to read, so the step waits until the dialog is
    // visible.
    if (!drawn && IsWindowVisible(h)) {
      drawn = true;
      ui::Pen red, grey, none;
      red.Create(3, {255, 0, 0});
      grey.Create(3, {192, 192, 192});
      {
        // The surface lives in its own block, so it is gone before the pixels are read through a
        // separate DC.
        std::unique_ptr<ui::Surface> s = d.W().GetDC();
        s->SelectPen(grey);
        s->MoveTo(20, 35);
        s->LineTo(20, 25);
        s->SelectPen(red);
        s->MoveTo(20, 35);
        s->LineTo(30, 35);
        s->SelectPen(none);  // no drawing object: the red pen stays
        s->MoveTo(60, 35);
        s->LineTo(70, 35);
        s->DrawIcon(100, 60, res::IDR_MAINFRAME);
      }
      HDC dc = GetDC(h);
      EXPECT_EQ(GetPixel(dc, 25, 35), RGB(255, 0, 0));
      // A pen 3 pixels wide centred on y = 35 covers rows 34 to 36, so row 36 is red only if the
      // width was honoured.
      EXPECT_EQ(GetPixel(dc, 25, 36), RGB(255, 0, 0)) << "3 pixels wide";
      EXPECT_EQ(GetPixel(dc, 20, 30), RGB(192, 192, 192));
      EXPECT_EQ(GetPixel(dc, 65, 35), RGB(255, 0, 0));
      EXPECT_EQ(GetPixel(dc, 100 + 11, 60 + 1), RGB(0x20, 0x20, 0x20)) << "icon outline";
      EXPECT_EQ(GetPixel(dc, 100 + 13, 60 + 25), RGB(0xD8, 0x1E, 0x1E)) << "icon mercury";
      ReleaseDC(h, dc);
      // Forces a repaint, so that paints also covers a window invalidated after it was first
      // shown.
      InvalidateRect(h, nullptr, TRUE);
      PostMessageW(h, WM_SYSCOMMAND, res::IDM_ABOUTBOX, 0);
    } else if (drawn && !d.sysCommands.empty()) {
      d.EndDialog(1);
    }
  };
  EXPECT_EQ(probe.DoModal(), 1);
  // One entry only: the About command arrived with its id intact and no other system command came
  // through.
  EXPECT_EQ(probe.sysCommands, std::vector<unsigned>{res::IDM_ABOUTBOX});
  EXPECT_GE(probe.paints, 1);
  EXPECT_LT(probe.paints, 20) << "a painted window is left valid";
}

// Trace output goes to the debugger as the narrow text itself: what
// OutputDebugStringA raises for a debugger (DBG_PRINTEXCEPTION_C) is caught
// here in-process, in the order sent.
std::vector<std::string> g_traced;

LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* e) {
  const EXCEPTION_RECORD* r = e->ExceptionRecord;
  // Other exceptions pass through unrecorded. The debug output exception carries the length,
  // terminator included, and the address of the text.
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
    const auto length = static_cast<std::size_t>(r->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    // The test for 0 keeps the subtraction from wrapping round to a huge length.
    g_traced.emplace_back(text, length > 0 ? length - 1 : 0);  // without the terminator
  }
  // The exception is only observed here; continuing the search lets OutputDebugStringA's own
  // handler finish the call.
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Win32Trace, LinesReachTheDebuggerOutputUnchanged) {
  const std::string lines[] = {
      "Warning: dialog creation failed, so application is terminating unexpectedly.\n",
      "Warning: if you are using MFC controls on the dialog, you cannot #define "
      "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n",
      "\xBC\xB3\xC1\xA4 \xA1\xC9\n",  // code page 949 bytes pass as they are
  };
  g_traced.clear();
  // The 1 puts this handler at the front, ahead of others already registered.
  PVOID handler = AddVectoredExceptionHandler(1, CatchDebugOutput);
  ASSERT_NE(handler, nullptr);
  for (const std::string& line : lines) kova::ui::win32::Instance().Trace(line);
  // A view that is not terminated where it ends.
  const std::string longer = "Warning: cut here|not this";
  // The first 17 characters end at "here", and the next byte is a bar, not a terminator. Passing
  // the view's pointer on as a C string would also send "|not this".
  kova::ui::win32::Instance().Trace(std::string_view(longer).substr(0, 17));
  // Removed before the comparison, so later debug output cannot be added to the list.
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(g_traced,
            (std::vector<std::string>{lines[0], lines[1], lines[2], "Warning: cut here"}));
}

// KOVA_Interface.exe carries icon 128 as its file icon, the version resource
// and a manifest for common controls 6 and per-monitor DPI awareness.
TEST(Win32Executable, CarriesIconVersionAndManifest) {
  // Wine maps the Unix root to drive Z, so a path such as /a/b becomes Z:\a\b.
  std::wstring exe = L"Z:";
  for (const char* p = KOVA_INTERFACE_EXE; *p != '\0'; ++p) {
    exe += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  }
  // Loaded as a data file: its resources can be read, but none of its code runs.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(MatchesTheTable(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR))));
  // Type 24 is RT_MANIFEST, and id 1 is where Windows looks for an executable's own manifest.
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
  // Resource data has no terminator, so the length has to come from SizeofResource. The copy also
  // keeps the text usable after the module is freed.
  const std::string text(bytes, SizeofResource(module, manifest));
  EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
  FreeLibrary(module);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  // A size of 0 means that no version resource could be read.
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
  // Looks up one string in the US English, Unicode block. The pointer returned leads into info, so
  // the text is copied; a missing name gives an empty string, which fails the comparisons below.
  auto value = [&](const wchar_t* name) {
    wchar_t* v = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&v), &length)) {
      return std::wstring();
    }
    return std::wstring(v);
  };
  EXPECT_EQ(value(L"FileDescription"), L"KOVA_Interface, Version 1.0");
  EXPECT_EQ(value(L"ProductName"), L"KOVA_Interface");
  EXPECT_EQ(value(L"ProductVersion"), L"1.0");
}

}  // namespace
