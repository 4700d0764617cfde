// Modeless windows of the dialog layer, and the controls the monitor window
// needs: check boxes, drop-down lists, a drawing canvas shown from a list of
// shapes, a list of rows, text colours, and the save-file dialog. A backend
// offers these through Backend::Modeless(); one that returns null has none of
// them, and the program then offers nothing that needs them.
//
// What every backend that offers them guarantees:
// - CreateModeless makes the window from the layout of dialog.TemplateId(),
//   owned by `owner` (shown above it, not disabling it), calls
//   dialog.HandleInit, shows the window and returns at once; timers and
//   commands then arrive through whichever loop runs (the owner's modal run,
//   nested message boxes). Null when the window could not be made.
// - DestroyModeless (also through Dialog::DestroyWindow) calls
//   dialog.HandleDestroy and takes the window away; it may be called from the
//   dialog's own handlers (the window object itself may go later).
// - Escape and the close box give the dialog IDCANCEL, as in a modal run;
//   Dialog::OnCancel on a modeless dialog destroys it. Enter gives IDOK as
//   in a modal run; in a window without an OK button Dialog::HandleCommand
//   ignores it and the window stays (a backend needs no rule of its own).
// - A sizable window's controls move and grow with it as their layout styles
//   say (res::kFollowRight, kFollowBottom, kGrowWidth, kGrowHeight, and the
//   pair kShareHeightUpper / kShareHeightLower; see AnchoredRect), the layout
//   size being the smallest the window takes; it opens at the layout's
//   default size (DialogSpec::defaultCx, defaultCy) when it gives one. The
//   dialog hears of every change of size through its OnSize entry.
// - MeasureText gives the size a text takes in a control's font as the
//   backend draws it (a canvas's: the font its texts are painted in); a
//   list column set with ListSetColumnWidth shows a text of that width whole,
//   the backend adding its own cell padding.
// - A list sends SelChange when the person selects a row (Window::GetCurSel).
// - A canvas tells the dialog where the pointer is over it
//   (Dialog::HandleCanvasPointer) and, once clicked (it takes the focus),
//   the Left and Right keys (HandleCanvasStep). CanvasImage paints its
//   drawing at its present size into an image.
// - A canvas shows the last Drawing given to it, shapes in order, clipped to
//   the canvas; the rest of the canvas is the drawing's background.
// - Check boxes send their command when clicked (their state already
//   changed); a drop-down list sends SelChange when the person picks an item
//   (not when the program selects one). Drop-down lists use the Combo*
//   operations of Window; their items keep the order given (no sorting).
// - A list appends rows at the bottom; it shows the newest row after an
//   append only when the program asks (ListScrollToEnd).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialog.h"

namespace kova::ui {

struct ListColumn {
  std::string title;
  int width;  // dialog units
};


// What the file dialog asks: its title, the name it suggests, and one
// filter ("CSV files", "*.csv"). `forOpening`: a file that exists is chosen
// to be read (the platform's open dialog), not a name to write.
struct SaveFileRequest {
  std::string title;
  std::string suggestedName;
  std::string filterName;
  std::string filterPattern;
  bool forOpening = false;
};

// The window of a modeless dialog: a Window with the operations of the
// controls above.
class ModelessWindow : public Window {
 public:
  // MoveWindow puts the window's outer frame there, in screen pixels
  // (clamped to the layout size at least); GetWindowRect is Window's.
  virtual void MoveWindow(const Rect& frame) = 0;
  // Shows the window (restored when minimised) above the others.
  virtual void BringToFront() = 0;

  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool GetCheck(int id) = 0;

  // The control's size in pixels now (0 x 0 for no such control).
  virtual Rect GetControlRect(int id) = 0;
  // The canvas shows `drawing` from now on; `changed` is the part that
  // differs from what it showed (nullopt: all of it), the only part a
  // backend needs to paint again.
  virtual void SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) = 0;

  virtual void SetTextColour(int id, Rgb colour) = 0;
  // The canvas's drawing as the screen shows it, width x height pixels of
  // red, green, blue and alpha from the top row down; empty for no canvas.
  struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
  };
  virtual Image CanvasImage(int id) = 0;
  // A disabled control shows greyed and takes no clicks.
  virtual void EnableControl(int id, bool enabled) = 0;
  // The size of one line of `text` in the control's font, in pixels.
  virtual TextSize MeasureText(int id, std::string_view text) = 0;
  // The work areas of the screens there are now (screen pixels), the
  // primary one first: a window put back where it was is kept on one.
  virtual std::vector<Rect> WorkAreas() = 0;

  // Lists: the columns once, then rows of one text per column.
  virtual void ListSetColumns(int id, std::span<const ListColumn> columns) = 0;
  virtual void ListAppend(int id, std::span<const std::string> cells) = 0;
  virtual void ListDeleteFront(int id, int count) = 0;
  // Rows in the list; -1 for an id that names no list.
  virtual int ListCount(int id) = 0;
  // True when the last row is in view (or there are no rows): the person has
  // not scrolled up from the newest.
  virtual bool ListAtEnd(int id) = 0;
  virtual void ListScrollToEnd(int id) = 0;
  // Column `column` shows a text `textWidth` pixels wide whole.
  virtual void ListSetColumnWidth(int id, int column, int textWidth) = 0;
};

class ModelessBackend {
 public:
  virtual ~ModelessBackend() = default;
  virtual ModelessWindow* CreateModeless(Dialog& dialog, Dialog* owner) = 0;
  virtual void DestroyModeless(ModelessWindow& window) = 0;
  // The platform's save-file dialog, owned by `owner` (may be null); the
  // path chosen (narrow, the platform's file-name encoding), or nullopt when
  // the person cancelled. Timers keep being delivered while it is open.
  virtual std::optional<std::string> SaveFileName(Dialog* owner, const SaveFileRequest& request) = 0;
};

// The current backend's modeless windows, or null when it has none.
ModelessBackend* CurrentModeless();

// Where a control of a sizable window goes when the window is `dx`, `dy`
// pixels larger than its layout (never smaller): `layoutRect` in pixels,
// moved or grown as its style bits say. Of a kShareHeightUpper /
// kShareHeightLower pair the upper grows by dy / 2 and the lower moves down
// by as much and grows by the rest.
Rect AnchoredRect(const Rect& layoutRect, std::uint32_t style, int dx, int dy);

// The path chosen in the save-file dialog of the current backend, owned by
// the innermost running dialog; nullopt when cancelled or when the backend
// has no such dialog.
std::optional<std::string> SaveFileDialog(const SaveFileRequest& request, Dialog* owner = nullptr);

}  // namespace kova::ui
