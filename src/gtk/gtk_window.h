// Inside the GTK backend: the window of one running dialog and what its
// parts (gtk_window, gtk_timers, gtk_controls, gtk_drawing, gtk_menus,
// gtk_messages and the others) share. Only the backend's own files include it; tools and tests use
// gtk_backend.h.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "gtk_backend.h"
#include "ui/modeless.h"
#include "resources.h"

namespace kova::gtkui {

using ui::Pen;
using ui::Rgb;

constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScMaximize = 0xF030;
constexpr unsigned kScRestore = 0xF120;

// One mark of the drawing record: a line with its pen, or an icon.
struct Mark {
  bool icon = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width = 1;
  Rgb colour{0, 0, 0};
  int iconId = 0;
};

struct Control {
  const res::ControlSpec* spec = nullptr;
  GtkWidget* outer = nullptr;  // the widget placed on the layout
  GtkWidget* inner = nullptr;  // the one holding the text (entry, label, combo)
  std::vector<std::string> items;  // combo box items, code page 949
  const ui::ItemNotes* notes = nullptr;  // a combo box's, from its dialog
  bool sorted = false;
  int boxWidth = 0;       // the layout's width of the control in pixels
  std::string paneText;   // a read-only pane's text as set (code page 949)
  ui::Drawing drawing;    // a canvas: what it shows
  GtkListStore* rows = nullptr;  // a list: its rows (one string column per column)
  int columnCount = 0;
  GtkCssProvider* colour = nullptr;  // SetTextColour's style, once set
  ui::Rect layoutRect;               // pixels, as laid out (before anchoring)
};

class GtkDialogWindow final : public ui::ModelessWindow {
 public:
  // `modeless`: shown beside its owner (not above it modally), no loop of its own.
  GtkDialogWindow(ui::Dialog& dialog, const res::DialogSpec& spec, GtkWindow* owner,
                  bool modeless = false);
  ~GtkDialogWindow() override;
  GtkDialogWindow(const GtkDialogWindow&) = delete;
  GtkDialogWindow& operator=(const GtkDialogWindow&) = delete;

  // Shows the window and runs the nested loop until EndDialog.
  void Run();
  bool Ended() const { return ended_; }
  int EndCode() const { return endCode_; }
  BaseUnits Units() const { return units_; }
  GtkWidget* Layout() const { return layout_; }
  GtkWidget* Menu() const { return menu_; }
  GtkWidget* Widget(int id) {
    Control* c = Find(id);
    return c == nullptr ? nullptr : c->inner;
  }
  GtkWidget* WidgetAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return nullptr;
    return controls_[static_cast<std::size_t>(index)].inner;
  }
  void AddMark(const Mark& m);
  void QueueDraw() { gtk_widget_queue_draw(layout_); }
  void QueueDrawArea(const GdkRectangle& r) {
    gtk_widget_queue_draw_area(layout_, r.x, r.y, r.width, r.height);
  }

  ui::NativeWindow Native() override { return window_; }
  void SetText(int id, std::string_view text) override;
  std::string GetText(int id, int bufferSize) override;
  int ComboInsertString(int id, int index, std::string_view text) override;
  int ComboSetCurSel(int id, int index) override;
  int ComboFindStringExact(int id, std::string_view text) override;
  int GetCurSel(int id) override;
  void AppendSystemMenuItem(unsigned command, std::string_view text) override;  // gtk_menus.cpp
  void SetIcon(int iconId) override;
  bool SetTimer(std::uintptr_t id, unsigned periodMs, ui::TimerProc proc) override;  // gtk_timers.cpp
  bool KillTimer(std::uintptr_t id) override;
  std::unique_ptr<ui::Surface> GetDC() override;  // gtk_drawing.cpp
  ui::IconPaint BeginIconPaint() override;
  void EndDialog(int code) override;
  void DefaultSysCommand(unsigned command, std::intptr_t param) override;
  void DefaultPaint() override {}  // GTK paints the controls itself
  bool AddSysCommandKey(char letter, unsigned command) override;

  // --- ui::ModelessWindow (gtk_modeless.cpp, gtk_canvas.cpp, gtk_list.cpp)
  ui::Rect GetWindowRect() override;
  void MoveWindow(const ui::Rect& frame) override;
  void BringToFront() override;
  void SetCheck(int id, bool checked) override;
  bool GetCheck(int id) override;
  ui::Rect GetControlRect(int id) override;
  void SetDrawing(int id, ui::Drawing drawing, std::optional<ui::Rect> changed) override;
  void SetTextColour(int id, ui::Rgb colour) override;
  void EnableControl(int id, bool enabled) override;
  Image CanvasImage(int id) override;  // gtk_canvas.cpp
  ui::TextSize MeasureText(int id, std::string_view text) override;
  std::vector<ui::Rect> WorkAreas() override;
  void ListSetColumns(int id, std::span<const ui::ListColumn> columns) override;
  void ListAppend(int id, std::span<const std::string> cells) override;
  void ListDeleteFront(int id, int count) override;
  int ListCount(int id) override;
  bool ListAtEnd(int id) override;
  void ListScrollToEnd(int id) override;
  void ListSetColumnWidth(int id, int column, int textWidth) override;

  // A modeless window: shows it (ShowModeless), and takes it away
  // (Retire: no more events reach the dialog; the object goes later).
  void ShowModeless();
  void Retire();
  bool Retired() const { return retired_; }
  ui::Dialog& GetDialogForBackend() { return dialog_; }

 private:
  Control* Find(int id);
  Control* FindCombo(int id);
  void MeasureFont();
  void InstallStyle();
  void Build();
  GtkWidget* MakeControl(Control& c);
  GtkWidget* MakeCanvas(Control& c);  // gtk_canvas.cpp
  GtkWidget* MakeList(Control& c);    // gtk_list.cpp: the scrolled window
  void NameAccessibles();
  void FitLabel(Control& c);
  void InsertComboRow(Control& c, int index, std::string_view text);
  // Before the window first shows: the notes of every row of each combo box
  // that has them, from one call for the box.
  void NoteComboRows();
  ui::Rect GetClientRect();
  int ListGetCurSel(Control& c);  // gtk_list.cpp
  void KillAllTimers();
  void MakeSystemMenu();
  void PopupMenu(const GdkEvent* event, bool atPointer);
  void PostSysCommand(unsigned command);

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnClicked(GtkButton* button, gpointer self);
  static void OnSelChanged(GtkComboBox* combo, gpointer self);
  static void OnRowSelected(GtkTreeSelection* selection, gpointer self);
  static gboolean OnCanvasMotion(GtkWidget* area, GdkEventMotion* event, gpointer self);
  static gboolean OnCanvasLeave(GtkWidget* area, GdkEventCrossing* event, gpointer self);
  static gboolean OnCanvasButton(GtkWidget* area, GdkEventButton* event, gpointer self);
  static gboolean OnCanvasKey(GtkWidget* area, GdkEventKey* event, gpointer self);
  static void OnMenuActivate(GtkMenuItem* item, gpointer self);
  static gboolean OnPostedSysCommand(gpointer data);
  static void OnLayoutAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
  static gboolean OnApplyAnchors(gpointer self);
  void ApplyAnchors(int width, int height);
  Control* FindKind(int id, res::ControlKind kind);

  ui::Dialog& dialog_;
  const res::DialogSpec& spec_;
  GtkWindow* owner_;
  GtkWidget* window_ = nullptr;
  GtkWidget* layout_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* defaultButton_ = nullptr;
  GtkWidget* firstTabStop_ = nullptr;
  std::string family_;
  BaseUnits units_;
  int clientWidth_ = 0, clientHeight_ = 0;
  std::vector<Control> controls_;
  std::map<std::uintptr_t, GSource*> timers_;
  std::vector<Mark> marks_;
  std::set<guint> posted_;
  GMainLoop* loop_ = nullptr;
  cairo_t* paintCr_ = nullptr;
  bool ended_ = false;
  int endCode_ = 0;
  bool iconic_ = false;
  int selectingByProgram_ = 0;  // > 0 while the program sets a selection or a check
  bool modeless_ = false;
  bool retired_ = false;
  bool rowsNoted_ = false;  // NoteComboRows ran: a later row is noted alone
  bool anchored_ = false;         // some control moves or grows with the window
  int anchoredWidth_ = -1, anchoredHeight_ = -1;  // the size the controls were placed for
  int pendingWidth_ = 0, pendingHeight_ = 0;
  guint anchorSource_ = 0;
  std::map<char, unsigned> keys_;  // Ctrl+letter -> system command
  GdkPixbuf* bigIcon_ = nullptr;
  GdkPixbuf* smallIcon_ = nullptr;
};

// The GtkWindow of a dialog's running window, or null.
GtkWindow* OwnerWindow(ui::Dialog* owner);
GtkDialogWindow* AsGtk(ui::Window& window);

// A modal message box with one OK button; timers keep ticking under it.
void RunMessageBox(GtkWindow* owner, std::string_view text, bool error = false);
// The save-file dialog; timers keep ticking under it.
std::optional<std::string> RunSaveFileDialog(GtkWindow* owner, const ui::SaveFileRequest& request);

}  // namespace kova::gtkui
