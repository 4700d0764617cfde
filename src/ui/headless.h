// Headless backend of the dialog layer, for tests: no window system at all.
// Every dialog's window is made from its layout in res/ and keeps each
// control's state (texts, combo items, selection and field, read-only flags),
// records what is drawn, the system menu, icons and timers, and every message
// box. Modal runs are driven by scripts: when a dialog starts its run (after
// OnInitDialog) the script registered for its template id is called with its
// window, and may click, type, select, tick the timers (also those of the
// owning dialogs, as a real nested loop would) and open nested dialogs. When
// the script returns and the dialog has not ended, it is cancelled as by the
// Escape key (end code 2). A message box likewise calls its script, then is
// dismissed with 1.
//
// Feature checklist: controls by id, text limits, sorted and indexed combo
// inserts, selection, exact find, system menu, icons, timers (ticked by the
// test), GetDC / BeginPaint surfaces with pens and lines, minimised state,
// default system commands (close -> IDCANCEL), end codes, -1 on demand;
// modeless windows (made and destroyed at once, their timers ticked with the
// modal ones), check boxes, drop-down lists, canvases (the last drawing and
// every changed part), lists with a scroll position the test moves, text
// colours, resizing with the layout's anchors (2 pixels per dialog unit),
// the default size, enabled and disabled controls, text measured in a
// fixed-pitch stand-in font (7 x 14 pixels a character at 100 %, scaled as
// a test sets), rows in view and selected rows of lists, screens' work
// areas, Ctrl+letter keys, error boxes and the save-file dialog (scripted).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/modeless.h"
#include "resources.h"

namespace kova::ui::headless {

class HeadlessBackend;

struct ControlState {
  res::ControlKind kind;
  int id;
  std::string text;  // the field's text for a combo box
  bool readOnly = false;
  bool sorted = false;
  std::vector<std::string> items;  // combo boxes and drop-down lists
  int curSel = -1;
  std::uint32_t style = 0;
  Rect layoutRect;  // pixels, as laid out
  Rect rect;        // pixels, now (after resizing)
  bool checked = false;                       // check boxes
  std::optional<Rgb> colour;                  // SetTextColour
  Drawing drawing;                            // canvases: the last one set
  std::vector<std::optional<Rect>> changed;   // canvases: each SetDrawing's part
  std::vector<ListColumn> columns;            // lists
  std::vector<std::vector<std::string>> rows;
  bool atEnd = true;                          // lists: the newest row in view
  std::vector<int> columnTextWidths;          // lists: ListSetColumnWidth's
  bool enabled = true;
};

// One thing done on a drawing surface or to the window's painting.
struct DrawOp {
  enum Kind { SelectPen, MoveTo, LineTo, DrawIcon, EraseIconBackground, Release };
  Kind kind;
  bool painting = false;  // on a BeginPaint surface (else GetDC)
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

class HeadlessWindow final : public ModelessWindow {
 public:
  HeadlessWindow(HeadlessBackend& backend, Dialog& dialog, const res::DialogSpec& spec,
                 bool modeless = false);

  // --- Window
  NativeWindow Native() override { return this; }
  bool HasControl(int id) override;
  void SetText(int id, std::string_view text) override;
  std::string GetText(int id, int bufferSize) override;
  int ComboAddString(int id, std::string_view text) override;
  int ComboInsertString(int id, int index, std::string_view text) override;
  int ComboGetCount(int id) override;
  std::string ComboGetItem(int id, int index) override;
  int ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) override;
  int ComboFindStringExact(int id, std::string_view text) override;
  bool HasSystemMenu() override { return hasSystemMenu_; }
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(unsigned command, std::string_view text) override;
  void SetIcon(int iconId, bool big) override;
  bool SetTimer(std::uintptr_t id, unsigned periodMs, TimerProc proc) override;
  bool KillTimer(std::uintptr_t id) override;
  std::unique_ptr<Surface> GetDC() override;
  std::unique_ptr<Surface> BeginPaint() override;
  void EraseIconBackground(Surface& surface) override;
  bool IsIconic() override { return iconic_; }
  Rect GetClientRect() override { return clientRect_; }
  int SystemIconWidth() override { return iconWidth_; }
  int SystemIconHeight() override { return iconHeight_; }
  void EndDialog(int code) override;
  void DefaultSysCommand(unsigned command, std::intptr_t param) override;
  void DefaultPaint() override { ++defaultPaints_; }
  bool AddSysCommandKey(char letter, unsigned command) override;

  // --- ModelessWindow
  Rect GetWindowRect() override { return frame_; }
  void MoveWindow(const Rect& frame) override;
  void BringToFront() override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  Rect GetControlRect(int id) override;
  void SetDrawing(int id, Drawing drawing, std::optional<Rect> changed) override;
  void SetTextColour(int id, Rgb colour) override;
  void EnableControl(int id, bool enabled) override;
  // The canvas's background and its fills (texts and lines are not painted).
  Image CanvasImage(int id) override;
  TextSize MeasureText(int id, std::string_view text) override;
  std::vector<Rect> WorkAreas() override;
  void ListSetColumns(int id, std::span<const ListColumn> columns) override;
  void ListAppend(int id, std::span<const std::string> cells) override;
  void ListDeleteFront(int id, int count) override;
  int ListCount(int id) override;
  bool ListAtEnd(int id) override;
  void ListScrollToEnd(int id) override;
  void ListSetColumnWidth(int id, int column, int textWidth) override;
  int ListRowsInView(int id) override;
  int ListGetCurSel(int id) override;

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

  // --- What happened.
  Dialog& GetDialog() { return dialog_; }
  int TemplateId() const { return templateId_; }
  bool Ended() const { return ended_; }
  int EndCode() const { return endCode_; }
  bool Destroyed() const { return destroyed_; }
  const ControlState* Control(int id) const;
  std::string Text(int id) const;  // whole text, no limit
  const std::vector<MenuItem>& SystemMenu() const { return menu_; }
  int BigIcon() const { return bigIcon_; }
  int SmallIcon() const { return smallIcon_; }
  const std::vector<DrawOp>& DrawOps() const { return drawOps_; }
  std::vector<Line> Lines() const;  // every LineTo, in order
  void ClearDrawing() { drawOps_.clear(); }
  int DefaultPaints() const { return defaultPaints_; }
  const std::vector<unsigned>& DefaultSysCommands() const { return defaultSysCommands_; }
  int OpenSurfaces() const { return openSurfaces_; }
  bool HasTimer(std::uintptr_t id) const { return timers_.count(id) != 0; }
  unsigned TimerPeriod(std::uintptr_t id) const;
  bool Modeless() const { return modeless_; }
  int FrontRequests() const { return frontRequests_; }
  Rect LayoutClientRect() const { return layoutClient_; }

 private:
  friend class HeadlessBackend;
  friend class RecordingSurface;
  ControlState* Find(int id);
  void Event(std::string text);
  void MarkDestroyed() { destroyed_ = true; timers_.clear(); }

  struct Timer {
    unsigned periodMs;
    TimerProc proc;
  };

  HeadlessBackend& backend_;
  Dialog& dialog_;
  int templateId_;
  std::vector<ControlState> controls_;
  std::vector<MenuItem> menu_;
  bool hasSystemMenu_;
  int bigIcon_ = 0, smallIcon_ = 0;
  std::map<std::uintptr_t, Timer> timers_;
  std::vector<DrawOp> drawOps_;
  int openSurfaces_ = 0;
  int defaultPaints_ = 0;
  std::vector<unsigned> defaultSysCommands_;
  bool iconic_ = false;
  Rect clientRect_;
  int iconWidth_ = 32, iconHeight_ = 32;
  bool ended_ = false;
  int endCode_ = 0;
  bool destroyed_ = false;
  bool modeless_;
  Rect layoutClient_;
  Rect frame_;
  int frontRequests_ = 0;
  std::map<char, unsigned> keys_;
};

class HeadlessBackend final : public Backend, public ModelessBackend {
 public:
  using ModalScript = std::function<void(HeadlessWindow&)>;
  using MessageBoxScript = std::function<void(const MessageBoxRecord&)>;

  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- Backend
  int RunModal(Dialog& dialog, Dialog* owner) override;
  int MessageBox(Dialog* owner, std::string_view text) override;
  int ErrorBox(Dialog* owner, std::string_view text) override;
  void Trace(std::string_view text) override { traces_.emplace_back(text); }
  const char* ResourceString(int id) override;
  ModelessBackend* Modeless() override { return modelessOffered_ ? this : nullptr; }

  // --- ModelessBackend
  ModelessWindow* CreateModeless(Dialog& dialog, Dialog* owner) override;
  void DestroyModeless(ModelessWindow& window) override;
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
  const std::vector<HeadlessWindow*>& ModelessWindows() const { return modeless_; }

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

  // Calls every timer of every window whose run is in progress, `ticks`
  // times, as the running message loop would every period.
  void TickTimers(int ticks = 1);

  // The windows whose runs are in progress, innermost last.
  const std::vector<HeadlessWindow*>& Running() const { return running_; }
  HeadlessWindow* Top() const { return running_.empty() ? nullptr : running_.back(); }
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
  void Record(std::string text);
  int Box(Dialog* owner, std::string_view text, bool error);

  std::map<int, std::optional<std::string>> strings_;
  std::map<int, ModalScript> scripts_;
  MessageBoxScript boxScript_;
  ModalScript createdHook_;
  std::map<int, bool> failCreate_;
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;
  std::vector<HeadlessWindow*> running_;
  std::vector<int> modalRuns_;
  std::vector<MessageBoxRecord> boxes_;
  std::vector<std::string> traces_;
  std::vector<std::string> events_;
  std::function<void(const std::string&)> eventHook_;
  std::uint32_t time_ = 0;
  bool modelessOffered_ = true;
  std::vector<HeadlessWindow*> modeless_;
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
