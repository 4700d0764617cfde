// The small dialog layer the application is written against, in place of a
// framework: dialogs built from a layout of res/ by resource id and run
// modally (end code 1 for OK and Enter, 2 for Cancel, Escape and the close
// box, -1 when the window could not be created), controls found by id,
// handlers bound through a message map per dialog class, a window timer whose
// callback keeps coming inside nested modal runs and message boxes, message
// boxes with one OK button, a system-menu item, pens and lines on the client
// area, notes beside a combo box's items. Dialogs may also run modeless
// (Create / DestroyWindow) where the backend offers it (modeless.h). One
// backend is linked in: Win32, GTK 3, or the headless null one (headless.h),
// which the tests script (backend.h says what a backend provides).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shapes.h"

namespace kova::ui {

class Window;
class Dialog;

// The platform's window handle: an HWND, a GtkWidget*, or a headless window.
using NativeWindow = void*;

// Window-timer callback, of the platform's TIMERPROC form.
using TimerProc = void (*)(NativeWindow window, unsigned message, std::uintptr_t timerId,
                           std::uint32_t time);
inline constexpr unsigned kTimerMessage = 0x0113;  // WM_TIMER

// System commands the framework handles itself.
inline constexpr unsigned kScClose = 0xF060;


// A pen ("CPen"): constructed without a drawing object, created in
// OnInitDialog and deleted in OnDestroy.
struct Pen {
  int width = 0;
  Rgb colour{0, 0, 0};
  bool created = false;
  void Create(int w, Rgb c) { width = w; colour = c; created = true; }
  void Delete() { created = false; }
};


// A drawing surface on a window's client area, in pixels from its top-left
// corner; released when destroyed.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual void SelectPen(const Pen& pen) = 0;
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void DrawIcon(int x, int y, int iconId) = 0;
};

// Where ComboInsertString puts an item as the platform's AddString does: in
// its sorted place in a sorted combo box, at the end of any other.
inline constexpr int kComboSortedPlace = -2;

// Painting the minimised window's icon (WM_PAINT while iconic): the painting
// surface (BeginPaint / EndPaint) with the icon's background erased
// (WM_ICONERASEBKGND), the client area and the system's icon size (SM_CXICON
// x SM_CYICON). No surface while the window is not minimised.
struct IconPaint {
  std::unique_ptr<Surface> surface;
  Rect client;
  int iconWidth = 0, iconHeight = 0;
};

// A running dialog's window, as the backend made it from the layout.
// Texts are narrow code page 949 strings; the backend converts for display.
// Ids name controls of the layout; an id of another kind of control, or of
// none, is ignored (false, -1 or empty).
class Window {
 public:
  virtual ~Window() = default;
  virtual NativeWindow Native() = 0;

  virtual void SetText(int id, std::string_view text) = 0;
  // The text as GetWindowText gives it into a buffer of `bufferSize`
  // characters: at most bufferSize - 1 characters.
  virtual std::string GetText(int id, int bufferSize) = 0;

  // Combo boxes and drop-down lists. The text goes in at exactly `index`
  // (-1: at the end) without sorting, or where AddString puts it
  // (kComboSortedPlace); gives the index used, or -1.
  virtual int ComboInsertString(int id, int index, std::string_view text) = 0;
  // Selects the item and shows its text in the field; -1 clears the
  // selection and the field. Gives the index selected, or -1.
  virtual int ComboSetCurSel(int id, int index) = 0;
  // Index of the first item whose whole text equals `text`, or -1.
  virtual int ComboFindStringExact(int id, std::string_view text) = 0;
  // The selected item of a combo box or drop-down list, or row of a list
  // (modeless.h); -1 for none.
  virtual int GetCurSel(int id) = 0;

  // An item at the end of the system menu (or the front end's stand-in for
  // it); command 0 is a separator. Nothing when the window has none.
  virtual void AppendSystemMenuItem(unsigned command, std::string_view text) = 0;

  // The window's big and small icon.
  virtual void SetIcon(int iconId) = 0;

  // Window timer: `proc` is called about every `periodMs` through whichever
  // message loop runs, until KillTimer.
  virtual bool SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) = 0;
  virtual bool KillTimer(std::uintptr_t id) = 0;

  // Drawing straight on the client area (GetDC / ReleaseDC).
  virtual std::unique_ptr<Surface> GetDC() = 0;
  // For a WM_PAINT handler: see IconPaint.
  virtual IconPaint BeginIconPaint() = 0;
  // The window's outer frame in screen pixels.
  virtual Rect GetWindowRect() = 0;

  // Ends the modal run with `code` once the current handler returns.
  virtual void EndDialog(int code) = 0;
  // The framework's default handling of a system command (move, size, close).
  virtual void DefaultSysCommand(unsigned command, std::intptr_t param) = 0;
  // The framework's default painting of the dialog.
  virtual void DefaultPaint() = 0;

  // Ctrl with `letter` (A-Z) anywhere in the window sends the system command
  // `command` to the dialog. False when the backend has no such keys (the
  // default) or the letter is not A-Z.
  virtual bool AddSysCommandKey(char letter, unsigned command);
};

// Notes beside the items of a combo box: a second column, in grey, that the
// backend draws beside each item's text and never puts in the field (the
// configuration dialog's port list: each port's device and adapter beside
// its name). `notesFor` gives one note for each of `items` (their texts, in
// order; an empty note for none), in UTF-8: they come from the system's
// device names, not from the dialogs' code page. A backend asks as late as
// it can, since finding the notes may take time: for all the items there
// are at once when it first shows them (the window showing, or the list
// dropping down), then for an item added later alone, or never. A backend
// that lays the two columns out itself makes the items' column as wide as
// `widestItem`, so the notes line up whatever the items are.
struct ItemNotes {
  std::string widestItem;
  std::function<std::vector<std::string>(const std::vector<std::string>& items)> notesFor;
};

// Message map: a table per dialog class from message or control id to member.
// SelChange: a drop-down list's selection changed by the person (control id).
// Size: a sizable window's client area changed size.
enum class Message { Command, SysCommand, Paint, QueryDragIcon, Destroy, SelChange, Size };

using CommandMember = void (Dialog::*)();
using SysCommandMember = void (Dialog::*)(unsigned command, std::intptr_t param);
using QueryIconMember = int (Dialog::*)();

struct MessageMapEntry {
  Message message;
  int controlId;  // Command only
  CommandMember command;
  SysCommandMember sysCommand;
  QueryIconMember queryIcon;
};

struct MessageMap {
  const MessageMap* base;
  std::span<const MessageMapEntry> entries;
};

// Entry builders: `OnClicked(1008, &CKOVAInterfaceDlg::OnModeChange)`.
template <class D>
constexpr MessageMapEntry OnClicked(int id, void (D::*m)()) {
  return {Message::Command, id, static_cast<CommandMember>(m), nullptr, nullptr};
}
template <class D>
constexpr MessageMapEntry OnSysCommandMsg(void (D::*m)(unsigned, std::intptr_t)) {
  return {Message::SysCommand, 0, nullptr, static_cast<SysCommandMember>(m), nullptr};
}
template <class D>
constexpr MessageMapEntry OnPaintMsg(void (D::*m)()) {
  return {Message::Paint, 0, static_cast<CommandMember>(m), nullptr, nullptr};
}
template <class D>
constexpr MessageMapEntry OnDestroyMsg(void (D::*m)()) {
  return {Message::Destroy, 0, static_cast<CommandMember>(m), nullptr, nullptr};
}
template <class D>
constexpr MessageMapEntry OnSelChange(int id, void (D::*m)()) {
  return {Message::SelChange, id, static_cast<CommandMember>(m), nullptr, nullptr};
}
template <class D>
constexpr MessageMapEntry OnSizeMsg(void (D::*m)()) {
  return {Message::Size, 0, static_cast<CommandMember>(m), nullptr, nullptr};
}
template <class D>
constexpr MessageMapEntry OnQueryDragIconMsg(int (D::*m)()) {
  return {Message::QueryDragIcon, 0, nullptr, nullptr, static_cast<QueryIconMember>(m)};
}

class ModelessWindow;
class ModelessBackend;

// A dialog ("CDialogEx"): built from dialog resource `templateId`, run
// modally (DoModal) or modeless (Create).
class Dialog {
 public:
  explicit Dialog(int templateId, Dialog* parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally, owned by the dialog that is running now (if any).
  int DoModal();
  // Modal: ends the run with `code`. Modeless: destroys the window.
  void EndDialog(int code);

  // Makes the dialog's window modeless, owned by `owner` (else the parent
  // given, else the innermost running dialog), and returns once it is shown;
  // false when the backend has no modeless windows or the window could not
  // be made. DestroyWindow takes it away again (also done by the destructor).
  bool Create(Dialog* owner = nullptr);
  void DestroyWindow();
  bool IsModeless() const { return modelessBackend_ != nullptr; }
  // The modeless window, or null unless the dialog is a live modeless one.
  ModelessWindow* GetModelessWindow() const;

  int TemplateId() const { return templateId_; }
  Window* GetWindow() const { return window_; }  // null unless running
  NativeWindow GetSafeHwnd() const;

  virtual const MessageMap* GetMessageMap() const;
  virtual bool OnInitDialog();  // the framework's own: nothing; true
  // The notes of combo box `controlId`'s items, or null for none (the
  // default). Asked as the window is made, before OnInitDialog: the answer
  // holds for the window's life.
  virtual const ItemNotes* GetItemNotes(int controlId) const;
  virtual void OnOK();          // EndDialog(1)
  virtual void OnCancel();      // EndDialog(2)

  // Called by backends. Init: attach the window, fill the combo boxes from
  // the layout's init items, then OnInitDialog. The others go through the
  // message map, with the framework's defaults where it has no entry
  // (IDOK -> OnOK, IDCANCEL -> OnCancel, system commands -> the default).
  // IDOK to a modeless dialog whose window has no IDOK control (Enter in
  // the monitor window) is ignored.
  bool HandleInit(Window& window);
  void HandleCommand(int controlId);
  void HandleSysCommand(unsigned command, std::intptr_t param);
  void HandlePaint();
  int HandleQueryDragIcon();  // icon id, 0 when none
  void HandleSelChange(int controlId);
  void HandleSize();
  // A canvas the person points at (x, y: its pixels; -1, -1 once the
  // pointer left it), or steps along with the arrow keys (-1 left, +1 right;
  // ten times that with Shift).
  void HandleCanvasPointer(int controlId, int x, int y) { OnCanvasPointer(controlId, x, y); }
  void HandleCanvasStep(int controlId, int step) { OnCanvasStep(controlId, step); }
  virtual void OnCanvasPointer(int /*controlId*/, int /*x*/, int /*y*/) {}
  virtual void OnCanvasStep(int /*controlId*/, int /*step*/) {}
  void HandleDestroy();       // then the window is detached (and no longer modeless)

 private:
  const MessageMapEntry* Find(Message message, int controlId) const;
  bool LayoutHasControl(int controlId) const;

  int templateId_;
  Dialog* parent_;
  Window* window_ = nullptr;
  ModelessBackend* modelessBackend_ = nullptr;  // set while modeless
};

// The dialog whose window is `window` now, or null. A timer's callback is
// given only the window the timer was set on: this is how it finds its
// dialog.
Dialog* DialogOfWindow(NativeWindow window);

// A modal message box with the text and one OK button, titled "KOVA_Interface",
// owned by the dialog that is running now; returns when dismissed (1).
int AfxMessageBox(std::string_view text);
// The same with the error icon (Backend::ErrorBox).
int AfxErrorBox(std::string_view text);

// Where a sorted combo box puts a new item among `items` (kept sorted): after
// every item that does not sort after it, ASCII case ignored, as the
// platform's sorted list does. For backends that keep their own item list.
std::size_t SortedComboIndex(std::span<const std::string> items, std::string_view text);

// String `id` of the string table through the current backend; null when
// there is none.
const char* ResourceString(int id);

// A line to the debugger's trace output (Windows) or standard error (Linux).
void TraceOutput(std::string_view text);

}  // namespace kova::ui
