// UI automation of KOVA_Interface.exe from another process, with window
// messages only, as Windows UI tests do: find a dialog by its title, read,
// type, select and click its controls by id, send it system commands, read
// pixels of its client area from the screen. Every wait is bounded.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kova::uia {

// Polls `condition` every 20 ms until it holds or `timeoutMs` have passed.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);

// A top-level dialog (class #32770) with exactly this title, of the process
// `processId` when it is not 0; null when there is none. Hidden ones count.
HWND FindDialog(const std::wstring& title, DWORD processId = 0);
HWND WaitDialog(const std::wstring& title, DWORD timeoutMs, DWORD processId = 0);
bool WaitGone(HWND window, DWORD timeoutMs);

std::wstring WindowText(HWND window);
std::wstring Text(HWND dialog, int id);
// The texts of all child windows, in creation order (a message box's text).
std::vector<std::wstring> ChildTexts(HWND dialog);

// Types `text` into the control (WM_SETTEXT).
bool SetText(HWND dialog, int id, const std::wstring& text);
// Posts BM_CLICK, so that a handler that runs a modal loop does not block us.
bool Click(HWND dialog, int id);
// Sends BM_CLICK: returns once the click's handler has returned.
bool ClickAndWait(HWND dialog, int id);
// CB_SETCURSEL, then the CBN_SELCHANGE notification to the dialog.
bool Select(HWND dialog, int id, int index);
int ComboCount(HWND dialog, int id);
std::wstring ComboItem(HWND dialog, int id, int index);
int ComboSelection(HWND dialog, int id);

bool PostSysCommand(HWND window, WPARAM command);
bool PostClose(HWND window);
// Posts a key press to the control, as the dialog's own loop receives it.
bool PressKey(HWND dialog, int id, WPARAM virtualKey);

// The colour on screen at client coordinates (x, y) of the window.
COLORREF ClientPixel(HWND window, int x, int y);
// The colours at several client points, taken from one copy of the screen
// around them, so that all belong to the same moment (separate reads can
// straddle a redraw); CLR_INVALID for each when the copy fails.
std::vector<COLORREF> ClientPixels(HWND window, const std::vector<POINT>& points);
// The window's rectangle on screen.
RECT WindowRect(HWND window);

}  // namespace kova::uia
