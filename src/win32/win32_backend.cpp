// Win32 backend of the dialog layer: see win32_backend.h.
#include "win32_backend.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#undef MessageBox  // the name of Backend::MessageBox

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialog_template.h"
#include "icon_image.h"
#include "combo_notes.h"
#include "res_tables.h"
#include "text.h"
#include "win32_window.h"

namespace kova::ui::win32 {

HICON Icon(int iconId, int size) { return static_cast<HICON>(IconHandle(iconId, size)); }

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
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  const LONG w = self.right - self.left;
  const LONG h = self.bottom - self.top;
  LONG x = area.left + (area.right - area.left - w) / 2;
  LONG y = area.top + (area.bottom - area.top - h) / 2;
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    auto* run = reinterpret_cast<DialogRun*>(lp);
    SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    run->window = std::make_unique<Win32Window>(hwnd, run->spec);  // also the icon statics' icons
    for (const res::ControlSpec& c : run->spec.controls) {
      if (c.kind == res::ControlKind::Canvas) WatchCanvas(GetDlgItem(hwnd, c.id), run->dialog);
    }
    RECT before{};
    GetWindowRect(hwnd, &before);
    const bool defaultFocus = run->dialog.HandleInit(*run->window);
    RECT after{};
    if (IsWindow(hwnd) && GetWindowRect(hwnd, &after) && EqualRect(&before, &after)) {
      CentreOverOwner(hwnd, run->owner);
    }
    return defaultFocus ? TRUE : FALSE;
  }
  auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (run == nullptr || run->window == nullptr || run->destroyed) return FALSE;
  Win32Window& w = *run->window;
  switch (message) {
    case WM_COMMAND: {
      const auto id = static_cast<int>(LOWORD(wp));
      const unsigned code = HIWORD(wp);
      if (code == 1 && lp == 0) {
        // A Ctrl+letter key whose command is not an item of the system menu
        // (TranslateAccelerator sends WM_SYSCOMMAND for those itself).
        if (!w.IsSysCommandKey(static_cast<unsigned>(id))) return FALSE;
        run->dialog.HandleSysCommand(static_cast<unsigned>(id), 0);
        return TRUE;
      }
      // Clicks (buttons, check boxes), Enter (IDOK), Escape or the close box
      // (IDCANCEL), and a drop-down list's choice; the other notifications
      // of edits and combo boxes are not commands.
      if (code == BN_CLICKED) {
        run->dialog.HandleCommand(id);
        return TRUE;
      }
      if (code == CBN_DROPDOWN) {
        const ItemNotes* notes = ComboNotesOf(run->dialog, run->spec, id);
        if (notes == nullptr) return FALSE;
        w.FillNotes(id, *notes);
        return TRUE;
      }
      if (code == CBN_SELCHANGE && lp != 0) {
        run->dialog.HandleSelChange(id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOMMAND:
      run->dialog.HandleSysCommand(static_cast<unsigned>(wp), static_cast<std::intptr_t>(lp));
      return TRUE;
    case WM_PAINT:
      run->dialog.HandlePaint();
      // Whatever the handler did, leave nothing invalid, or WM_PAINT repeats.
      return GetUpdateRect(hwnd, nullptr, FALSE) ? FALSE : TRUE;
    case WM_QUERYDRAGICON: {
      const int iconId = run->dialog.HandleQueryDragIcon();
      return reinterpret_cast<INT_PTR>(iconId != 0 ? Icon(iconId) : nullptr);
    }
    case WM_SIZE:
      // The default handling goes on as before (the main dialog is sizable
      // too, without anchors).
      if (wp != SIZE_MINIMIZED && (run->spec.style & res::kThickFrame) != 0) {
        w.LayOut();
        run->dialog.HandleSize();
      }
      return FALSE;
    case WM_GETMINMAXINFO:
      // A modeless or anchored sizable window is never smaller than its
      // layout; the main dialog keeps the platform's limits.
      if ((run->spec.style & res::kThickFrame) != 0 && (run->modeless || w.Anchored())) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = {w.MinimumSize().cx, w.MinimumSize().cy};
        return TRUE;
      }
      return FALSE;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (item->CtlType == ODT_COMBOBOX) {
        const ItemNotes* notes = ComboNotesOf(run->dialog, run->spec, static_cast<int>(item->CtlID));
        if (notes == nullptr) return FALSE;
        DrawNotedItem(*item, *notes);
        return TRUE;
      }
      if (item->CtlType != ODT_STATIC) return FALSE;
      return w.PaintCanvas(*item) ? TRUE : FALSE;
    }
    case WM_NOTIFY: {
      // A row the person selected in a list (a report view).
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->code != LVN_ITEMCHANGED) return FALSE;
      const auto* change = reinterpret_cast<const NMLISTVIEW*>(lp);
      if ((change->uChanged & LVIF_STATE) != 0 && (change->uNewState & LVIS_SELECTED) != 0 &&
          (change->uOldState & LVIS_SELECTED) == 0) {
        run->dialog.HandleSelChange(static_cast<int>(header->idFrom));
      }
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      return reinterpret_cast<INT_PTR>(
          w.ControlColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), message == WM_CTLCOLOREDIT));
    case WM_DESTROY:
      run->dialog.HandleDestroy();
      run->destroyed = true;
      UnwatchKeys(hwnd);
      ForgetTimers(hwnd);  // no callback may outlive the window
      return FALSE;
    default:
      return FALSE;
  }
}

namespace {

// Sees every message that any loop of the thread takes (the main dialog's
// modal loop, message boxes, the save dialog) before it is dispatched: a
// Ctrl+letter key of a watched window becomes its command, and a modeless
// window's Tab, Enter and Escape go through its dialog manager. A message
// handled here is dispatched as WM_NULL.
LRESULT CALLBACK KeyHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == PM_REMOVE) {
    MSG* m = reinterpret_cast<MSG*>(lp);
    if (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST && m->hwnd != nullptr) {
      // Copied out first: a key may close its window, which leaves the table.
      HWND top = nullptr;
      bool modeless = false;
      for (const auto& [window, isModeless] : State().watchedKeys) {
        if (m->hwnd == window || IsChild(window, m->hwnd)) {
          top = window;
          modeless = isModeless;
          break;
        }
      }
      if (top != nullptr) {
        auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrW(top, DWLP_USER));
        HACCEL keys = run != nullptr && run->window != nullptr && !run->destroyed
                          ? run->window->Accelerators()
                          : nullptr;
        if (keys != nullptr && TranslateAcceleratorW(top, keys, m)) {
          m->message = WM_NULL;
        } else if (modeless && IsDialogMessageW(top, m)) {
          m->message = WM_NULL;
        }
      }
    }
  }
  return CallNextHookEx(State().keyHook, code, wp, lp);
}

}  // namespace

void WatchKeys(HWND window, bool modeless) {
  BackendState& state = State();
  bool& watched = state.watchedKeys[window];
  watched = watched || modeless;
  if (state.keyHook == nullptr) {
    state.keyHook = SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, GetCurrentThreadId());
  }
}

void UnwatchKeys(HWND window) { State().watchedKeys.erase(window); }

Win32Backend::Win32Backend() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
}

int Win32Backend::RunModal(Dialog& dialog, Dialog* owner) {
  const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
  if (spec == nullptr) return -1;
  const std::vector<std::uint16_t> tmpl = BuildDialogTemplate(*spec, dialog);
  HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
  DialogRun run{dialog, *spec, ownerWindow, false, nullptr, false};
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

int Win32Backend::ErrorBox(Dialog* owner, std::string_view text) {
  HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
  return MessageBoxW(ownerWindow, ToWide(text).c_str(), ToWide(res::kAppName).c_str(), MB_OK | MB_ICONERROR);
}

// The narrow text as it is, as a debugger's trace output receives it.
void Win32Backend::Trace(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

namespace {

class Win32Modeless final : public ModelessBackend {
 public:
  ModelessWindow* CreateModeless(Dialog& dialog, Dialog* owner) override {
    const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
    if (spec == nullptr) return nullptr;
    // Runs that ended are no longer on any dialog procedure's stack.
    auto& runs = State().modelessRuns;
    std::erase_if(runs, [](const std::unique_ptr<DialogRun>& r) { return r->destroyed; });
    const std::vector<std::uint16_t> tmpl = BuildDialogTemplate(*spec, dialog);
    HWND ownerWindow = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
    auto run = std::make_unique<DialogRun>(DialogRun{dialog, *spec, ownerWindow, true, nullptr, false});
    DialogRun* r = run.get();
    runs.push_back(std::move(run));
    HWND hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), ownerWindow,
                                           DialogProc, reinterpret_cast<LPARAM>(r));
    if (hwnd == nullptr || r->window == nullptr || r->destroyed) {
      if (hwnd != nullptr && IsWindow(hwnd)) ::DestroyWindow(hwnd);
      return nullptr;
    }
    // The program's icon unless the dialog chose one, in the caption and the
    // task switcher.
    if (SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0) == 0) {
      r->window->SetIcon(res::IDR_MAINFRAME);
    }
    WatchKeys(hwnd, true);
    ShowWindow(hwnd, SW_SHOW);
    return r->window.get();
  }

  void DestroyModeless(ModelessWindow& window) override {
    HWND hwnd = static_cast<HWND>(window.Native());
    if (IsWindow(hwnd)) ::DestroyWindow(hwnd);  // WM_DESTROY calls HandleDestroy
  }

  std::optional<std::string> SaveFileName(Dialog* owner, const SaveFileRequest& request) override {
    std::wstring file = ToWide(request.suggestedName);
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
    // "CSV files\0*.csv\0\0"; the pattern's extension is added to a name typed
    // without one.
    std::wstring filter = ToWide(request.filterName);
    filter.push_back(L'\0');
    filter += ToWide(request.filterPattern);
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    const std::wstring title = ToWide(request.title);
    std::wstring extension = ToWide(request.filterPattern);
    if (const auto dot = extension.rfind(L'.'); dot != std::wstring::npos) {
      extension.erase(0, dot + 1);
    } else {
      extension.clear();
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner != nullptr ? static_cast<HWND>(owner->GetSafeHwnd()) : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = extension.empty() || extension == L"*" ? nullptr : extension.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (request.forOpening) {
      ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
      file[0] = L'\0';  // nothing suggested: a file is chosen
    }
    // A modal loop of its own: the TIMERPROC timers keep coming through it.
    if (!(request.forOpening ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn))) return std::nullopt;
    // The narrow name as the C runtime's file functions take it: the ANSI
    // code page.
    const std::wstring chosen(file.c_str());
    const int n = WideCharToMultiByte(CP_ACP, 0, chosen.c_str(), static_cast<int>(chosen.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
      WideCharToMultiByte(CP_ACP, 0, chosen.c_str(), static_cast<int>(chosen.size()), narrow.data(), n,
                          nullptr, nullptr);
    }
    return narrow;
  }
};

}  // namespace

ModelessBackend* Win32Backend::Modeless() {
  static Win32Modeless modeless;
  return &modeless;
}

BackendState& State() {
  static auto* state = new BackendState;
  return *state;
}

Win32Backend& Instance() {
  static Win32Backend backend;
  return backend;
}

void* IconHandle(int iconId, int size) {
  auto& icons = State().icons;
  const res::IconSpec* spec = res::FindIcon(iconId);
  if (spec == nullptr) return nullptr;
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
