// GTK 3 backend of the dialog layer: one GtkWindow per running dialog, its
// controls placed on a GtkLayout at the pixel positions the layout's dialog
// units give, and a nested GMainLoop per modal run.
#include "gtk_backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "icon_image.h"
#include "resources.h"
#include "text_cp949.h"

namespace kova::gtkui {
namespace {

using ui::Pen;
using ui::Rgb;

constexpr unsigned kScMinimize = 0xF020;
constexpr unsigned kScMaximize = 0xF030;
constexpr unsigned kScRestore = 0xF120;
// Upper limit of the drawing record; past it the oldest mark is dropped.
constexpr std::size_t kMaxRecordedMarks = 256;

// Null means that ports have no description. It is read when the configuration combo is built and
// again for each inserted row, so it has to be set before that dialog is created: a later setting
// fills the rows but adds no column to show them.
PortDescriber g_portDescriber = nullptr;

// Compares family names without regard to ASCII case. Pango owns the family objects; only the
// array that lists them is freed here.
bool FamilyExists(const std::string& family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
  }
  g_free(families);
  return found;
}

// One mark of the drawing record: a line with its pen, or an icon.
struct Mark {
  // Selects which fields count: an icon uses x0, y0 and iconId, a line uses both end points, width
  // and colour.
  bool icon = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width = 1;
  Rgb colour{0, 0, 0};
  int iconId = 0;
};

// Draws one mark, both for PaintSurface while a paint is running and for OnDraw when it replays
// the record, so the two look the same.
void StrokeMark(cairo_t* cr, const Mark& m) {
  if (m.icon) {
    // An icon id that gives no pixbuf draws nothing. NewIconPixbuf hands over a reference, which
    // is released after painting.
    if (GdkPixbuf* pixbuf = NewIconPixbuf(m.iconId)) {
      gdk_cairo_set_source_pixbuf(cr, pixbuf, m.x0, m.y0);
      cairo_paint(cr);
      g_object_unref(pixbuf);
    }
    return;
  }
  // Save and restore keep the antialias, colour, width and cap settings from leaking into the next
  // mark or into GTK's own drawing on this context.
  cairo_save(cr);
  // Crisp pixels in the pen's exact colour, as GDI draws them; round ends as
  // a geometric pen wider than one pixel has.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, m.colour.r / 255.0, m.colour.g / 255.0, m.colour.b / 255.0);
  // A width of 0 still gives a visible one-pixel line, as a GDI pen of width 0 does.
  cairo_set_line_width(cr, m.width < 1 ? 1.0 : static_cast<double>(m.width));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Whole numbers are pixel edges in cairo. Adding a half moves the line to the pixel centres: a
  // vertical line at x = 10 runs at 10.5 and covers column 10 exactly, instead of straddling
  // columns 9 and 10.
  cairo_move_to(cr, m.x0 + 0.5, m.y0 + 0.5);
  cairo_line_to(cr, m.x1 + 0.5, m.y1 + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

class GtkDialogWindow;

// GetDC: every line goes into the window's record and is repainted from it.
class RecordSurface final : public ui::Surface {
 public:
  // Holds a plain reference, so the surface must be gone before its window is.
  explicit RecordSurface(GtkDialogWindow& window) : window_(window) {}
  ~RecordSurface() override;
  RecordSurface(const RecordSurface&) = delete;
  RecordSurface& operator=(const RecordSurface&) = delete;
  void SelectPen(const Pen& pen) override { pen_ = pen; }
  void MoveTo(int x, int y) override { x_ = x; y_ = y; }
  void LineTo(int x, int y) override;
  void DrawIcon(int x, int y, int iconId) override;

 private:
  GtkDialogWindow& window_;
  // The pen in force until SelectPen is called: black, one pixel wide.
  Pen pen_{1, {0, 0, 0}, true};
  int x_ = 0, y_ = 0;
};

// BeginPaint: draws on the cairo context of the draw in progress; outside a
// draw there is nothing to paint on and nothing is drawn.
class PaintSurface final : public ui::Surface {
 public:
  explicit PaintSurface(cairo_t* cr) : cr_(cr) {}
  void SelectPen(const Pen& pen) override { pen_ = pen; }
  void MoveTo(int x, int y) override { x_ = x; y_ = y; }
  void LineTo(int x, int y) override {
    // The position below advances even without a context, so code that draws outside a paint runs
    // the same way and merely leaves no trace.
    if (cr_ != nullptr) StrokeMark(cr_, Mark{false, x_, y_, x, y, pen_.width, pen_.colour, 0});
    x_ = x;
    y_ = y;
  }
  void DrawIcon(int x, int y, int iconId) override {
    if (cr_ != nullptr) StrokeMark(cr_, Mark{true, x, y, 0, 0, 0, {0, 0, 0}, iconId});
  }
  // Lets EraseIconBackground reach the cairo context behind the abstract surface.
  cairo_t* Context() const { return cr_; }

 private:
  cairo_t* cr_;
  Pen pen_{1, {0, 0, 0}, true};
  int x_ = 0, y_ = 0;
};

// The run-time side of one ControlSpec. The window keeps these in the order of the layout's table,
// so an index into one is an index into the other; WidgetAt and NameAccessibles depend on that.
struct Control {
  // Points into the dialog's resource table, which must outlive the window.
  const res::ControlSpec* spec = nullptr;
  GtkWidget* outer = nullptr;  // the widget placed on the layout
  // Differs from outer only for a StaticPane, where outer is the frame and inner the label inside
  // it.
  GtkWidget* inner = nullptr;  // the one holding the text (entry, label, combo)
  // Mirrors the GTK rows one for one, so lookups compare the original bytes and need no
  // conversion. InsertComboRow keeps the two in step.
  std::vector<std::string> items;  // combo box items, code page 949
  bool sorted = false;
  // The limit that FitLabel shrinks a label's text to.
  int boxWidth = 0;       // the layout's width of the control in pixels
  std::string paneText;   // a read-only pane's text as set (code page 949)
};

// Such an edit control keeps its real text in paneText, because what the entry shows may have lost
// characters.
bool IsReadOnlyPane(const res::ControlSpec& spec) {
  return spec.kind == res::ControlKind::Edit && (spec.style & res::kReadOnly) != 0;
}

// A read-only pane shows a frame as the platform's edit control does: the
// line-end characters that close a text frame are not drawn (a one-line GTK
// entry would show them as a line-break sign). What was set is kept and read
// back unchanged.
std::string WithoutLineEnds(std::string_view utf8) {
  // Working on single bytes is sound in UTF-8: CR and LF never occur inside a multi-byte
  // character. For example "T=25\r\n" becomes "T=25".
  std::string out;
  out.reserve(utf8.size());
  for (char ch : utf8) {
    if (ch != '\r' && ch != '\n') out.push_back(ch);
  }
  return out;
}

// Allocated by SetTimer and owned by the GLib source, whose destroy callback deletes it when the
// source is removed.
struct TimerData {
  GtkDialogWindow* window;
  std::uintptr_t id;
  ui::TimerProc proc;
};

// One running dialog. The constructor builds all the widgets hidden, the dialog's init code then
// fills them through the ui::Window methods, and Run shows the window and loops until EndDialog.
// GTK callbacks get this object as a raw pointer, so every timer and idle source has to be removed
// before it dies.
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
  // Finds the first control with the id, so labels, which share IDC_STATIC, cannot be told apart
  // this way; WidgetAt reaches them by position.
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
  // The menu exists only for layouts with kSysMenu; without it the append methods do nothing.
  bool HasSystemMenu() override { return menu_ != nullptr; }
  void AppendSystemMenuSeparator() override;
  void AppendSystemMenuItem(unsigned command, std::string_view text) override;
  void SetIcon(int iconId, bool big) override;
  bool SetTimer(std::uintptr_t id, unsigned periodMs, ui::TimerProc proc) override;
  bool KillTimer(std::uintptr_t id) override;
  // Lines drawn here go into marks_ and come back at each repaint, unlike those of BeginPaint,
  // which last for one draw.
  std::unique_ptr<ui::Surface> GetDC() override { return std::make_unique<RecordSurface>(*this); }
  std::unique_ptr<ui::Surface> BeginPaint() override {
    return std::make_unique<PaintSurface>(paintCr_);
  }
  void EraseIconBackground(ui::Surface& surface) override;
  bool IsIconic() override { return iconic_; }
  ui::Rect GetClientRect() override;
  // Matches the 32 x 32 size of the icon resource, so callers that centre the icon get the size
  // that is really drawn.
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
  void NameAccessibles();
  void FitLabel(Control& c);
  void InsertComboRow(Control& c, int index, std::string_view text);
  void PopupMenu(const GdkEvent* event, bool atPointer);
  void PostSysCommand(unsigned command);

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void OnClicked(GtkButton* button, gpointer self);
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
  // Receives the focus when the window is first shown.
  GtkWidget* firstTabStop_ = nullptr;
  std::string family_;
  BaseUnits units_;
  int clientWidth_ = 0, clientHeight_ = 0;
  std::vector<Control> controls_;
  // Maps the dialog's timer ids to the GLib source ids needed to remove them.
  std::map<std::uintptr_t, guint> timers_;
  // In drawing order, the oldest first. OnDraw paints them over whatever HandlePaint drew.
  std::vector<Mark> marks_;
  // Idle sources of system commands not yet delivered. The destructor removes them so that none
  // runs on a destroyed window.
  std::set<guint> posted_;
  GMainLoop* loop_ = nullptr;
  // Set only while OnDraw runs the dialog's paint handler; null at other times, which turns
  // BeginPaint's surface into one that draws nothing.
  cairo_t* paintCr_ = nullptr;
  // May be set before the loop exists, when the dialog ends itself during its initialisation.
  bool ended_ = false;
  int endCode_ = 0;
  bool iconic_ = false;
  GdkPixbuf* bigIcon_ = nullptr;
  GdkPixbuf* smallIcon_ = nullptr;
};

// Asks for one redraw when the surface goes, not one per line, so a figure of many strokes appears
// in a single repaint.
RecordSurface::~RecordSurface() { window_.QueueDraw(); }

void RecordSurface::LineTo(int x, int y) {
  window_.AddMark(Mark{false, x_, y_, x, y, pen_.width, pen_.colour, 0});
  x_ = x;
  y_ = y;
}

void RecordSurface::DrawIcon(int x, int y, int iconId) {
  // The second point stays 0, so AddMark takes two icons at the same place for the same mark even
  // if their ids differ, and the newer one replaces the older.
  window_.AddMark(Mark{true, x, y, 0, 0, 0, {0, 0, 0}, iconId});
}

// The order matters: the style sheet selects by the window's name and uses the resolved family,
// and Build converts dialog units with what MeasureFont found.
GtkDialogWindow::GtkDialogWindow(ui::Dialog& dialog, const res::DialogSpec& spec, GtkWindow* owner)
    : dialog_(dialog), spec_(spec), owner_(owner) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Our own reference keeps the pointer valid through gtk_widget_destroy in the destructor, where
  // it is given back.
  g_object_ref_sink(window_);
  const std::string name = "kova-dialog-" + std::to_string(spec_.id);
  gtk_widget_set_name(window_, name.c_str());
  family_ = ResolveFontFamily(spec_.fontFace != nullptr ? spec_.fontFace : "");
  InstallStyle();
  MeasureFont();
  Build();
}

GtkDialogWindow::~GtkDialogWindow() {
  // Sources go first, since their callbacks hold a pointer to this object. Removing a source also
  // deletes its data.
  for (const auto& [id, source] : timers_) g_source_remove(source);
  timers_.clear();
  for (guint source : posted_) g_source_remove(source);
  posted_.clear();
  // The menu is not a child of window_, so destroying the window would not take it along.
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  if (bigIcon_ != nullptr) g_object_unref(bigIcon_);
  if (smallIcon_ != nullptr) g_object_unref(smallIcon_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void GtkDialogWindow::InstallStyle() {
  // One style sheet per dialog, for the whole screen: the dialog font on
  // every widget, and compact controls so that each fits the size that the
  // layout gives it.
  static std::set<int> installed;
  // The sheet stays on the screen for the life of the process. A second opening of the same dialog
  // reuses it instead of stacking up another copy, and the id in the selector keeps it from
  // affecting other dialogs.
  if (!installed.insert(spec_.id).second) return;
  const std::string w = "#kova-dialog-" + std::to_string(spec_.id);
  // A layout that gives no weight gets 400, the normal one; MeasureFont applies the same rule, so
  // the measured font is the one shown.
  const int weight = spec_.fontWeight > 0 ? spec_.fontWeight : 400;
  char css[2048];
  // The arguments follow the placeholders: the selector twice, then family, size and weight, then
  // the selector once for each of the five remaining rules. A new rule needs its own selector
  // argument.
  std::snprintf(css, sizeof css,
                "%s, %s * { font-family: \"%s\"; font-size: %dpt; font-weight: %d; }\n"
                "%s entry { min-height: 0; min-width: 0; padding: 0 2px; }\n"
                "%s button { min-height: 0; min-width: 0; padding: 0 2px; }\n"
                "%s combobox button { padding: 0; }\n"
                "%s combobox entry { padding: 0 2px; }\n"
                "%s frame.kova-pane > border { border-style: inset; }\n",
                w.c_str(), w.c_str(), family_.c_str(), spec_.fontPointSize, weight, w.c_str(),
                w.c_str(), w.c_str(), w.c_str(), w.c_str());
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider.
  g_object_unref(provider);
}

// Finds the pixel size behind the dialog units: the average letter width over the 52 upper and
// lower case letters, and the font's height. Every position and size in Build is scaled from these
// two numbers.
void GtkDialogWindow::MeasureFont() {
  PangoContext* context = gtk_widget_create_pango_context(window_);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family_.c_str());
  // Pango counts font sizes in 1024ths of a point: 9 points are passed as 9216.
  pango_font_description_set_size(font, spec_.fontPointSize * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(spec_.fontWeight > 0 ? spec_.fontWeight : 400));
  PangoLayout* text = pango_layout_new(context);
  pango_layout_set_font_description(text, font);
  pango_layout_set_text(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(text, &width, &height);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
  // Ascent and descent are added before rounding to pixels, so only one rounding error can occur.
  // For example 11000 + 3000 Pango units give 14000, which is 14 pixels.
  const int fontHeight =
      PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(text);
  pango_font_description_free(font);
  g_object_unref(context);
  // Both units are at least 1, so a failed measurement cannot collapse the layout to nothing. The
  // height of the measured text stands in when the metrics report none.
  units_.charWidth = std::max(1, AverageCharWidth(width));
  units_.charHeight = std::max(1, fontHeight > 0 ? fontHeight : height);
}

// Creates everything the dialog shows: window properties, then the controls at their pixel places,
// tab order, default button, accessible names, menu and, last, the signal handlers.
void GtkDialogWindow::Build() {
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, Cp949ToUtf8(spec_.caption).c_str());
  clientWidth_ = DluToPixelsX(spec_.cx, units_);
  clientHeight_ = DluToPixelsY(spec_.cy, units_);
  const bool sizable = (spec_.style & res::kThickFrame) != 0;
  gtk_window_set_resizable(win, sizable ? TRUE : FALSE);
  // An owned dialog blocks its owner and opens centred over it; one without an owner is centred on
  // the screen.
  if (owner_ != nullptr) {
    gtk_window_set_transient_for(win, owner_);
    gtk_window_set_modal(win, TRUE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  // The condition groups as (kAppWindow or no owner) ? FALSE : TRUE. Only an owned dialog without
  // kAppWindow is therefore kept off the taskbar.
  gtk_window_set_skip_taskbar_hint(win, (spec_.style & res::kAppWindow) != 0 || owner_ == nullptr ? FALSE : TRUE);
  // The dialog hint is left out when the layout asks for a minimize or maximize box, since window
  // managers may drop those buttons from windows of the dialog type.
  if ((spec_.style & (res::kMinimizeBox | res::kMaximizeBox)) == 0 && owner_ != nullptr) {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  }

  layout_ = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(layout_), static_cast<guint>(clientWidth_), static_cast<guint>(clientHeight_));
  if (sizable) {
    // Controls keep their places whatever the size; the window may shrink
    // below the layout, which then clips, as a dialog's client area does.
    gtk_widget_set_size_request(layout_, 1, 1);
    gtk_window_set_default_size(win, clientWidth_, clientHeight_);
  } else {
    // A fixed window takes its size from this request, because a window that is not resizable
    // shrinks to what its content asks for.
    gtk_widget_set_size_request(layout_, clientWidth_, clientHeight_);
  }
  // Needed for the right click that opens the system menu through OnButtonPress.
  gtk_widget_add_events(layout_, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(window_), layout_);

  // The vector is filled completely before any widget is made and does not change size afterwards,
  // so the Control pointers that Find returns stay valid for the window's life.
  controls_.reserve(spec_.controls.size());
  for (const res::ControlSpec& cs : spec_.controls) {
    Control c;
    c.spec = &cs;
    controls_.push_back(std::move(c));
  }
  std::vector<GtkWidget*> focusChain;
  for (Control& c : controls_) {
    GtkWidget* w = MakeControl(c);
    const PixelRect r = ControlRect(*c.spec, units_);
    // A control whose size rounds down to 0 still asks for one pixel.
    gtk_widget_set_size_request(w, std::max(1, r.width), std::max(1, r.height));
    gtk_layout_put(GTK_LAYOUT(layout_), w, r.x, r.y);
    // Has to be set before FitLabel, which compares the text's width with it.
    c.boxWidth = r.width;
    if (c.spec->kind == res::ControlKind::Label) FitLabel(c);
    // The focus chain takes the outer widget, the direct child of the layout, while the initial
    // focus goes to the inner one.
    if ((c.spec->style & res::kTabStop) != 0) {
      focusChain.push_back(w);
      if (firstTabStop_ == nullptr) firstTabStop_ = c.inner;
    }
  }
  // Tab order is the layout's order, not the geometric one GTK would guess.
  GList* chain = nullptr;
  // Walking backwards and prepending gives the list in forward order without searching for its end
  // each time.
  for (auto it = focusChain.rbegin(); it != focusChain.rend(); ++it) chain = g_list_prepend(chain, *it);
  // GTK 3 marks the focus chain call as deprecated; the macros silence the warning for this one
  // call.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(layout_), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
  // Has to wait until the button sits in this window. MakeControl has already made it able to be
  // the default, which GTK requires.
  if (defaultButton_ != nullptr) gtk_window_set_default(win, defaultButton_);
  NameAccessibles();

  // The menu starts with Close alone. The dialog adds its own entries later through the append
  // methods.
  if ((spec_.style & res::kSysMenu) != 0) {
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    atk_object_set_name(gtk_widget_get_accessible(menu_), "System menu");
    AppendSystemMenuItem(ui::kScClose, "&Close");
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(layout_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  // Connected after the default handler, so the dialog's painting and the recorded marks lie on
  // top of the background and the controls, not beneath them.
  g_signal_connect_after(layout_, "draw", G_CALLBACK(OnDraw), this);
}

// Creates the widget for one control and fills in outer and inner; Build places the returned outer
// widget. Texts are converted to UTF-8 here because GTK accepts nothing else.
GtkWidget* GtkDialogWindow::MakeControl(Control& c) {
  const res::ControlSpec& cs = *c.spec;
  const std::string text = Cp949ToUtf8(cs.text != nullptr ? cs.text : "");
  switch (cs.kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton: {
      GtkWidget* b = gtk_button_new_with_mnemonic(MnemonicFromAmpersand(text).c_str());
      // The control id travels with the widget, so OnClicked can serve every button.
      g_object_set_data(G_OBJECT(b), "kova-id", GINT_TO_POINTER(cs.id));
      g_signal_connect(b, "clicked", G_CALLBACK(OnClicked), this);
      if (cs.kind == res::ControlKind::DefPushButton) {
        gtk_widget_set_can_default(b, TRUE);
        // With several default push buttons in a layout, the first one is the window's default.
        if (defaultButton_ == nullptr) defaultButton_ = b;
      }
      c.outer = c.inner = b;
      break;
    }
    case res::ControlKind::Label: {
      GtkWidget* l = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(l), 0.0f);
      c.outer = c.inner = l;
      break;
    }
    case res::ControlKind::Edit: {
      GtkWidget* e = gtk_entry_new();
      // Removes the entry's own minimum width of a number of characters, so that it can be as
      // narrow as the layout wants.
      gtk_entry_set_width_chars(GTK_ENTRY(e), 0);
      gtk_entry_set_has_frame(GTK_ENTRY(e), (cs.style & res::kBorder) != 0 ? TRUE : FALSE);
      // Enter pressed in the field activates the default button, as in a Windows dialog.
      gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
      if ((cs.style & res::kReadOnly) != 0) gtk_editable_set_editable(GTK_EDITABLE(e), FALSE);
      // The text is kept with its line ends; only the copy shown in the entry loses them.
      if (IsReadOnlyPane(cs)) c.paneText = cs.text != nullptr ? cs.text : "";
      gtk_entry_set_text(GTK_ENTRY(e), IsReadOnlyPane(cs) ? WithoutLineEnds(text).c_str() : text.c_str());
      c.outer = c.inner = e;
      break;
    }
    case res::ControlKind::ComboBox: {
      GtkWidget* combo = gtk_combo_box_text_new_with_entry();
      GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 0);
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      // The extra column belongs to the configuration dialog alone, and InsertComboRow tests the
      // same condition when it fills it.
      if (spec_.id == res::IDD_CONFIG && g_portDescriber != nullptr) {
        // Second column: the device behind the name, for display only; it
        // lives in the row's id column, so the text column stays "COMn".
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        g_object_set(cell, "foreground", "#606060", nullptr);
        gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), cell, TRUE);
        gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), cell, "text", 1);
      }
      c.sorted = (cs.style & res::kSort) != 0;
      c.outer = c.inner = combo;
      break;
    }
    case res::ControlKind::StaticPane: {
      GtkWidget* frame = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(frame),
                                (cs.style & res::kSunken) != 0 ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
      // The class that the rule for inset borders in the dialog's style sheet looks for.
      gtk_style_context_add_class(gtk_widget_get_style_context(frame), "kova-pane");
      GtkWidget* l = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(l), (cs.style & res::kCenterImage) != 0 ? 0.5f : 0.0f);
      gtk_label_set_single_line_mode(GTK_LABEL(l), TRUE);
      // Clipped at the pane's edge instead of widening it.
      gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
      gtk_widget_set_margin_start(l, 2);
      gtk_container_add(GTK_CONTAINER(frame), l);
      c.outer = frame;
      c.inner = l;
      break;
    }
    case res::ControlKind::Icon: {
      GdkPixbuf* pixbuf = NewIconPixbuf(cs.iconId);
      // Without a pixbuf an empty image takes the place, so the control list keeps its positions.
      GtkWidget* image = pixbuf != nullptr ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
      // The image holds its own reference by now.
      if (pixbuf != nullptr) g_object_unref(pixbuf);
      gtk_widget_set_halign(image, GTK_ALIGN_START);
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      c.outer = c.inner = image;
      break;
    }
  }
  return c.outer;
}

void GtkDialogWindow::FitLabel(Control& c) {
  // A label's text is drawn in its box: where the dialog font makes it wider
  // than the width the layout gives (Hangul from a fallback font is wider
  // than the dialog font's own letters), the label's font is scaled down
  // until the line fits. Dialog units stay those of the dialog font.
  GtkLabel* label = GTK_LABEL(c.inner);
  // Drops the scale of an earlier text first. Otherwise a label once shrunk would be measured
  // small and stay small for a shorter text.
  gtk_label_set_attributes(label, nullptr);
  const char* text = gtk_label_get_text(label);
  if (text == nullptr || *text == '\0' || c.boxWidth <= 0) return;
  // Measured with the widget's own font (the dialog's style sheet applies
  // once the label is on the window's layout).
  PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, text);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  if (width > c.boxWidth) {
    // A text 120 pixels wide in a box of 100 starts at scale 0.833. If hinting still makes it 101
    // wide, the next try uses 0.833 * 0.98 = 0.817.
    double scale = static_cast<double>(c.boxWidth) / width;
    PangoAttrList* attrs = nullptr;
    // Hinting makes the width not quite proportional to the size: shrink in
    // small steps until it fits (a bounded number of them).
    for (int step = 0; step < 40; ++step) {
      // Each try uses a new list, and the previous one is released first. The layout keeps its own
      // reference to the list it was given.
      if (attrs != nullptr) pango_attr_list_unref(attrs);
      attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_scale_new(scale));
      pango_layout_set_attributes(layout, attrs);
      pango_layout_get_pixel_size(layout, &width, nullptr);
      // If no try fits, the last and smallest scale is kept: after 39 reductions that is about
      // 0.45 of the first one.
      if (width <= c.boxWidth) break;
      scale *= 0.98;
    }
    gtk_label_set_attributes(label, attrs);
    pango_attr_list_unref(attrs);
  }
  g_object_unref(layout);
}

// Gives screen readers and other accessibility clients a name for the window and its controls.
// AccessibleName and LabelFor work on indexes into the layout's table, which are also indexes into
// controls_.
void GtkDialogWindow::NameAccessibles() {
  atk_object_set_name(gtk_widget_get_accessible(window_), Cp949ToUtf8(spec_.caption).c_str());
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    Control& c = controls_[i];
    const std::string name = Cp949ToUtf8(AccessibleName(spec_, static_cast<int>(i)));
    // With no name in the layout, GTK's own default is left in place.
    if (name.empty()) continue;
    AtkObject* accessible = gtk_widget_get_accessible(c.inner);
    atk_object_set_name(accessible, name.c_str());
    // The message pane is a status line; its role also tells it apart from
    // the label "msg" beside it, which carries the same name.
    if (c.spec->kind == res::ControlKind::StaticPane) atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    // The keyboard focus lands in the entry inside the combo box, so the entry carries the name
    // too.
    if (c.spec->kind == res::ControlKind::ComboBox) {
      GtkWidget* entry = gtk_bin_get_child(GTK_BIN(c.inner));
      atk_object_set_name(gtk_widget_get_accessible(entry), name.c_str());
    }
    const int label = LabelFor(spec_, static_cast<int>(i));
    // A negative index means that no label belongs to the control. Otherwise the link tells
    // accessibility clients which label describes it.
    if (label >= 0) {
      gtk_label_set_mnemonic_widget(GTK_LABEL(controls_[static_cast<std::size_t>(label)].inner),
                                    c.spec->kind == res::ControlKind::ComboBox
                                        ? gtk_bin_get_child(GTK_BIN(c.inner))
                                        : c.inner);
    }
  }
}

// Blocks the caller, yet keeps the interface alive: the nested loop goes on serving timers,
// drawing and other windows until EndDialog quits it.
void GtkDialogWindow::Run() {
  gtk_widget_show_all(window_);
  if (firstTabStop_ != nullptr) gtk_widget_grab_focus(firstTabStop_);
  // Handlers may already have run while the window was being shown. If one of them ended the
  // dialog, there was no loop to quit, and starting one now would never return.
  if (ended_) return;
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
}

// Works before and during the loop: before it, only the flag and code are recorded, and RunModal
// or Run acts on the flag. When called more than once, the last code counts.
void GtkDialogWindow::EndDialog(int code) {
  endCode_ = code;
  ended_ = true;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

Control* GtkDialogWindow::Find(int id) {
  for (Control& c : controls_) {
    if (c.spec->id == id) return &c;
  }
  return nullptr;
}

// Gives null both for an unknown id and for a control of another kind, so the combo methods need a
// single check before they cast the widget.
Control* GtkDialogWindow::FindCombo(int id) {
  Control* c = Find(id);
  return c != nullptr && c->spec->kind == res::ControlKind::ComboBox ? c : nullptr;
}

// Takes code page 949 text; an unknown id is ignored. How the text is stored depends on the kind,
// and GetText has to undo the same steps.
void GtkDialogWindow::SetText(int id, std::string_view text) {
  Control* c = Find(id);
  if (c == nullptr) return;
  const std::string utf8 = Cp949ToUtf8(text);
  switch (c->spec->kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
      gtk_button_set_label(GTK_BUTTON(c->inner), MnemonicFromAmpersand(utf8).c_str());
      break;
    case res::ControlKind::Label:
      gtk_label_set_text(GTK_LABEL(c->inner), utf8.c_str());
      // The new text may be wider or narrower than the old one, so the scale is worked out again.
      FitLabel(*c);
      break;
    case res::ControlKind::StaticPane:
      gtk_label_set_text(GTK_LABEL(c->inner), utf8.c_str());
      break;
    case res::ControlKind::Edit:
      if (IsReadOnlyPane(*c->spec)) {
        // As a window text: up to the first zero byte.
        c->paneText = std::string(text.substr(0, text.find('\0')));
        gtk_entry_set_text(GTK_ENTRY(c->inner), WithoutLineEnds(utf8).c_str());
      } else {
        gtk_entry_set_text(GTK_ENTRY(c->inner), utf8.c_str());
      }
      break;
    case res::ControlKind::ComboBox:
      // Changes the field only; the list's rows stay as they are.
      gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))), utf8.c_str());
      break;
    case res::ControlKind::Icon:
      break;
  }
}

// Returns the control's text in code page 949, cut to the caller's buffer. An unknown id or an
// icon gives an empty text.
std::string GtkDialogWindow::GetText(int id, int bufferSize) {
  Control* c = Find(id);
  if (c == nullptr) return {};
  const char* utf8 = "";
  switch (c->spec->kind) {
    case res::ControlKind::DefPushButton:
    case res::ControlKind::PushButton:
      utf8 = gtk_button_get_label(GTK_BUTTON(c->inner));
      break;
    case res::ControlKind::Label:
    case res::ControlKind::StaticPane:
      utf8 = gtk_label_get_text(GTK_LABEL(c->inner));
      break;
    case res::ControlKind::Edit:
      // Answers from the kept copy, so line ends that were set come back although the entry does
      // not show them.
      if (IsReadOnlyPane(*c->spec)) return TruncateCp949(c->paneText, bufferSize);
      utf8 = gtk_entry_get_text(GTK_ENTRY(c->inner));
      break;
    case res::ControlKind::ComboBox:
      utf8 = gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))));
      break;
    case res::ControlKind::Icon:
      break;
  }
  if (utf8 == nullptr) utf8 = "";
  std::string text = Utf8ToCp949(utf8);
  if (c->spec->kind == res::ControlKind::DefPushButton || c->spec->kind == res::ControlKind::PushButton) {
    // Back from GTK's mnemonic marks to the access-key marks of the layout.
    std::string marked;
    // Reverses MnemonicFromAmpersand: a double underscore is a literal one, a single underscore
    // marks the access key, and a literal ampersand is doubled. So "_Save__as" becomes "&Save_as".
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '_' && i + 1 < text.size() && text[i + 1] == '_') {
        marked.push_back('_');
        ++i;
      } else if (text[i] == '_') {
        marked.push_back('&');
      } else if (text[i] == '&') {
        marked += "&&";
      } else {
        marked.push_back(text[i]);
      }
    }
    text = std::move(marked);
  }
  // Cutting comes after the conversion, so the limit applies to the code page 949 text and not to
  // the longer UTF-8 form.
  return TruncateCp949(text, bufferSize);
}

// The one place that adds rows, so the GTK list and c.items cannot drift apart. The index must lie
// between 0 and the number of items; both callers see to that.
void GtkDialogWindow::InsertComboRow(Control& c, int index, std::string_view text) {
  std::string description;
  if (spec_.id == res::IDD_CONFIG && g_portDescriber != nullptr) {
    // A device path and an adapter name from sysfs: UTF-8 (or made so).
    const std::string raw = g_portDescriber(std::string(text));
    // GTK requires valid UTF-8, and the description comes from outside the program. The call
    // returns a new string, which is freed after copying.
    gchar* valid = g_utf8_make_valid(raw.c_str(), static_cast<gssize>(raw.size()));
    description = valid;
    g_free(valid);
  }
  // A row without a description gets a null id, which leaves its second column blank.
  gtk_combo_box_text_insert(GTK_COMBO_BOX_TEXT(c.inner), index,
                            description.empty() ? nullptr : description.c_str(),
                            Cp949ToUtf8(text).c_str());
  c.items.insert(c.items.begin() + index, std::string(text));
}

int GtkDialogWindow::ComboAddString(int id, std::string_view text) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  // A sorted combo box chooses the place from the texts already there; an unsorted one appends.
  const int index =
      static_cast<int>(c->sorted ? ui::SortedComboIndex(c->items, text) : c->items.size());
  InsertComboRow(*c, index, text);
  return index;
}

// Inserts at the given place even in a sorted combo box, which is how the port list keeps COM2
// before COM10. An index of -1 appends. With three items, 0 to 3 are accepted and 4 gives -1.
int GtkDialogWindow::ComboInsertString(int id, int index, std::string_view text) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  const int count = static_cast<int>(c->items.size());
  if (index == -1) index = count;
  if (index < 0 || index > count) return -1;
  InsertComboRow(*c, index, text);
  return index;
}

int GtkDialogWindow::ComboGetCount(int id) {
  Control* c = FindCombo(id);
  return c == nullptr ? -1 : static_cast<int>(c->items.size());
}

std::string GtkDialogWindow::ComboGetItem(int id, int index) {
  Control* c = FindCombo(id);
  if (c == nullptr || index < 0 || static_cast<std::size_t>(index) >= c->items.size()) return {};
  return c->items[static_cast<std::size_t>(index)];
}

// An index out of range clears the selection and returns -1.
int GtkDialogWindow::ComboSetCurSel(int id, int index) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  if (index < 0 || static_cast<std::size_t>(index) >= c->items.size()) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->inner), -1);
    // Deselecting the row leaves the old text in the entry, so it is emptied separately.
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->inner))), "");
    return -1;
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(c->inner), index);
  return index;
}

// The result is -1 both when nothing is selected and when the id is not a combo box.
int GtkDialogWindow::ComboGetCurSel(int id) {
  Control* c = FindCombo(id);
  return c == nullptr ? -1 : gtk_combo_box_get_active(GTK_COMBO_BOX(c->inner));
}

// Compares whole texts byte for byte, so looking for "COM1" does not stop at "COM10". The first
// match wins.
int GtkDialogWindow::ComboFindStringExact(int id, std::string_view text) {
  Control* c = FindCombo(id);
  if (c == nullptr) return -1;
  for (std::size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

void GtkDialogWindow::AppendSystemMenuSeparator() {
  if (menu_ == nullptr) return;
  GtkWidget* item = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  // Items are shown one by one because gtk_widget_show_all on the window does not reach the menu.
  gtk_widget_show(item);
}

void GtkDialogWindow::AppendSystemMenuItem(unsigned command, std::string_view text) {
  if (menu_ == nullptr) return;
  const std::string utf8 = Cp949ToUtf8(text);
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicFromAmpersand(utf8).c_str());
  // The accessible name is the plain text, without the access-key mark.
  atk_object_set_name(gtk_widget_get_accessible(item), StripAmpersand(utf8).c_str());
  // The command number is stored in the pointer value itself, so nothing needs freeing;
  // OnMenuActivate reads it back.
  g_object_set_data(G_OBJECT(item), "kova-command", GUINT_TO_POINTER(command));
  g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  gtk_widget_show(item);
}

// Keeps the big and the small icon separately, because GTK replaces the whole icon list at each
// call and both have to be handed over again. An id without an icon leaves the present ones
// unchanged.
void GtkDialogWindow::SetIcon(int iconId, bool big) {
  GdkPixbuf* pixbuf = NewIconPixbuf(iconId);
  if (pixbuf == nullptr) return;
  GdkPixbuf*& slot = big ? bigIcon_ : smallIcon_;
  if (slot != nullptr) g_object_unref(slot);
  // The big slot takes over the loaded pixbuf. The small slot gets a new 16 x 16 copy, so the
  // loaded one is released on the next line.
  slot = big ? pixbuf : gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
  if (!big) g_object_unref(pixbuf);
  GList* list = nullptr;
  if (smallIcon_ != nullptr) list = g_list_append(list, smallIcon_);
  if (bigIcon_ != nullptr) list = g_list_append(list, bigIcon_);
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  // Frees the list cells only; the pixbufs still belong to the two slots.
  g_list_free(list);
}

gboolean GtkDialogWindow::OnTimer(gpointer data) {
  const auto* t = static_cast<const TimerData*>(data);
  // Milliseconds cut to 32 bits, which wrap around after about 49.7 days, so intervals should be
  // computed with unsigned subtraction.
  const auto now = static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
  t->proc(t->window->window_, ui::kTimerMessage, t->id, now);
  // The timer repeats until killed. If the procedure killed or replaced it during the call, the
  // source is already destroyed and GLib ignores this result.
  return G_SOURCE_CONTINUE;
}

bool GtkDialogWindow::SetTimer(std::uintptr_t id, unsigned periodMs, ui::TimerProc proc) {
  if (proc == nullptr) return false;
  KillTimer(id);  // setting a timer again replaces it
  auto* data = new TimerData{this, id, proc};
  // A period of 0 becomes 1 ms, since a source with no delay would be ready at every turn of the
  // loop. The last argument deletes the data whenever the source is removed, by KillTimer or by
  // the destructor.
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs == 0 ? 1 : periodMs, OnTimer, data,
                                          [](gpointer p) { delete static_cast<TimerData*>(p); });
  timers_[id] = source;
  return true;
}

// Returns false when no timer has this id; SetTimer relies on that being harmless for a first
// setting.
bool GtkDialogWindow::KillTimer(std::uintptr_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  g_source_remove(it->second);
  timers_.erase(it);
  return true;
}

void GtkDialogWindow::AddMark(const Mark& m) {
  // A mark drawn again over the same place replaces the old one, so the
  // record keeps what is visible and stays small.
  std::erase_if(marks_, [&](const Mark& old) {
    // Width, colour and icon id are left out of the comparison, so a line redrawn in another
    // colour replaces the old one. The end points are compared in order: the same line drawn
    // backwards counts as a new mark.
    return old.icon == m.icon && old.x0 == m.x0 && old.y0 == m.y0 && old.x1 == m.x1 && old.y1 == m.y1;
  });
  marks_.push_back(m);
  // One mark is added per call, so removing one is enough to hold the limit.
  if (marks_.size() > kMaxRecordedMarks) marks_.erase(marks_.begin());
}

// Fills the client area with the window's themed background. It needs a surface from BeginPaint
// during a draw; with any other it does nothing.
void GtkDialogWindow::EraseIconBackground(ui::Surface& surface) {
  auto* paint = dynamic_cast<PaintSurface*>(&surface);
  if (paint == nullptr || paint->Context() == nullptr) return;
  gtk_render_background(gtk_widget_get_style_context(window_), paint->Context(), 0, 0,
                        gtk_widget_get_allocated_width(layout_), gtk_widget_get_allocated_height(layout_));
}

ui::Rect GtkDialogWindow::GetClientRect() {
  // Before the layout is realized it has no real allocation, so code running at initialisation
  // gets the size computed from the dialog units.
  if (gtk_widget_get_realized(layout_)) {
    return {0, 0, gtk_widget_get_allocated_width(layout_), gtk_widget_get_allocated_height(layout_)};
  }
  return {0, 0, clientWidth_, clientHeight_};
}

void GtkDialogWindow::DefaultSysCommand(unsigned command, std::intptr_t) {
  // The low four bits are not part of a Windows system command: 0xF021 is handled as 0xF020,
  // minimize. Commands not listed here, such as the dialog's own menu entries, are ignored.
  switch (command & 0xFFF0) {
    case ui::kScClose:
      dialog_.HandleCommand(res::IDCANCEL);  // a dialog treats Close as Cancel
      break;
    case kScMinimize:
      gtk_window_iconify(GTK_WINDOW(window_));
      break;
    case kScMaximize:
      // Only a window with a sizing border can be maximized.
      if ((spec_.style & res::kThickFrame) != 0) gtk_window_maximize(GTK_WINDOW(window_));
      break;
    case kScRestore:
      // Either state may be in effect, so both are undone.
      gtk_window_deiconify(GTK_WINDOW(window_));
      gtk_window_unmaximize(GTK_WINDOW(window_));
      break;
    default:
      break;
  }
}

void GtkDialogWindow::PopupMenu(const GdkEvent* event, bool atPointer) {
  if (menu_ == nullptr) return;
  // Done once, at the first opening; a menu can be attached to only one widget at a time.
  if (gtk_menu_get_attach_widget(GTK_MENU(menu_)) == nullptr) {
    gtk_menu_attach_to_widget(GTK_MENU(menu_), layout_, nullptr);
  }
  // A mouse click opens the menu at the pointer, a key at the top left corner of the client area.
  if (atPointer) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), event);
  } else {
    gtk_menu_popup_at_widget(GTK_MENU(menu_), layout_, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, event);
  }
}

// A system command waiting for the loop. It carries its own source id so that the callback can
// take itself out of the window's posted_ set.
struct PostedCommand {
  GtkDialogWindow* window;
  unsigned command;
  guint source;
};

void GtkDialogWindow::PostSysCommand(unsigned command) {
  // Delivered once the menu has closed, as a posted system command is.
  auto* posted = new PostedCommand{this, command, 0};
  // The id is known only after the source is added. Filling it in afterwards is in time, because
  // the callback cannot run before control returns to the main loop.
  posted->source = g_idle_add_full(G_PRIORITY_DEFAULT, OnPostedSysCommand, posted,
                                   [](gpointer p) { delete static_cast<PostedCommand*>(p); });
  posted_.insert(posted->source);
}

gboolean GtkDialogWindow::OnPostedSysCommand(gpointer data) {
  auto* posted = static_cast<PostedCommand*>(data);
  GtkDialogWindow* self = posted->window;
  // Taken out before the handler runs: GLib itself removes the source on return, and the
  // destructor must not remove it a second time. The handler may take long, as it can open another
  // modal dialog.
  self->posted_.erase(posted->source);
  self->dialog_.HandleSysCommand(posted->command, 0);
  return G_SOURCE_REMOVE;
}

gboolean GtkDialogWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  // The close button takes the same route as the menu's Close, so a dialog that handles system
  // commands sees both.
  w->dialog_.HandleSysCommand(ui::kScClose, 0);
  return TRUE;  // the modal run decides when the window goes
}

gboolean GtkDialogWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  // Keeps only the modifiers that matter for shortcuts, so Caps Lock or Num Lock does not stop
  // Escape or F10 from being recognised.
  const auto mods = static_cast<guint>(event->state) &
                     static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  constexpr auto kShift = static_cast<guint>(GDK_SHIFT_MASK);
  constexpr auto kAlt = static_cast<guint>(GDK_MOD1_MASK);
  if (event->keyval == GDK_KEY_Escape && mods == 0) {
    w->dialog_.HandleCommand(res::IDCANCEL);
    return TRUE;
  }
  // The keys that open the menu: F10, Shift+F10, Alt+Space and the Menu key, the last with any
  // modifiers.
  const bool menuKey = (event->keyval == GDK_KEY_F10 && (mods == 0 || mods == kShift)) ||
                       (event->keyval == GDK_KEY_space && mods == kAlt) ||
                       event->keyval == GDK_KEY_Menu;
  if (menuKey && w->menu_ != nullptr) {
    w->PopupMenu(reinterpret_cast<GdkEvent*>(event), false);
    return TRUE;
  }
  // Keys not handled here go on to GTK, which does the Tab, Enter and access-key handling.
  return FALSE;
}

gboolean GtkDialogWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  // The type test leaves out the extra events that GDK sends for double and triple clicks.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY && w->menu_ != nullptr) {
    w->PopupMenu(reinterpret_cast<GdkEvent*>(event), true);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkDialogWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  // Remembered here because IsIconic answers from this flag.
  w->iconic_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkDialogWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->paintCr_ = cr;
  // The paint handler is called only while the dialog regards this as its window. The context is
  // lent for exactly this call, so no surface can draw on it later.
  if (w->dialog_.GetWindow() == w) w->dialog_.HandlePaint();
  w->paintCr_ = nullptr;
  // Replayed at each draw, because GTK repaints from scratch and keeps nothing of what was drawn
  // before.
  for (const Mark& m : w->marks_) StrokeMark(cr, m);
  return FALSE;
}

void GtkDialogWindow::OnClicked(GtkButton* button, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->dialog_.HandleCommand(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kova-id")));
}

void GtkDialogWindow::OnMenuActivate(GtkMenuItem* item, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  // Posted and not handled at once, because the menu is still closing and the command may start a
  // nested loop.
  w->PostSysCommand(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "kova-command")));
}

GtkWindow* OwnerWindow(ui::Dialog* owner) {
  // An owner that is not on screen counts as none, and the new window then opens as an independent
  // one.
  if (owner == nullptr || owner->GetWindow() == nullptr) return nullptr;
  return GTK_WINDOW(owner->GetWindow()->Native());
}

class Backend final : public ui::Backend {
 public:
  // Runs a dialog from creation to destruction and returns the code given to EndDialog, or -1 when
  // the layout is unknown or there is no display.
  int RunModal(ui::Dialog& dialog, ui::Dialog* owner) override {
    const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
    if (spec == nullptr || gdk_display_get_default() == nullptr) return -1;
    auto window = std::make_unique<GtkDialogWindow>(dialog, *spec, OwnerWindow(owner));
    // Initialisation comes before the window is shown, so the user never sees half-filled
    // controls. A dialog that ends itself here is never shown at all.
    dialog.HandleInit(*window);
    if (!window->Ended()) window->Run();
    // The dialog is told while the window still exists, so its clean-up can still call window
    // methods. The end code is read before the window is deleted for the same reason.
    dialog.HandleDestroy();
    const int code = window->EndCode();
    window.reset();
    return code;
  }

  int MessageBox(ui::Dialog* owner, std::string_view text) override {
    if (gdk_display_get_default() == nullptr) {
      // Without a display the text goes to the error output, and the result 1 equals IDOK, as if
      // the user had confirmed.
      std::fprintf(stderr, "%s: %s\n", res::kAppName, Cp949ToUtf8(text).c_str());
      return 1;
    }
    // The text is passed as an argument of "%s", so percent signs in it are shown as they are.
    GtkWidget* box = gtk_message_dialog_new(OwnerWindow(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_NONE, "%s", Cp949ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), res::kAppName);
    // Added by hand, so the button reads "OK" whatever language GTK runs in.
    gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    if (GdkPixbuf* icon = NewIconPixbuf(res::IDR_MAINFRAME)) {
      gtk_window_set_icon(GTK_WINDOW(box), icon);
      g_object_unref(icon);
    }
    atk_object_set_name(gtk_widget_get_accessible(box), res::kAppName);
    gtk_dialog_run(GTK_DIALOG(box));  // a nested main loop: timers keep ticking
    gtk_widget_destroy(box);
    // The box has one answer, so closing it with Escape or the window's button counts as OK too.
    return res::IDOK;
  }

  void Trace(std::string_view text) override {
    // Written by length, because a string_view need not end in a zero byte. The bytes go out
    // unconverted.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
};

// Gives null for a window of another backend; the access functions below then return null or
// default units.
GtkDialogWindow* AsGtk(ui::Window& window) { return dynamic_cast<GtkDialogWindow*>(&window); }

}  // namespace

ui::Backend& GtkBackend() {
  static Backend backend;
  return backend;
}

BaseUnits WindowBaseUnits(ui::Window& window) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->Units() : BaseUnits{};
}

void* ControlWidget(ui::Window& window, int controlId) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->Widget(controlId) : nullptr;
}

// Takes the control's position in the layout, counted from 0; an index out of range gives null.
void* ControlWidgetAt(ui::Window& window, int index) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->WidgetAt(index) : nullptr;
}

void* ClientWidget(ui::Window& window) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->Layout() : nullptr;
}

void* SystemMenuWidget(ui::Window& window) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->Menu() : nullptr;
}

// Chooses an installed family. A missing Consolas becomes Monospace so that columns still line up;
// every other missing or empty name becomes Sans.
std::string ResolveFontFamily(const std::string& face) {
  if (!face.empty() && FamilyExists(face)) return face;
  if (g_ascii_strcasecmp(face.c_str(), "Consolas") == 0) return "Monospace";
  return "Sans";
}

void SetPortDescriber(PortDescriber describer) { g_portDescriber = describer; }

}  // namespace kova::gtkui

namespace kova::ui {
// Defined in the dialog layer's own namespace, so that layer can obtain this backend without
// naming GTK.
Backend* PlatformBackend() { return &gtkui::GtkBackend(); }
}  // namespace kova::ui
