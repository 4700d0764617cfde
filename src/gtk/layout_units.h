// Layout arithmetic of the GTK front end, free of GTK: dialog units to
// pixels through the dialog font's metrics, the field height of a combo box,
// and which label names which control for screen readers.
#pragma once

#include <string>

#include "resources.h"

namespace kova::gtkui {

// The dialog font's base units in pixels: its average character width and
// its height.
struct BaseUnits {
  int charWidth = 0;
  int charHeight = 0;
};

// The average character width as the dialog manager takes it: the width of
// "A".."Z" "a".."z" in pixels, over 52, rounded.
int AverageCharWidth(int widthOf52Letters);

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c);

// Horizontal unit: a quarter of the average character width; vertical unit:
// an eighth of the height.
int DluToPixelsX(int dlu, BaseUnits units);
int DluToPixelsY(int dlu, BaseUnits units);

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A control's rectangle in pixels of the client area. A combo box's height
// in the layout includes its drop-down list: its field is one text line high
// (never more than the layout's height).
PixelRect ControlRect(const res::ControlSpec& control, BaseUnits units);

// The index (in dialog.controls) of the label that names control `index`:
// a label on the same row (its vertical middle inside the control's height)
// ending at or before the control's left edge, the nearest such; -1 when
// none. Only edits, combo boxes and panes are named by a label.
int LabelFor(const res::DialogSpec& dialog, int index);

// The stable accessible name of control `index` (code page 949): a button or
// label by its own text without access-key marks, an edit, combo box or pane
// by the text of its label; empty when there is none.
std::string AccessibleName(const res::DialogSpec& dialog, int index);

}  // namespace kova::gtkui
