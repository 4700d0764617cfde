// UI automation with window messages: see uia.h.
#include "uia.h"

#include <algorithm>

namespace kova::uia {
namespace {

// Finds another process's dialogs by enumerating top-level windows and drives their controls with
// window messages. Messages whose answer matters go through SendBounded, which gives up after this
// timeout; key presses, closing, system commands and Click are posted and return before the target
// has handled them. Functions that take a control id resolve it through Item, so a null dialog or
// an unknown id ends in an empty string, -1 or false. Pixels come from the screen, not from the
// window, so whatever covers the window there is what gets read.
constexpr UINT kSendTimeoutMs = 5000;

// Travels through EnumWindows as its LPARAM. The title is only borrowed, which holds because the
// enumeration ends before FindDialog returns.
struct FindRequest {
  const std::wstring* title;
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp) {
  auto* request = reinterpret_cast<FindRequest*>(lp);
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (std::wstring(cls) != L"#32770") return TRUE;
  // The process is compared before the title, since reading a title sends a message to the window
  // and may wait for its thread.
  if (request->processId != 0) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != request->processId) return TRUE;
  }
  if (WindowText(hwnd) != *request->title) return TRUE;
  // Returning FALSE ends the enumeration, so the first match wins.
  request->found = hwnd;
  return FALSE;
}

HWND Item(HWND dialog, int id) { return dialog != nullptr ? GetDlgItem(dialog, id) : nullptr; }

// Returns -1 when the send fails or times out. That equals CB_ERR, so callers treat a refused
// combo box message and an unanswered one alike.
LRESULT SendBounded(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, message, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) ==
      0) {
    return -1;
  }
  return static_cast<LRESULT>(result);
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    // The condition is tested before the clock, so a timeout of 0 still tests it once, and a
    // change during the last sleep still counts.
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

HWND FindDialog(const std::wstring& title, DWORD processId) {
  FindRequest request{&title, processId, nullptr};
  EnumWindows(FindProc, reinterpret_cast<LPARAM>(&request));
  return request.found;
}

HWND WaitDialog(const std::wstring& title, DWORD timeoutMs, DWORD processId) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindDialog(title, processId)) != nullptr; }, timeoutMs);
  return found;
}

// Waits for the window to be destroyed; one that is merely hidden still counts as there.
bool WaitGone(HWND window, DWORD timeoutMs) {
  return WaitFor([&] { return IsWindow(window) == FALSE; }, timeoutMs);
}

std::wstring WindowText(HWND window) {
  if (window == nullptr) return {};
  wchar_t buffer[1024] = {};
  // Sent explicitly because GetWindowTextW does not fetch a control's text from another process.
  // The 1024 includes the terminator, so longer text is cut at 1023 characters.
  const LRESULT n = SendBounded(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer));
  if (n <= 0) return {};
  return std::wstring(buffer, static_cast<std::size_t>(n));
}

std::wstring Text(HWND dialog, int id) { return WindowText(Item(dialog, id)); }

std::vector<std::wstring> ChildTexts(HWND dialog) {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    texts.push_back(WindowText(child));
  }
  return texts;
}

bool SetText(HWND dialog, int id, const std::wstring& text) {
  HWND c = Item(dialog, id);
  return c != nullptr && SendBounded(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) > 0;
}

bool Click(HWND dialog, int id) {
  HWND c = Item(dialog, id);
  return c != nullptr && PostMessageW(c, BM_CLICK, 0, 0) != FALSE;
}

bool ClickAndWait(HWND dialog, int id) {
  HWND c = Item(dialog, id);
  // A handler that outlasts kSendTimeoutMs, say by opening a message box, gives false although the
  // click was delivered.
  return c != nullptr && SendBounded(c, BM_CLICK, 0, 0) != -1;
}

bool Select(HWND dialog, int id, int index) {
  HWND c = Item(dialog, id);
  if (c == nullptr || SendBounded(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != index) {
    return false;
  }
  // CB_SETCURSEL does not make the combo box notify its parent, so without this the dialog would
  // not learn of the new selection.
  return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(c)) != FALSE;
}

int ComboCount(HWND dialog, int id) {
  HWND c = Item(dialog, id);
  return c != nullptr ? static_cast<int>(SendBounded(c, CB_GETCOUNT, 0, 0)) : -1;
}

std::wstring ComboItem(HWND dialog, int id, int index) {
  HWND c = Item(dialog, id);
  if (c == nullptr) return {};
  const LRESULT length = SendBounded(c, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length <= 0 || length > 1000) return {};
  // The reported length leaves out the terminator that CB_GETLBTEXT writes: an item of 5
  // characters needs 6, and the resize below drops the extra one.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got = SendBounded(c, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                  reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

int ComboSelection(HWND dialog, int id) {
  HWND c = Item(dialog, id);
  return c != nullptr ? static_cast<int>(SendBounded(c, CB_GETCURSEL, 0, 0)) : -1;
}

bool PostSysCommand(HWND window, WPARAM command) {
  return PostMessageW(window, WM_SYSCOMMAND, command, 0) != FALSE;
}

bool PostClose(HWND window) { return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE; }

bool PressKey(HWND dialog, int id, WPARAM virtualKey) {
  HWND c = Item(dialog, id);
  // The 1 is the repeat count; 0xC0000001 adds bits 30 and 31, which mark the key as previously
  // down and now released.
  return c != nullptr && PostMessageW(c, WM_KEYDOWN, virtualKey, 1) != FALSE &&
         PostMessageW(c, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u)) != FALSE;
}

COLORREF ClientPixel(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

std::vector<COLORREF> ClientPixels(HWND window, const std::vector<POINT>& points) {
  std::vector<COLORREF> colours(points.size(), CLR_INVALID);
  if (points.empty()) return colours;
  // Right and bottom lie one past the last point: (3,4) and (10,4) give 3 to 11 by 4 to 5, a copy
  // of 8 x 1 pixels.
  RECT box{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
  for (const POINT& p : points) {
    box.left = std::min(box.left, p.x);
    box.top = std::min(box.top, p.y);
    box.right = std::max(box.right, p.x + 1);
    box.bottom = std::max(box.bottom, p.y + 1);
  }
  POINT origin{box.left, box.top};
  ClientToScreen(window, &origin);
  const int w = box.right - box.left;
  const int h = box.bottom - box.top;
  HDC screen = GetDC(nullptr);
  HDC copy = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(copy, bitmap);
  if (BitBlt(copy, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY)) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      colours[i] = GetPixel(copy, points[i].x - box.left, points[i].y - box.top);
    }
  }
  // The bitmap must leave the DC before it is deleted, as GDI does not delete one that is still
  // selected.
  SelectObject(copy, old);
  DeleteObject(bitmap);
  DeleteDC(copy);
  ReleaseDC(nullptr, screen);
  return colours;
}

RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

}  // namespace kova::uia
