// Dialog units, combo field heights and label association.
#include "layout_units.h"

#include <cstdint>
#include <cstdlib>

namespace kova::gtkui {

// Dividing by 26 leaves twice the average, and adding 1 before halving rounds it: 338 pixels give
// 13, then 14 / 2 = 7.
int AverageCharWidth(int widthOf52Letters) { return (widthOf52Letters / 26 + 1) / 2; }

// Works on magnitudes and restores the sign last, so that -5 * 2 / 4 gives (10 + 2) / 4 = 3, then
// -3. The product is 64-bit, so it cannot overflow; a zero divisor gives -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = std::llabs(c) / 2;
  const bool negative = (p < 0) != (c < 0);
  const std::int64_t q = (std::llabs(p) + half) / std::llabs(c);
  return static_cast<int>(negative ? -q : q);
}

int DluToPixelsX(int dlu, BaseUnits units) { return MulDiv(dlu, units.charWidth, 4); }
int DluToPixelsY(int dlu, BaseUnits units) { return MulDiv(dlu, units.charHeight, 8); }

// Position and size are rounded separately: at charWidth 6, x = 1 and cx = 1 give 2 + 2 = 4
// pixels, though 2 units alone give 3.
PixelRect ControlRect(const res::ControlSpec& control, BaseUnits units) {
  PixelRect r{DluToPixelsX(control.x, units), DluToPixelsY(control.y, units),
              DluToPixelsX(control.cx, units), DluToPixelsY(control.cy, units)};
  if (control.kind == res::ControlKind::ComboBox || control.kind == res::ControlKind::DropList) {
    // The field of a drop-down combo box: a text line and its frame.
    const int field = units.charHeight + 8;
    if (field < r.height) r.height = field;
  }
  return r;
}

namespace {

bool NamedByLabel(res::ControlKind kind) {
  return kind == res::ControlKind::Edit || kind == res::ControlKind::ComboBox ||
         kind == res::ControlKind::DropList || kind == res::ControlKind::StaticPane;
}

// Drops a single '&', also one at the end, and turns "&&" into '&': "E&xit" becomes "Exit". Going
// byte by byte is sound since no trail byte of code page 949 equals '&'.
std::string WithoutAmpersands(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '&') {
      if (p[1] == '&') out.push_back(*++p);
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

int LabelFor(const res::DialogSpec& dialog, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= dialog.controls.size()) return -1;
  const res::ControlSpec& c = dialog.controls[static_cast<std::size_t>(index)];
  if (!NamedByLabel(c.kind)) return -1;
  // A combo box's row is that of its field, whose height is about 12 units.
  const bool combo = c.kind == res::ControlKind::ComboBox || c.kind == res::ControlKind::DropList;
  const int height = combo && c.cy > 14 ? 14 : c.cy;
  int best = -1;
  int bestGap = 0;
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const res::ControlSpec& l = dialog.controls[i];
    if (l.kind != res::ControlKind::Label) continue;
    const int middle2 = 2 * l.y + l.cy;  // twice the vertical middle
    // Both sides are doubled to keep half units exact; a middle right on the top or bottom edge
    // still counts.
    if (middle2 < 2 * c.y || middle2 > 2 * (c.y + height)) continue;
    const int gap = c.x - (l.x + l.cx);
    if (gap < -2) continue;  // allow a label that touches the control
    // A negative gap is a valid one, so best < 0 marks "none yet", not the gap. On equal gaps the
    // earlier label stays.
    if (best < 0 || gap < bestGap) {
      best = static_cast<int>(i);
      bestGap = gap;
    }
  }
  return best;
}

std::string AccessibleName(const res::DialogSpec& dialog, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= dialog.controls.size()) return {};
  const res::ControlSpec& c = dialog.controls[static_cast<std::size_t>(index)];
  switch (c.kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
    case res::ControlKind::Label:
    case res::ControlKind::CheckBox:
    case res::ControlKind::Canvas:
    case res::ControlKind::List:
      return WithoutAmpersands(c.text);
    case res::ControlKind::Edit:
    case res::ControlKind::ComboBox:
    case res::ControlKind::DropList:
    case res::ControlKind::StaticPane: {
      const int label = LabelFor(dialog, index);
      // The label's index came from LabelFor, so it needs no second range check once it is not
      // negative.
      return label < 0 ? std::string() : WithoutAmpersands(dialog.controls[static_cast<std::size_t>(label)].text);
    }
    case res::ControlKind::Icon:
      return {};
  }
  return {};
}

}  // namespace kova::gtkui
