// Drawing and sizing of the described port list (port_combo.h); internal to
// the Win32 backend, with <windows.h> types.
#pragma once

#include <windows.h>

#include <deque>
#include <string>

namespace kova::ui::win32 {

// The descriptions of one dialog's port list. Attach keeps the description
// of the item just inserted at `index` as that item's data and widens the
// drop-down list to show it; the texts live as long as this object (the
// dialog's window object).
class PortNotes {
 public:
  void Attach(HWND combo, int index, const std::string& utf8Description);

 private:
  std::deque<std::wstring> texts_;  // push_back keeps addresses: item data points here
};

// WM_DRAWITEM of the described port list: the name in the first column, the
// description in grey in the second, both in the control's font.
void DrawPortItem(const DRAWITEMSTRUCT& item);

}  // namespace kova::ui::win32
