// Notes beside a combo box's items on Windows (ui::ItemNotes); internal to
// the Win32 backend, with <windows.h> types. Each item's text stays what it
// is (what the field shows and the dialog selects by), and an owner-drawn
// second column shows its note in grey, as the Linux front end's second
// column does. The combo box keeps its place and size in the layout; only
// its drop-down list is widened to show the notes. The notes are asked for
// when the list first drops down, all at once: finding them may take time,
// which choosing by typing never needs. A combo box whose dialog gives no
// notes is the plain one of the layout.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>

#include "res_tables.h"
#include "ui/dialog.h"

namespace kova::ui::win32 {

// The notes of control `controlId` of `layout`, when it is a combo box whose
// dialog gives them; else null.
const ItemNotes* ComboNotesOf(const Dialog& dialog, const res::DialogSpec& layout, int controlId);

// The styles a combo box with notes gets in the template besides the
// layout's: owner-drawn items of one height, with their strings kept by the
// control.
std::uint32_t NotedComboStyles();

// The notes of one combo box. Fill, at the list's first drop-down
// (CBN_DROPDOWN), asks for every item's note at once, keeps each note as its
// item's data and widens the drop-down list to show them; later drop-downs
// change nothing. The texts live as long as this object (the dialog's
// window object).
class ComboNotes {
 public:
  void Fill(HWND combo, const ItemNotes& notes);

 private:
  bool filled_ = false;
  std::deque<std::wstring> texts_;  // push_back keeps addresses: item data points here
};

// WM_DRAWITEM of a combo box with notes: the item's text in the first
// column, the note in grey in the second, both in the control's font.
void DrawNotedItem(const DRAWITEMSTRUCT& item, const ItemNotes& notes);

}  // namespace kova::ui::win32
