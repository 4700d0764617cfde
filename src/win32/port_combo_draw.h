// Drawing and sizing of the described port list (port_combo.h); internal to
// the Win32 backend, with <windows.h> types.
#pragma once

#include <windows.h>

#include <deque>
#include <string>

namespace kova::ui::win32 {

// The descriptions of one dialog's port list. Describe, at the list's first
// drop-down (CBN_DROPDOWN), asks the describer for every item at once,
// keeps each description as its item's data and widens the drop-down list
// to show them; later drop-downs change nothing. The texts live as long as
// this object (the dialog's window object).
class PortNotes {
 public:
  void Describe(HWND combo);

 private:
  bool described_ = false;
  std::deque<std::wstring> texts_;  // push_back keeps addresses: item data points here
};

// WM_DRAWITEM of the described port list: the name in the first column, the
// description in grey in the second, both in the control's font.
void DrawPortItem(const DRAWITEMSTRUCT& item);

}  // namespace kova::ui::win32
