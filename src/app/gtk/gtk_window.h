// Inside the GTK backend: the window of one running dialog and what its
// parts (gtk_window, gtk_controls, gtk_drawing, gtk_menus, gtk_messages)
// share. Only the backend's own files include it; tools and tests use
// gtk_backend.h.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtk_backend.h"
#include "modeless.h"
#include "resources.h"

namespace kova::gtkui {

using ui::Pen;
using ui::Rgb;

constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScMaximize = 0xF030;
constexpr unsigned kScRestore = 0xF120;

// The describer SetPortDescriber installed, or null.
PortDescriber CurrentPortDescriber();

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
  bool sorted = false;
  int boxWidth = 0;       // the layout's width of the control in pixels
  std::string paneText;   // a read-only pane's text as set (code page 949)
  ui::Drawing drawing;    // a canvas: what it shows
  GtkListStore* rows = nullptr;  // a list: its rows (one string column per column)
  int columnCount = 0;
};

class GtkDialogWindow;

struct TimerData {
  GtkDialogWindow* window;
  std::uintptr_t id;
  ui::TimerProc proc;
};

class GtkDialogWindow final : public ui::Window {
 public:
  GtkDialogWindow(ui::Dialog& dialog, const res::DialogSpec& spec, GtkWindow* owner);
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
  bool HasControl(int id) override { return Find(id) != nullptr; }
  void SetText(int id, std::string_view text) override;
  std::string GetText(int id, int bufferSize) override;
  int ComboAddString(int id, std::string_view text) override;
  int ComboInsertString(int id, int index, std::string_view text) override;
  int ComboGetCount(int id) override;
  std::string ComboGetItem(int id, int index) override;
  int ComboSetCurSel(int id, int index) override;
  int ComboGetCurSel(int id) override;
  int ComboFindStringExact(int id, std::string_view text) override;
  bool HasSystemMenu() override { return menu_ != nullptr; }
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(unsigned command, std::string_view text) override;
  void SetIcon(int iconId, bool big) override;
  bool SetTimer(std::uintptr_t id, unsigned periodMs, ui::TimerProc proc) override;
  bool KillTimer(std::uintptr_t id) override;
  std::unique_ptr<ui::Surface> GetDC() override;
  std::unique_ptr<ui::Surface> BeginPaint() override;
  void EraseIconBackground(ui::Surface& surface) override;
  bool IsIconic() override { return iconic_; }
  ui::Rect GetClientRect() override;
  int SystemIconWidth() override { return 32; }
  int SystemIconHeight() override { return 32; }
  void EndDialog(int code) override;
  void DefaultSysCommand(unsigned command, std::intptr_t param) override;
  void DefaultPaint() override {}  // GTK paints the controls itself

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
  static void OnMenuActivate(GtkMenuItem* item, gpointer self);
  static gboolean OnTimer(gpointer data);
  static gboolean OnPostedSysCommand(gpointer data);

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
  std::map<std::uintptr_t, guint> timers_;
  std::vector<Mark> marks_;
  std::set<guint> posted_;
  GMainLoop* loop_ = nullptr;
  cairo_t* paintCr_ = nullptr;
  bool ended_ = false;
  int endCode_ = 0;
  bool iconic_ = false;
  int selectingByProgram_ = 0;  // > 0 while the program sets a selection or a check
  GdkPixbuf* bigIcon_ = nullptr;
  GdkPixbuf* smallIcon_ = nullptr;
};

// The GtkWindow of a dialog's running window, or null.
GtkWindow* OwnerWindow(ui::Dialog* owner);
GtkDialogWindow* AsGtk(ui::Window& window);

// A modal message box with one OK button; timers keep ticking under it.
void RunMessageBox(GtkWindow* owner, std::string_view text);

}  // namespace kova::gtkui
