// Win32 backend of the dialog layer: see win32_backend.h.
#include "win32_backend.h"

#include <windows.h>
#include <commctrl.h>
#undef MessageBox  // the name of Backend::MessageBox

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_template.h"
#include "icon_image.h"
#include "res_tables.h"
#include "text.h"

namespace kova::ui::win32 {
namespace {

// Size 0 asks for the icon at its own width. The handle comes from the cache in IconHandle and is
// shared, so callers must not destroy it.
HICON Icon(int iconId, int size = 0) { return static_cast<HICON>(IconHandle(iconId, size)); }

// Timer callbacks by window and timer id. The platform calls the trampoline
// from whichever message loop dispatches the WM_TIMER, nested or not.
std::map<std::pair<HWND, UINT_PTR>, TimerProc>& Timers() {
  // One map serves every window, so the handle is part of the key: two dialogs may both run a
  // timer with id 1 without mixing up their callbacks.
  static std::map<std::pair<HWND, UINT_PTR>, TimerProc> timers;
  return timers;
}

void CALLBACK TimerTrampoline(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
  auto& timers = Timers();
  const auto it = timers.find({hwnd, id});
  // Killing a timer does not remove a WM_TIMER already in the queue; such a late message finds no
  // entry here and is dropped.
  if (it == timers.end()) return;
  const TimerProc proc = it->second;  // the callback may kill its own timer
  proc(hwnd, message, id, time);
}

// Holds a device context for its own lifetime: the constructor acquires it and the destructor
// gives it back by the matching call, EndPaint for BeginPaint and ReleaseDC for GetDC. A painting
// surface must therefore be destroyed before the WM_PAINT handling ends. The drawing methods do
// nothing when no context was obtained.
class Win32Surface final : public Surface {
 public:
  Win32Surface(HWND hwnd, bool painting) : hwnd_(hwnd), painting_(painting) {
    dc_ = painting_ ? ::BeginPaint(hwnd_, &paint_) : ::GetDC(hwnd_);
  }
  ~Win32Surface() override {
    // GDI does not delete a pen that is still selected, so the original pen goes back in first,
    // and both steps come before the context is released.
    if (dc_ != nullptr && pen_ != nullptr) {
      SelectObject(dc_, originalPen_);
      DeleteObject(pen_);
    }
    if (painting_) {
      ::EndPaint(hwnd_, &paint_);
    } else if (dc_ != nullptr) {
      ::ReleaseDC(hwnd_, dc_);
    }
  }
  Win32Surface(const Win32Surface&) = delete;
  Win32Surface& operator=(const Win32Surface&) = delete;

  HDC Dc() const { return dc_; }

  // A pen without its drawing object selects nothing, as selecting a null
  // handle fails: the current pen stays.
  void SelectPen(const Pen& pen) override {
    if (dc_ == nullptr || !pen.created) return;
    HPEN created = CreatePen(PS_SOLID, pen.width, RGB(pen.colour.r, pen.colour.g, pen.colour.b));
    if (created == nullptr) return;
    HGDIOBJ previous = SelectObject(dc_, created);
    // Only the first selection returns the context's own pen, which is kept for the destructor.
    // After selecting A and then B, `previous` is A, which is pen_ and no longer selected, so it
    // can be deleted.
    if (pen_ == nullptr) {
      originalPen_ = previous;
    } else {
      DeleteObject(pen_);
    }
    pen_ = created;
  }
  void MoveTo(int x, int y) override {
    if (dc_ != nullptr) MoveToEx(dc_, x, y, nullptr);
  }
  void LineTo(int x, int y) override {
    if (dc_ != nullptr) ::LineTo(dc_, x, y);
  }
  void DrawIcon(int x, int y, int iconId) override {
    HICON icon = Icon(iconId);
    if (dc_ != nullptr && icon != nullptr) ::DrawIcon(dc_, x, y, icon);
  }

 private:
  HWND hwnd_;
  bool painting_;
  PAINTSTRUCT paint_{};
  HDC dc_ = nullptr;
  HPEN pen_ = nullptr;
  HGDIOBJ originalPen_ = nullptr;
};

// Wraps a dialog's window handle without owning it: the window may be gone while this object still
// exists. Controls are looked up by id on each call, and an id without a control gives a neutral
// result (empty text, -1, a count of 0) instead of an error.
class Win32Window final : public Window {
 public:
  explicit Win32Window(HWND hwnd) : hwnd_(hwnd) {}

  NativeWindow Native() override { return hwnd_; }

  bool HasControl(int id) override { return Item(id) != nullptr; }

  void SetText(int id, std::string_view text) override {
    if (HWND c = Item(id)) SetWindowTextW(c, ToWide(text).c_str());
  }

  std::string GetText(int id, int bufferSize) override {
    HWND c = Item(id);
    if (c == nullptr || bufferSize <= 0) return {};
    const int length = GetWindowTextLengthW(c);
    if (length <= 0) return {};
    // One more character than the length, for the terminator that GetWindowTextW writes; the
    // resize below cuts it off again.
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(c, wide.data(), length + 1);
    wide.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    // bufferSize counts a terminator, as a C buffer would: with 10, the limit passed on is 9.
    return TruncateCp949(FromWide(wide), static_cast<std::size_t>(bufferSize - 1));
  }

  int ComboAddString(int id, std::string_view text) override {
    const std::wstring wide = ToWide(text);
    return Index(Send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  }
  int ComboInsertString(int id, int index, std::string_view text) override {
    const std::wstring wide = ToWide(text);
    return Index(Send(id, CB_INSERTSTRING, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(wide.c_str())));
  }
  int ComboGetCount(int id) override {
    const LRESULT n = Send(id, CB_GETCOUNT, 0, 0);
    // A missing control yields CB_ERR, which becomes 0 here, so loops over the items simply do not
    // run.
    return n > 0 ? static_cast<int>(n) : 0;
  }
  std::string ComboGetItem(int id, int index) override {
    const LRESULT length = Send(id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // An empty item and a failed query both end here, so the caller cannot tell them apart.
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = Send(id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(wide.data()));
    if (got <= 0) return {};
    wide.resize(static_cast<std::size_t>(got));
    return FromWide(wide);
  }
  int ComboSetCurSel(int id, int index) override {
    return Index(Send(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
  }
  int ComboGetCurSel(int id) override { return Index(Send(id, CB_GETCURSEL, 0, 0)); }
  // Exact, case-sensitive comparison of the code page 949 texts (the
  // control's own search ignores case).
  int ComboFindStringExact(int id, std::string_view text) override {
    const int count = ComboGetCount(id);
    for (int i = 0; i < count; ++i) {
      if (ComboGetItem(id, i) == text) return i;
    }
    return -1;
  }

  // With FALSE, GetSystemMenu hands out the window's own modifiable copy of the menu; TRUE would
  // reset it and lose the items appended below.
  bool HasSystemMenu() override { return GetSystemMenu(hwnd_, FALSE) != nullptr; }
  void AppendSystemMenuSeparator() override {
    if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  void AppendSystemMenuItem(unsigned command, std::string_view text) override {
    if (HMENU menu = GetSystemMenu(hwnd_, FALSE)) {
      AppendMenuW(menu, MF_STRING, command, ToWide(text).c_str());
    }
  }

  void SetIcon(int iconId, bool big) override {
    HICON icon = Icon(iconId, big ? 0 : GetSystemMetrics(SM_CXSMICON));
    if (icon == nullptr) return;
    SendMessageW(hwnd_, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }

  bool SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) override {
    if (proc == nullptr) return false;
    // The callback is stored first so that the trampoline finds it from the first tick; a failed
    // start takes it out again. Setting an id already in use on this window replaces its callback
    // and period.
    Timers()[{hwnd_, id}] = proc;
    if (::SetTimer(hwnd_, id, periodMs, TimerTrampoline) == 0) {
      Timers().erase({hwnd_, id});
      return false;
    }
    return true;
  }
  bool KillTimer(std::uintptr_t id) override {
    Timers().erase({hwnd_, id});
    return ::KillTimer(hwnd_, id) != FALSE;
  }

  std::unique_ptr<Surface> GetDC() override {
    return std::make_unique<Win32Surface>(hwnd_, false);
  }
  std::unique_ptr<Surface> BeginPaint() override {
    return std::make_unique<Win32Surface>(hwnd_, true);
  }
  void EraseIconBackground(Surface& surface) override {
    // Every surface of this backend is a Win32Surface.
    auto& s = static_cast<Win32Surface&>(surface);
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(s.Dc()), 0);
  }
  bool IsIconic() override { return ::IsIconic(hwnd_) != FALSE; }
  Rect GetClientRect() override {
    RECT r{};
    ::GetClientRect(hwnd_, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  int SystemIconWidth() override { return GetSystemMetrics(SM_CXICON); }
  int SystemIconHeight() override { return GetSystemMetrics(SM_CYICON); }

  void EndDialog(int code) override { ::EndDialog(hwnd_, code); }
  // The dialog manager hands both messages to DefWindowProc.
  void DefaultSysCommand(unsigned command, std::intptr_t param) override {
    // Calls DefWindowProc directly; sending the message to the window would come back through
    // DialogProc to the dialog's own handler.
    DefWindowProcW(hwnd_, WM_SYSCOMMAND, command, param);
  }
  void DefaultPaint() override { DefWindowProcW(hwnd_, WM_PAINT, 0, 0); }

 private:
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  LRESULT Send(int id, UINT message, WPARAM wp, LPARAM lp) const {
    HWND c = Item(id);
    return c != nullptr ? SendMessageW(c, message, wp, lp) : CB_ERR;
  }
  // Folds the negative results, CB_ERR (-1) and CB_ERRSPACE (-2), into the single value -1.
  static int Index(LRESULT r) { return r >= 0 ? static_cast<int>(r) : -1; }

  HWND hwnd_;
};

// State of one RunModal call, living on its stack. DialogProc reaches it through DWLP_USER, fills
// `window` at WM_INITDIALOG and sets `destroyed` at WM_DESTROY; messages outside that span are not
// passed to the dialog.
struct ModalRun {
  Dialog& dialog;
  const res::DialogSpec& spec;
  HWND owner;
  std::unique_ptr<Win32Window> window;
  bool destroyed = false;
};

// The framework centres a dialog over its owner (the work area when it has
// none) unless its initialisation moved it.
void CentreOverOwner(HWND hwnd, HWND owner) {
  RECT self{};
  GetWindowRect(hwnd, &self);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : hwnd, MONITOR_DEFAULTTONEAREST),
                  &monitor);
  const RECT work = monitor.rcWork;
  RECT area = work;
  // A hidden or minimised owner has no useful position, so the work area stays the reference.
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  const LONG w = self.right - self.left;
  const LONG h = self.bottom - self.top;
  // An owner from 100 to 900 and a dialog 300 wide give 100 + (800 - 300) / 2 = 350.
  LONG x = area.left + (area.right - area.left - w) / 2;
  LONG y = area.top + (area.bottom - area.top - h) / 2;
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  // The left and top limits come last on purpose: a dialog larger than the work area then keeps
  // its top left corner, with the caption, in view.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Icon statics carry no icon in the template: give each the icon of its
// layout entry, in the order of creation.
void SetStaticIcons(HWND hwnd, const res::DialogSpec& spec) {
  // Walks children and layout entries in step, so it relies on the template creating exactly one
  // child per entry, in the same order. It must run before the dialog's initialisation can add or
  // reorder children.
  HWND child = GetWindow(hwnd, GW_CHILD);
  for (const res::ControlSpec& c : spec.controls) {
    if (child == nullptr) break;
    if (c.kind == res::ControlKind::Icon) {
      if (HICON icon = Icon(c.iconId)) {
        SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      }
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    auto* run = reinterpret_cast<ModalRun*>(lp);
    // Messages that arrive before this, such as WM_SETFONT, find a null pointer below and get the
    // default handling.
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    run->window = std::make_unique<Win32Window>(hwnd);
    SetStaticIcons(hwnd, run->spec);
    RECT before{};
    GetWindowRect(hwnd, &before);
    const bool defaultFocus = run->dialog.HandleInit(*run->window);
    RECT after{};
    // An unchanged rectangle means HandleInit did not move or resize the dialog; IsWindow covers a
    // handler that destroyed it.
    if (IsWindow(hwnd) && GetWindowRect(hwnd, &after) && EqualRect(&before, &after)) {
      CentreOverOwner(hwnd, run->owner);
    }
    // TRUE lets the dialog manager set the focus to the default control; FALSE leaves it where the
    // handler put it.
    return defaultFocus ? TRUE : FALSE;
  }
  auto* run = reinterpret_cast<ModalRun*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (run == nullptr || run->window == nullptr || run->destroyed) return FALSE;
  switch (message) {
    // BN_CLICKED is 0, the same high word that Enter and Escape produce, so one test admits them
    // all.
    case WM_COMMAND:
      // Clicks, Enter (IDOK) and Escape or the close box (IDCANCEL); the
      // notifications of edits and combo boxes are not commands.
      if (HIWORD(wp) != BN_CLICKED) return FALSE;
      run->dialog.HandleCommand(LOWORD(wp));
      return TRUE;
    case WM_SYSCOMMAND:
      run->dialog.HandleSysCommand(static_cast<unsigned>(wp), static_cast<std::intptr_t>(lp));
      return TRUE;
    case WM_PAINT:
      run->dialog.HandlePaint();
      // Whatever the handler did, leave nothing invalid, or WM_PAINT repeats.
      return GetUpdateRect(hwnd, nullptr, FALSE) ? FALSE : TRUE;
    case WM_QUERYDRAGICON: {
      const int iconId = run->dialog.HandleQueryDragIcon();
      // For this message the dialog manager takes the return value itself as the result, so
      // DWLP_MSGRESULT is not needed.
      return reinterpret_cast<INT_PTR>(iconId != 0 ? Icon(iconId) : nullptr);
    }
    case WM_DESTROY: {
      // The handler runs while `destroyed` is still false and the window handle still valid;
      // afterwards the flag stops further messages from reaching the dialog.
      run->dialog.HandleDestroy();
      run->destroyed = true;
      // No callback may outlive the window.
      auto& timers = Timers();
      for (auto it = timers.begin(); it != timers.end();) {
        it = it->first.first == hwnd ? timers.erase(it) : std::next(it);
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

Win32Backend::Win32Backend() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
}

// Runs the dialog in a nested message loop and returns the code given to EndDialog, or -1 for an
// unknown template or a window that could not be created. `run` and `tmpl` may be locals because
// the call returns only once the dialog is over.
int Win32Backend::RunModal(Dialog& dialog, Dialog* owner) {
  const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
  if (spec == nullptr) return -1;
  const std::vector<std::uint16_t> tmpl = BuildDialogTemplate(*spec);
  HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
  ModalRun run{dialog, *spec, ownerWindow, nullptr};
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), ownerWindow,
      DialogProc, reinterpret_cast<LPARAM>(&run));
  if (run.window == nullptr) return -1;  // the window was never created
  return static_cast<int>(result);
}

int Win32Backend::MessageBox(Dialog* owner, std::string_view text) {
  HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
  return MessageBoxW(ownerWindow, ToWide(text).c_str(), ToWide(res::kAppName).c_str(), MB_OK);
}

// The narrow text as it is, as a debugger's trace output receives it.
void Win32Backend::Trace(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

Win32Backend& Instance() {
  static Win32Backend backend;
  return backend;
}

// Creates each icon once per id and size and keeps it for the life of the process. Null for an
// unknown id or an image that cannot be built; failures are not cached, so a later call tries
// again.
void* IconHandle(int iconId, int size) {
  static std::map<std::pair<int, int>, HICON> icons;
  const res::IconSpec* spec = res::FindIcon(iconId);
  if (spec == nullptr) return nullptr;
  // Settled before the key is made, so that for an icon 32 wide, sizes 0 and 32 share one entry.
  if (size <= 0) size = spec->width;
  const auto key = std::make_pair(iconId, size);
  if (const auto it = icons.find(key); it != icons.end()) return it->second;
  std::vector<std::uint8_t> image = IconImage(*spec);
  if (image.empty()) return nullptr;
  HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                        0x00030000, size, size, LR_DEFAULTCOLOR);
  if (icon != nullptr) icons.emplace(key, icon);
  return icon;
}

}  // namespace kova::ui::win32

namespace kova::ui {
Backend* PlatformBackend() { return &win32::Instance(); }
}  // namespace kova::ui
