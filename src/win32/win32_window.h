// Inside the Win32 backend: the window of a running dialog, modal or
// modeless, and the run that ties it to its dialog procedure. Only the
// backend's own files include it (it brings in <windows.h>).
#pragma once

#include <windows.h>
#undef MessageBox  // the name of Backend::MessageBox

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/modeless.h"
#include "combo_notes.h"
#include "res_tables.h"

namespace kova::ui::win32 {

HICON Icon(int iconId, int size = 0);

class Win32Window final : public ModelessWindow {
 public:
  // Made in WM_INITDIALOG, over the controls the dialog manager made from
  // `spec`: it takes their layout places and gives icon statics their icons.
  Win32Window(HWND hwnd, const res::DialogSpec& spec);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  NativeWindow Native() override { return hwnd_; }
  void SetText(int id, std::string_view text) override;
  std::string GetText(int id, int bufferSize) override;
  // The sorted place is CB_ADDSTRING's: the platform sorts a sorted box.
  int ComboInsertString(int id, int index, std::string_view text) override;
  int ComboSetCurSel(int id, int index) override;
  int ComboFindStringExact(int id, std::string_view text) override;
  int GetCurSel(int id) override;
  void AppendSystemMenuItem(unsigned command, std::string_view text) override;
  void SetIcon(int iconId) override;
  bool SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) override;
  bool KillTimer(std::uintptr_t id) override;
  std::unique_ptr<Surface> GetDC() override;
  IconPaint BeginIconPaint() override;
  void EndDialog(int code) override { ::EndDialog(hwnd_, code); }
  // The dialog manager hands both messages to DefWindowProc.
  void DefaultSysCommand(unsigned command, std::intptr_t param) override {
    DefWindowProcW(hwnd_, WM_SYSCOMMAND, command, param);
  }
  void DefaultPaint() override { DefWindowProcW(hwnd_, WM_PAINT, 0, 0); }
  bool AddSysCommandKey(char letter, unsigned command) override;

  // ModelessWindow.
  Rect GetWindowRect() override;
  void MoveWindow(const Rect& frame) override;
  void BringToFront() override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  Rect GetControlRect(int id) override;
  void SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) override;
  void SetTextColour(int id, Rgb colour) override;
  void EnableControl(int id, bool enabled) override;
  Image CanvasImage(int id) override;  // win32_canvas.cpp
  TextSize MeasureText(int id, std::string_view text) override;
  std::vector<Rect> WorkAreas() override;
  void ListSetColumns(int id, std::span<const ListColumn> columns) override;
  void ListAppend(int id, std::span<const std::string> cells) override;
  void ListDeleteFront(int id, int count) override;
  int ListCount(int id) override;
  bool ListAtEnd(int id) override;
  void ListScrollToEnd(int id) override;
  void ListSetColumnWidth(int id, int column, int textWidth) override;

  // For the dialog procedure.
  // Ctrl+letter keys of the window, as an accelerator table (null: none);
  // TranslateAccelerator gives their commands.
  HACCEL Accelerators() const { return accelerators_; }
  bool IsSysCommandKey(unsigned command) const;
  // Moves and grows the controls for the client area's present size, as
  // their layout styles say (nothing when no control has an anchor).
  void LayOut();
  bool Anchored() const { return anchored_; }
  // The smallest outer size: the layout's.
  SIZE MinimumSize() const { return minimum_; }
  // CBN_DROPDOWN of a combo box with notes: its items get their notes
  // (combo_notes.h), the first time only.
  void FillNotes(int id, const ItemNotes& notes) { comboNotes_[id].Fill(Item(id), notes); }
  // WM_DRAWITEM of a canvas: paints its drawing through a memory bitmap.
  bool PaintCanvas(const DRAWITEMSTRUCT& item);
  // WM_CTLCOLORSTATIC (labels, read-only edits) and WM_CTLCOLOREDIT
  // (`editable`): the brush for a control with a text colour of its own, or
  // null for the default.
  HBRUSH ControlColour(HDC dc, HWND control, bool editable);

 private:
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  HWND ItemOfKind(int id, res::ControlKind kind) const;
  int ComboGetCount(int id) const;
  std::string ComboGetItem(int id, int index) const;
  LRESULT Send(int id, UINT message, WPARAM wp, LPARAM lp) const;

  HWND hwnd_;
  const res::DialogSpec& spec_;
  // Each layout control's window and place at creation (client pixels).
  struct Placed {
    HWND hwnd;
    const res::ControlSpec* spec;
    RECT rect;
  };
  std::vector<Placed> placed_;
  bool anchored_ = false;
  SIZE layoutClient_{0, 0};
  SIZE minimum_{0, 0};
  std::map<int, Drawing> drawings_;
  std::map<int, COLORREF> colours_;
  std::vector<ACCEL> keys_;
  HACCEL accelerators_ = nullptr;
  std::map<int, ComboNotes> comboNotes_;
};

// A dialog's life with its window, from WM_INITDIALOG to WM_DESTROY.
struct DialogRun {
  Dialog& dialog;
  const res::DialogSpec& spec;
  HWND owner;
  bool modeless = false;
  std::unique_ptr<Win32Window> window;
  bool destroyed = false;
};

// The backend's process-wide state, in this one place: timer callbacks by
// window and timer id; the modeless windows' runs, kept until the next window
// is made (a run may end inside its own dialog procedure, which still holds
// it); the windows whose keys the message hook handles, with whether they are
// modeless, and the hook; the icons made from the res/ table by id and size.
// Made at the first use and never destroyed, so nothing that runs at exit
// finds part of it gone.
struct BackendState {
  std::map<std::pair<HWND, UINT_PTR>, TimerProc> timers;
  std::vector<std::unique_ptr<DialogRun>> modelessRuns;
  std::map<HWND, bool> watchedKeys;
  HHOOK keyHook = nullptr;
  std::map<std::pair<int, int>, HICON> icons;
};
BackendState& State();

// Gives a canvas (an owner-drawn static) the pointer and the arrow keys,
// which it hands to `dialog` (win32_canvas.cpp).
void WatchCanvas(HWND canvas, Dialog& dialog);

// Forgets the timer callbacks of a window: none may outlive it.
void ForgetTimers(HWND hwnd);

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);

// Windows whose keys the message hook looks at first: the dialog manager's
// keys of a modeless window (no loop of its own calls IsDialogMessage for
// it) and Ctrl+letter keys. Installed with the first window that needs it.
void WatchKeys(HWND window, bool modeless);
void UnwatchKeys(HWND window);

// The centre of the owner (or of the work area), as the framework places a
// dialog that its initialisation did not move.
void CentreOverOwner(HWND hwnd, HWND owner);

}  // namespace kova::ui::win32
