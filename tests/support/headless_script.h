// The tests' headless backend: the null backend of the dialog layer
// (ui/headless.h), whose windows here keep what the dialogs put in them
// (made from the layouts in res/ at 2 pixels a dialog unit), driven by
// scripts and watched. When a dialog starts its modal run (after
// OnInitDialog) the script registered for its template id is called with its
// window, and may click, type, select, tick the timers (also those of the
// owning dialogs, as a real nested loop would) and open nested dialogs. When the script returns and the dialog has not ended, it
// is cancelled as by the Escape key (end code 2). A message box likewise
// calls its script, then is dismissed with 1.
//
// What it keeps for a test to look at: each control's state (texts, limits,
// sorted and indexed combo inserts, selection, check boxes, canvases' last
// drawing and every changed part, list rows with a scroll position the test
// moves, text colours, enabled or not), every message box, trace and modal
// run, what is drawn on surfaces (GetDC, and BeginIconPaint while a test
// has the window minimised), the system menu, the icon, timers, default
// system commands and paints, requests to come to the front, the save-file
// dialog's requests (answered by a script), and an ordered log of events.
// A test may make a window's creation fail, take its system menu away,
// resize it (its controls follow the layout's anchors; a sizable window with
// a default size opens at it), scroll a list, point at a canvas, press
// Ctrl+letter keys, set the screens' work areas and the size of the
// fixed-pitch stand-in font texts are measured in (7 x 14 pixels a character
// at 100 %), replace strings of the string table and offer no modeless
// windows at all.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/headless.h"

namespace kova::ui::headless {

class HeadlessBackend;

struct ControlState {
  res::ControlKind kind;
  int id;
  std::uint32_t style = 0;
  std::string text;  // the field's text for a combo box
  std::vector<std::string> items;  // combo boxes and drop-down lists
  int curSel = -1;                 // and the selected row of a list
  Rect layoutRect;  // pixels, as laid out
  Rect rect;        // pixels, now (after resizing)
  bool checked = false;
  bool enabled = true;
  std::optional<Rgb> colour;                 // SetTextColour
  Drawing drawing;                           // canvases: the last one set
  std::vector<std::optional<Rect>> changed;  // and each SetDrawing's part
  std::vector<ListColumn> columns;           // lists
  std::vector<std::vector<std::string>> rows;
  bool atEnd = true;                  // lists: the newest row in view
  std::vector<int> columnTextWidths;  // lists: ListSetColumnWidth's
};

// One thing done on a drawing surface or to the window's painting.
struct DrawOp {
  enum Kind { SelectPen, MoveTo, LineTo, DrawIcon, EraseIconBackground, Release };
  Kind kind;
  bool painting = false;  // on a BeginIconPaint surface (else GetDC)
  int x = 0, y = 0;
  Pen pen{};       // SelectPen
  int iconId = 0;  // DrawIcon
};

// A line as it appears on screen: the pen it was drawn with and its ends.
struct Line {
  int width;
  Rgb colour;
  int x0, y0, x1, y1;
  friend bool operator==(const Line&, const Line&) = default;
};

struct MenuItem {
  bool separator;
  unsigned command;
  std::string text;
};

struct MessageBoxRecord {
  std::string text;
  std::string title;
  int ownerTemplateId;  // 0 when no dialog owned it
  bool error = false;   // shown with the error icon (ErrorBox)
};

class HeadlessWindow final : public NullWindow {
 public:
  HeadlessWindow(HeadlessBackend& backend, Dialog& dialog, const res::DialogSpec& spec, bool modeless);

  // --- The window.
  void SetText(int id, std::string_view text) override;
  std::string GetText(int id, int bufferSize) override;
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
  Rect GetWindowRect() override { return frame_; }
  void DefaultSysCommand(unsigned command, std::intptr_t param) override;
  void DefaultPaint() override { ++defaultPaints_; }
  bool AddSysCommandKey(char letter, unsigned command) override;
  void MoveWindow(const Rect& frame) override;
  void BringToFront() override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  Rect GetControlRect(int id) override;
  void SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) override;
  void SetTextColour(int id, Rgb colour) override;
  // The canvas's background and its fills (texts and lines are not painted).
  Image CanvasImage(int id) override;
  void EnableControl(int id, bool enabled) override;
  // In the stand-in font; a code page 949 character takes two cells.
  TextSize MeasureText(int id, std::string_view text) override;
  std::vector<Rect> WorkAreas() override;
  void ListSetColumns(int id, std::span<const ListColumn> columns) override;
  void ListAppend(int id, std::span<const std::string> cells) override;
  void ListDeleteFront(int id, int count) override;
  int ListCount(int id) override;
  bool ListAtEnd(int id) override;
  void ListScrollToEnd(int id) override;
  void ListSetColumnWidth(int id, int column, int textWidth) override;
  void MarkDestroyed() override;

  // The stand-in font's pixels: a character's width and a line's height.
  int CharWidth() const;
  int LineHeight() const;
  // A list's header and row heights in pixels.
  int ListHeaderHeight() const { return LineHeight() + 10; }
  int ListRowHeight() const { return LineHeight() + 6; }

  // --- What a person does (no effect once the dialog has ended; false then,
  // or when the control cannot take it).
  bool Click(int id);                  // a button: its command; a check box
                                       // toggles first
  bool Type(int id, std::string_view text);  // an editable edit or combo field
  bool Select(int id, int index);      // picks a combo or list item (as the
                                       // list does): then SelChange
  bool PressEnter();                   // the default button: IDOK
  bool PressEscape();                  // IDCANCEL
  bool SysCommand(unsigned command, std::intptr_t param = 0);
  bool Paint();
  int QueryDragIcon();
  void End(int code) { EndDialog(code); }
  bool PressCtrl(char letter);          // a key of AddSysCommandKey; false if none
  // The person resizes the window: the client area becomes w x h (never
  // below the layout size), controls follow their anchors, then OnSize.
  bool Resize(int width, int height);
  void ScrollListUp(int id);            // the newest row goes out of view
  bool SelectRow(int id, int index);    // a list's row: then SelChange
  bool PointAt(int id, int x, int y);   // the pointer over a canvas (-1, -1: left it)
  bool StepCanvas(int id, int step);    // an arrow key in a canvas that has the focus

  // --- Test controls of the window's surroundings.
  void SetHasSystemMenu(bool has) {
    hasSystemMenu_ = has;
    if (!has) menu_.clear();
  }
  void SetIconic(bool iconic) { iconic_ = iconic; }
  void SetClientRect(Rect r) { clientRect_ = r; }
  void SetSystemIconSize(int w, int h) { iconWidth_ = w; iconHeight_ = h; }

  // --- What the window shows and what happened.
  const ControlState* Control(int id) const;
  bool HasControl(int id) const { return Control(id) != nullptr; }
  std::string Text(int id) const;  // whole text, no limit
  int ComboGetCount(int id) const;  // -1 for no such control
  std::string ComboGetItem(int id, int index) const;
  // Whole rows the list shows at its present size.
  int ListRowsInView(int id) const;
  // The notes the dialog gives for the combo box's items as they are now,
  // asked for as a backend asks when it shows them; nullopt when the box
  // has no notes.
  std::optional<std::vector<std::string>> Notes(int id);
  Rect GetClientRect() const { return clientRect_; }
  Rect LayoutClientRect() const { return layoutClient_; }
  const std::vector<MenuItem>& SystemMenu() const { return menu_; }
  int Icon() const { return icon_; }
  const std::vector<DrawOp>& DrawOps() const { return drawOps_; }
  std::vector<Line> Lines() const;  // every LineTo, in order
  void ClearDrawing() { drawOps_.clear(); }
  int DefaultPaints() const { return defaultPaints_; }
  const std::vector<unsigned>& DefaultSysCommands() const { return defaultSysCommands_; }
  int OpenSurfaces() const { return openSurfaces_; }
  bool HasTimer(std::uintptr_t id) const { return timers_.count(id) != 0; }
  unsigned TimerPeriod(std::uintptr_t id) const;
  int FrontRequests() const { return frontRequests_; }

 private:
  friend class HeadlessBackend;
  friend class RecordingSurface;
  ControlState* Find(int id);
  // The control `id` when it is of `kind`, else null.
  ControlState* Find(int id, res::ControlKind kind);
  // False once the dialog has ended or let its window go.
  bool Live() const { return !Ended() && !Destroyed(); }
  void Event(std::string text);

  struct Timer {
    unsigned periodMs;
    TimerProc proc;
  };

  HeadlessBackend& backend_;
  std::vector<ControlState> controls_;
  std::map<std::uintptr_t, Timer> timers_;
  Rect clientRect_;
  Rect frame_;
  const Rect layoutClient_;
  std::vector<MenuItem> menu_;
  bool hasSystemMenu_;
  int icon_ = 0;
  std::vector<DrawOp> drawOps_;
  int openSurfaces_ = 0;
  int defaultPaints_ = 0;
  std::vector<unsigned> defaultSysCommands_;
  bool iconic_ = false;
  int iconWidth_ = 32, iconHeight_ = 32;
  int frontRequests_ = 0;
  std::map<char, unsigned> keys_;
};

class HeadlessBackend final : public NullBackend {
 public:
  using ModalScript = std::function<void(HeadlessWindow&)>;
  using MessageBoxScript = std::function<void(const MessageBoxRecord&)>;

  HeadlessBackend();
  ~HeadlessBackend() override;

  int RunModal(Dialog& dialog, Dialog* owner) override;
  int MessageBox(Dialog* owner, std::string_view text) override { return Box(owner, text, false); }
  int ErrorBox(Dialog* owner, std::string_view text) override { return Box(owner, text, true); }
  void Trace(std::string_view text) override { traces_.emplace_back(text); }
  const char* ResourceString(int id) override;
  ModelessBackend* Modeless() override { return modelessOffered_ ? this : nullptr; }
  std::optional<std::string> SaveFileName(Dialog* owner, const SaveFileRequest& request) override;

  // The stand-in font's size in percent of 96 DPI's (100, 150, 200).
  void SetTextScale(int percent) { textScale_ = percent; }
  int TextScale() const { return textScale_; }
  // The screens' work areas WorkAreas gives (one 1920 x 1080 screen unless set).
  void SetWorkAreas(std::vector<Rect> areas) { workAreas_ = std::move(areas); }
  const std::vector<Rect>& GetWorkAreas() const { return workAreas_; }

  // Whether modeless windows are offered at all (as a backend without them).
  void OfferModeless(bool offered) { modelessOffered_ = offered; }
  // The save-file dialog's answer: the script's (nullopt: cancelled); with
  // no script it is cancelled. Each request is kept.
  using SaveFileScript = std::function<std::optional<std::string>(const SaveFileRequest&)>;
  void OnSaveFile(SaveFileScript script) { saveScript_ = std::move(script); }
  const std::vector<SaveFileRequest>& SaveFileRequests() const { return saveRequests_; }
  // Live modeless windows, oldest first.
  std::vector<HeadlessWindow*> ModelessWindows() const;

  // String `id` of the string table reads as `text` from now on (nullopt:
  // there is no such string), in place of the one of res/.
  void ReplaceString(int id, std::optional<std::string> text) { strings_[id] = std::move(text); }

  // Scripts: one per template id (kept for every later run), and one for
  // every message box.
  void OnModal(int templateId, ModalScript script) { scripts_[templateId] = std::move(script); }
  void OnMessageBox(MessageBoxScript script) { boxScript_ = std::move(script); }
  // Called with each new window before the dialog's initialisation (e.g. to
  // take its system menu away, or to minimise it).
  void OnWindowCreated(ModalScript hook) { createdHook_ = std::move(hook); }
  // The next runs of `templateId` fail to create their window (-1).
  void FailCreate(int templateId, bool fail = true) { failCreate_[templateId] = fail; }

  // Calls every timer of every window whose run is in progress, and of
  // every live modeless window, `ticks` times, as the running message loop
  // would every period.
  void TickTimers(int ticks = 1);

  // The windows whose runs are in progress, innermost last.
  std::vector<HeadlessWindow*> Running() const;
  HeadlessWindow* Top() const;
  // The latest window made for `templateId` (also after its run ended), or null.
  HeadlessWindow* LatestWindow(int templateId) const;
  // Template ids of every modal run started, in order (-1 runs included).
  const std::vector<int>& ModalRuns() const { return modalRuns_; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  const std::vector<std::string>& Traces() const { return traces_; }
  // A log of what the windows were asked to do, in order ("SetTimer 1 10",
  // "KillTimer 1", "MessageBox Communication port open fail.", "Init 102",
  // "Destroy 102", ...), for tests of ordering.
  const std::vector<std::string>& Events() const { return events_; }
  void AddEvent(std::string text) { events_.push_back(std::move(text)); }
  // Called for each event as it happens (e.g. to check other state then).
  void OnEvent(std::function<void(const std::string&)> hook) { eventHook_ = std::move(hook); }

 private:
  friend class HeadlessWindow;
  std::unique_ptr<NullWindow> MakeWindow(Dialog& dialog, const res::DialogSpec* spec, bool modeless) override;
  void Opened(NullWindow& window, Dialog* owner) override;
  void Run(NullWindow& window) override;
  void Closing(NullWindow& window) override;
  void Record(std::string text);
  int Box(Dialog* owner, std::string_view text, bool error);

  std::map<int, std::optional<std::string>> strings_;
  std::map<int, ModalScript> scripts_;
  MessageBoxScript boxScript_;
  ModalScript createdHook_;
  std::map<int, bool> failCreate_;
  std::vector<int> modalRuns_;
  std::vector<MessageBoxRecord> boxes_;
  std::vector<std::string> traces_;
  std::vector<std::string> events_;
  std::function<void(const std::string&)> eventHook_;
  std::uint32_t time_ = 0;
  bool modelessOffered_ = true;
  SaveFileScript saveScript_;
  std::vector<SaveFileRequest> saveRequests_;
  int textScale_ = 100;
  std::vector<Rect> workAreas_{Rect{0, 0, 1920, 1080}};
};

// Installs a fresh headless backend for the life of the object, and the
// platform's default again afterwards: `headless::Session s; s.backend.OnModal(...)`.
struct Session {
  HeadlessBackend backend;
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace kova::ui::headless
