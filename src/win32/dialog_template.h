// In-memory dialog templates (DLGTEMPLATEEX) built from the layouts of res/,
// so that the Win32 dialog manager creates the dialogs from the one layout
// source: dialog units, font, window styles and every control in tab order.
#pragma once

#include <cstdint>
#include <vector>

#include "res_tables.h"

namespace kova::ui {
class Dialog;
}

namespace kova::ui::win32 {

// Window styles of a dialog and of a control, as the template carries them.
struct WindowStyles {
  std::uint32_t style;
  std::uint32_t exStyle;
};
WindowStyles DialogStyles(const res::DialogSpec& dialog);
WindowStyles ControlStyles(const res::ControlSpec& control);
// Predefined class atom of a control (0x0080 button, 0x0081 edit, ...), or
// 0 for one whose class goes by name.
std::uint16_t ControlClassAtom(res::ControlKind kind);
// The class name of a control not of a predefined class (the list-view), or
// null.
const wchar_t* ControlClassName(res::ControlKind kind);
// Character set of the template font: Hangul for Korean dialogs, so that
// Windows picks a face that has the Hangul glyphs; the default otherwise.
std::uint8_t DialogCharset(const res::DialogSpec& dialog);

// The template of `dialog`'s window from its layout, in 16-bit units; its
// start is suitably aligned for DialogBoxIndirectParamW. A combo box whose
// items have notes is made owner-drawn (combo_notes.h).
std::vector<std::uint16_t> BuildDialogTemplate(const res::DialogSpec& layout, const Dialog& dialog);

}  // namespace kova::ui::win32
