// Win32 backend, windows: the controls of a dialog's window by id (texts,
// combo boxes, check boxes, list-views), its system menu, icon, timers,
// surfaces, and for a sizable window the controls' places as it grows.
#include "win32_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "text.h"
#include "text/ascii.h"

namespace kova::ui::win32 {
namespace {

// The platform calls the trampoline from whichever message loop dispatches
// the WM_TIMER, nested or not.
void CALLBACK TimerTrampoline(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
  auto& timers = State().timers;
  const auto it = timers.find({hwnd, id});
  if (it == timers.end()) return;
  const TimerProc proc = it->second;  // the callback may kill its own timer
  proc(hwnd, message, id, time);
}

class Win32Surface final : public Surface {
 public:
  Win32Surface(HWND hwnd, bool painting) : hwnd_(hwnd), painting_(painting) {
    dc_ = painting_ ? ::BeginPaint(hwnd_, &paint_) : ::GetDC(hwnd_);
  }
  ~Win32Surface() override {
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

int Index(LRESULT r) { return r >= 0 ? static_cast<int>(r) : -1; }

RECT ToRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

Win32Window::Win32Window(HWND hwnd, const res::DialogSpec& spec) : hwnd_(hwnd), spec_(spec) {
  // The dialog manager made the controls in layout order: remember each
  // one's layout place in pixels, converted as the dialog manager does
  // (position and size apart), from which a larger window grows. A combo
  // box's is its height with the list open, which its window keeps. Icon
  // statics carry no icon in the template: each gets its layout entry's.
  HWND child = ::GetWindow(hwnd_, GW_CHILD);
  for (const res::ControlSpec& c : spec_.controls) {
    if (child == nullptr) break;
    RECT units{c.x, c.y, c.cx, c.cy};
    MapDialogRect(hwnd_, &units);
    placed_.push_back({child, &c, {units.left, units.top, units.left + units.right, units.top + units.bottom}});
    if ((c.style & res::kAnchorStyles) != 0) anchored_ = true;
    if (c.kind == res::ControlKind::Icon) {
      if (HICON icon = Icon(c.iconId)) SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    } else if (c.kind == res::ControlKind::List) {
      SendMessageW(child, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
    }
    child = ::GetWindow(child, GW_HWNDNEXT);
  }
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  layoutClient_ = {client.right, client.bottom};
  RECT frame{};
  ::GetWindowRect(hwnd_, &frame);
  minimum_ = {frame.right - frame.left, frame.bottom - frame.top};
  // A sizable window with a default size opens at it, its controls placed
  // for it.
  if ((spec_.style & res::kThickFrame) != 0 && spec_.defaultCx > spec_.cx && spec_.defaultCy > spec_.cy) {
    RECT size{0, 0, spec_.defaultCx, spec_.defaultCy};
    MapDialogRect(hwnd_, &size);
    const int growX = size.right - layoutClient_.cx;
    const int growY = size.bottom - layoutClient_.cy;
    SetWindowPos(hwnd_, nullptr, 0, 0, minimum_.cx + growX, minimum_.cy + growY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LayOut();
  }
}

void ForgetTimers(HWND hwnd) {
  auto& timers = State().timers;
  for (auto it = timers.begin(); it != timers.end();) {
    it = it->first.first == hwnd ? timers.erase(it) : std::next(it);
  }
}

Win32Window::~Win32Window() {
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  ForgetTimers(hwnd_);
}

HWND Win32Window::ItemOfKind(int id, res::ControlKind kind) const {
  for (const Placed& p : placed_) {
    if (p.spec->id == id && p.spec->kind == kind) return p.hwnd;
  }
  return nullptr;
}

LRESULT Win32Window::Send(int id, UINT message, WPARAM wp, LPARAM lp) const {
  HWND c = Item(id);
  return c != nullptr ? SendMessageW(c, message, wp, lp) : CB_ERR;
}

void Win32Window::SetText(int id, std::string_view text) {
  if (HWND c = Item(id)) SetWindowTextW(c, ToWide(text).c_str());
}

std::string Win32Window::GetText(int id, int bufferSize) {
  HWND c = Item(id);
  if (c == nullptr || bufferSize <= 0) return {};
  const int length = GetWindowTextLengthW(c);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(c, wide.data(), length + 1);
  wide.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return TruncateCp949(FromWide(wide), static_cast<std::size_t>(bufferSize - 1));
}

int Win32Window::ComboInsertString(int id, int index, std::string_view text) {
  const std::wstring wide = ToWide(text);
  if (index == kComboSortedPlace) return Index(Send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
  return Index(Send(id, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.c_str())));
}

int Win32Window::ComboGetCount(int id) const {
  const LRESULT n = Send(id, CB_GETCOUNT, 0, 0);
  return n > 0 ? static_cast<int>(n) : 0;
}

std::string Win32Window::ComboGetItem(int id, int index) const {
  const LRESULT length = Send(id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      Send(id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.data()));
  if (got <= 0) return {};
  wide.resize(static_cast<std::size_t>(got));
  return FromWide(wide);
}

int Win32Window::ComboSetCurSel(int id, int index) {
  return Index(Send(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int Win32Window::GetCurSel(int id) {
  if (HWND list = ItemOfKind(id, res::ControlKind::List)) {
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  return Index(Send(id, CB_GETCURSEL, 0, 0));
}

// Exact, case-sensitive comparison of the code page 949 texts (the control's
// own search ignores case).
int Win32Window::ComboFindStringExact(int id, std::string_view text) {
  const int count = ComboGetCount(id);
  for (int i = 0; i < count; ++i) {
    if (ComboGetItem(id, i) == text) return i;
  }
  return -1;
}

void Win32Window::AppendSystemMenuItem(unsigned command, std::string_view text) {
  HMENU menu = GetSystemMenu(hwnd_, FALSE);
  if (menu == nullptr) return;
  if (command == 0) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  } else {
    AppendMenuW(menu, MF_STRING, command, ToWide(text).c_str());
  }
}

void Win32Window::SetIcon(int iconId) {
  for (const bool big : {true, false}) {
    HICON icon = Icon(iconId, big ? 0 : GetSystemMetrics(SM_CXSMICON));
    if (icon != nullptr) SendMessageW(hwnd_, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
}

bool Win32Window::SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) {
  if (proc == nullptr) return false;
  State().timers[{hwnd_, id}] = proc;
  if (::SetTimer(hwnd_, id, periodMs, TimerTrampoline) == 0) {
    State().timers.erase({hwnd_, id});
    return false;
  }
  return true;
}

bool Win32Window::KillTimer(std::uintptr_t id) {
  State().timers.erase({hwnd_, id});
  return ::KillTimer(hwnd_, id) != FALSE;
}

std::unique_ptr<Surface> Win32Window::GetDC() { return std::make_unique<Win32Surface>(hwnd_, false); }

IconPaint Win32Window::BeginIconPaint() {
  if (!::IsIconic(hwnd_)) return {};
  auto surface = std::make_unique<Win32Surface>(hwnd_, true);
  SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(surface->Dc()), 0);
  IconPaint paint{nullptr, {}, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
  RECT r{};
  ::GetClientRect(hwnd_, &r);
  paint.client = {r.left, r.top, r.right, r.bottom};
  paint.surface = std::move(surface);
  return paint;
}

bool Win32Window::AddSysCommandKey(char letter, unsigned command) {
  const char upper = text::AsciiUpper(letter);
  if (upper < 'A' || upper > 'Z' || command > 0xFFFF) return false;
  keys_.push_back({FCONTROL | FVIRTKEY, static_cast<WORD>(upper), static_cast<WORD>(command)});
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  accelerators_ = CreateAcceleratorTableW(keys_.data(), static_cast<int>(keys_.size()));
  if (accelerators_ == nullptr) return false;
  WatchKeys(hwnd_, false);
  return true;
}

bool Win32Window::IsSysCommandKey(unsigned command) const {
  return std::any_of(keys_.begin(), keys_.end(), [&](const ACCEL& a) { return a.cmd == command; });
}

Rect Win32Window::GetWindowRect() {
  RECT r{};
  ::GetWindowRect(hwnd_, &r);
  return {r.left, r.top, r.right, r.bottom};
}

void Win32Window::MoveWindow(const Rect& frame) {
  const int width = std::max(frame.Width(), static_cast<int>(minimum_.cx));
  const int height = std::max(frame.Height(), static_cast<int>(minimum_.cy));
  SetWindowPos(hwnd_, nullptr, frame.left, frame.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::BringToFront() {
  if (::IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  ShowWindow(hwnd_, SW_SHOW);
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
}

void Win32Window::SetCheck(int id, bool checked) {
  if (HWND c = ItemOfKind(id, res::ControlKind::CheckBox)) {
    SendMessageW(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

bool Win32Window::GetCheck(int id) {
  HWND c = ItemOfKind(id, res::ControlKind::CheckBox);
  return c != nullptr && SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

Rect Win32Window::GetControlRect(int id) {
  HWND c = Item(id);
  if (c == nullptr) return {};
  RECT r{};
  ::GetClientRect(c, &r);
  return {0, 0, r.right, r.bottom};
}

void Win32Window::SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) {
  HWND c = ItemOfKind(id, res::ControlKind::Canvas);
  if (c == nullptr) return;
  drawings_[id] = std::move(drawing);
  // Painted in WM_DRAWITEM from a memory bitmap over the whole invalid part,
  // so the background needs no erasing first (no flicker).
  if (changed) {
    const RECT r = ToRect(*changed);
    InvalidateRect(c, &r, FALSE);
  } else {
    InvalidateRect(c, nullptr, FALSE);
  }
}

void Win32Window::SetTextColour(int id, Rgb colour) {
  HWND c = Item(id);
  if (c == nullptr) return;
  const COLORREF value = RGB(colour.r, colour.g, colour.b);
  const auto it = colours_.find(id);
  if (it != colours_.end() && it->second == value) return;
  colours_[id] = value;
  InvalidateRect(c, nullptr, TRUE);
}

HBRUSH Win32Window::ControlColour(HDC dc, HWND control, bool editable) {
  const auto it = colours_.find(GetDlgCtrlID(control));
  if (it == colours_.end()) return nullptr;
  // Read-only edits and labels show the dialog's face behind the text, an
  // edit that takes typing the window colour.
  const int background = editable ? COLOR_WINDOW : COLOR_BTNFACE;
  SetTextColor(dc, it->second);
  SetBkColor(dc, GetSysColor(background));
  return GetSysColorBrush(background);
}

void Win32Window::EnableControl(int id, bool enabled) {
  if (HWND c = Item(id)) EnableWindow(c, enabled ? TRUE : FALSE);
}

TextSize Win32Window::MeasureText(int id, std::string_view text) {
  HWND c = Item(id);
  HWND measured = c != nullptr ? c : hwnd_;
  HDC dc = ::GetDC(measured);
  if (dc == nullptr) return {};
  // The control's font; a canvas paints in the dialog's.
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(measured, WM_GETFONT, 0, 0));
  if (font == nullptr) font = reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  const std::wstring wide = ToWide(text);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  if (wide.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
  }
  if (old != nullptr) SelectObject(dc, old);
  ::ReleaseDC(measured, dc);
  return {size.cx, size.cy};
}

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* areas = reinterpret_cast<std::vector<Rect>*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const Rect area{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
      areas->insert(areas->begin(), area);
    } else {
      areas->push_back(area);
    }
  }
  return TRUE;
}

}  // namespace

std::vector<Rect> Win32Window::WorkAreas() {
  std::vector<Rect> areas;
  EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&areas));
  return areas;
}

void Win32Window::ListSetColumnWidth(int id, int column, int textWidth) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr) return;
  // The report view's cell margins: six pixels each side, scaled with the
  // font (a twelfth of an average character at 96 DPI).
  TextSize space = MeasureText(id, "0");
  const int margin = std::max(12, 2 * space.width);
  SendMessageW(c, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(textWidth + margin, 0));
}

void Win32Window::ListSetColumns(int id, std::span<const ListColumn> columns) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr) return;
  while (SendMessageW(c, LVM_DELETECOLUMN, 0, 0) != FALSE) {
  }
  int index = 0;
  for (const ListColumn& column : columns) {
    RECT units{0, 0, column.width, 0};
    MapDialogRect(hwnd_, &units);
    std::wstring title = ToWide(column.title);
    LVCOLUMNW lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    lvc.cx = units.right;
    lvc.pszText = title.data();
    lvc.iSubItem = index;
    SendMessageW(c, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&lvc));
    ++index;
  }
}

void Win32Window::ListAppend(int id, std::span<const std::string> cells) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr || cells.empty()) return;
  const auto row = static_cast<int>(SendMessageW(c, LVM_GETITEMCOUNT, 0, 0));
  std::wstring text = ToWide(cells[0]);
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = text.data();
  const auto at = static_cast<int>(SendMessageW(c, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (at < 0) return;
  for (std::size_t i = 1; i < cells.size(); ++i) {
    std::wstring cell = ToWide(cells[i]);
    LVITEMW sub{};
    sub.iSubItem = static_cast<int>(i);
    sub.pszText = cell.data();
    SendMessageW(c, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  }
}

void Win32Window::ListDeleteFront(int id, int count) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (SendMessageW(c, LVM_DELETEITEM, 0, 0) == FALSE) break;
  }
}

int Win32Window::ListCount(int id) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  return c != nullptr ? static_cast<int>(SendMessageW(c, LVM_GETITEMCOUNT, 0, 0)) : -1;
}

bool Win32Window::ListAtEnd(int id) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr) return false;
  const auto count = static_cast<int>(SendMessageW(c, LVM_GETITEMCOUNT, 0, 0));
  if (count == 0) return true;
  const auto top = static_cast<int>(SendMessageW(c, LVM_GETTOPINDEX, 0, 0));
  const auto perPage = static_cast<int>(SendMessageW(c, LVM_GETCOUNTPERPAGE, 0, 0));
  return top + std::max(perPage, 1) >= count;
}

void Win32Window::ListScrollToEnd(int id) {
  HWND c = ItemOfKind(id, res::ControlKind::List);
  if (c == nullptr) return;
  const auto count = static_cast<int>(SendMessageW(c, LVM_GETITEMCOUNT, 0, 0));
  if (count > 0) SendMessageW(c, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
}

void Win32Window::LayOut() {
  if (!anchored_ || ::IsIconic(hwnd_)) return;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int dx = client.right - layoutClient_.cx;
  const int dy = client.bottom - layoutClient_.cy;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(placed_.size()));
  for (const Placed& p : placed_) {
    const std::uint32_t style = p.spec->style;
    if ((style & res::kAnchorStyles) == 0) continue;
    const Rect r = AnchoredRect({p.rect.left, p.rect.top, p.rect.right, p.rect.bottom}, style, dx, dy);
    // A combo box's window height is that of its open list: only move it
    // unless its layout lets it grow.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if ((style & (res::kGrowWidth | res::kGrowHeight | res::kShareHeightUpper | res::kShareHeightLower)) == 0) {
      flags |= SWP_NOSIZE;
    }
    if (batch != nullptr) {
      batch = DeferWindowPos(batch, p.hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), flags);
    } else {
      SetWindowPos(p.hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), flags);
    }
  }
  if (batch != nullptr) EndDeferWindowPos(batch);
  for (const Placed& p : placed_) {
    if (p.spec->kind == res::ControlKind::Canvas) InvalidateRect(p.hwnd, nullptr, FALSE);
  }
  // The labels and fields that moved leave their old places to repaint.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

}  // namespace kova::ui::win32
