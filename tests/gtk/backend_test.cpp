// The GTK backend in process, on a display: windows from the layout, the
// default button and cancel keys, timers that tick under nested modal runs
// and message boxes, texts in code page 949, combo boxes, the drawing record
// and the system menu's stand-in.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "gtk/gtk_backend.h"
#include "gtk/layout_units.h"
#include "resources.h"

namespace kova::gtkui {
namespace {

using res::IDCANCEL;
using res::IDOK;

// Spins the default context until `done` holds or ten seconds passed (a
// bound for a failing run on a loaded machine; a passing one returns as soon
// as the condition holds).
bool SpinUntil(const std::function<bool()>& done) {
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// A dialog of any layout that runs a script once its window shows, and
// gives up (end code 99) when the script does not end it within 30 s.
class ScriptedDialog : public ui::Dialog {
 public:
  ScriptedDialog(int templateId, std::function<void(ScriptedDialog&)> script)
      : Dialog(templateId), script_(std::move(script)) {}
  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override {
    guard_ = g_timeout_add_seconds(30, [](gpointer self) -> gboolean {
      auto* d = static_cast<ScriptedDialog*>(self);
      d->guard_ = 0;
      d->EndDialog(99);
      return G_SOURCE_REMOVE;
    }, this);
    g_idle_add([](gpointer self) -> gboolean {
      auto* d = static_cast<ScriptedDialog*>(self);
      if (d->WaitMapped()) {
        d->script_(*d);
      } else {
        ADD_FAILURE() << "dialog " << d->TemplateId() << " not shown within the bound";
        d->EndDialog(98);
      }
      return G_SOURCE_REMOVE;
    }, this);
    return true;
  }
  ~ScriptedDialog() override {
    if (guard_ != 0) g_source_remove(guard_);
  }
  ScriptedDialog(const ScriptedDialog&) = delete;
  ScriptedDialog& operator=(const ScriptedDialog&) = delete;

  void OnSys(unsigned command, std::intptr_t param) {
    sysCommands.push_back(command);
    if ((command & 0xFFF0) != res::IDM_ABOUTBOX) GetWindow()->DefaultSysCommand(command, param);
  }
  GtkWidget* Control(int id) { return static_cast<GtkWidget*>(ControlWidget(*GetWindow(), id)); }
  GtkWidget* Top() { return static_cast<GtkWidget*>(GetWindow()->Native()); }
  GtkWidget* Client() { return static_cast<GtkWidget*>(ClientWidget(*GetWindow())); }

  std::vector<unsigned> sysCommands;

 private:
  bool WaitMapped() {
    return SpinUntil([&] { return gtk_widget_get_mapped(Top()) && gtk_widget_get_allocated_width(Client()) > 1; });
  }
  std::function<void(ScriptedDialog&)> script_;
  guint guard_ = 0;
};

const ui::MessageMapEntry kScriptedEntries[] = {ui::OnSysCommandMsg(&ScriptedDialog::OnSys)};
const ui::MessageMap kScriptedMap{nullptr, kScriptedEntries};
const ui::MessageMap* ScriptedDialog::GetMessageMap() const { return &kScriptedMap; }

class GtkBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    displayOpened_ = gtk_init_check(nullptr, nullptr);
    ui::InstallBackend(&GtkBackend());
  }
  static void TearDownTestSuite() { ui::InstallBackend(nullptr); }
  // A missing display fails every test: these tests are never skipped.
  void SetUp() override { ASSERT_TRUE(displayOpened_) << "no display: run through scripts/with-display.sh"; }

 private:
  static inline bool displayOpened_ = false;
};

void SendKey(GtkWidget* toplevel, guint keyval, GdkModifierType state = GdkModifierType(0)) {
  GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
  ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
  ev->key.send_event = TRUE;
  ev->key.time = GDK_CURRENT_TIME;
  ev->key.keyval = keyval;
  ev->key.state = state;
  gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

GtkWidget* FindMessageBox() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_WIDGET(l->data);
    }
  }
  g_list_free(tops);
  return found;
}

TEST_F(GtkBackendTest, ControlsSitWhereTheLayoutPutsThemAndStayThereOnResize) {
  const res::DialogSpec* spec = res::FindDialog(res::IDD_KOVA_INTERFACE_DIALOG);
  std::vector<std::string> failures;
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    const BaseUnits u = WindowBaseUnits(*self.GetWindow());
    auto check = [&](const char* when) {
      for (const res::ControlSpec& c : spec->controls) {
        if (c.id == res::IDC_STATIC) continue;
        GtkWidget* w = self.Control(c.id);
        if (c.kind == res::ControlKind::StaticPane) w = gtk_widget_get_parent(w);
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        const PixelRect r = ControlRect(c, u);
        if (a.x != r.x || a.y != r.y || a.width != r.width || a.height != r.height) {
          failures.push_back(std::string(when) + " control " + std::to_string(c.id) + ": at " +
                             std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) +
                             "x" + std::to_string(a.height) + ", layout " + std::to_string(r.x) + "," +
                             std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
        }
      }
    };
    check("first");
    const int w0 = gtk_widget_get_allocated_width(self.Client());
    EXPECT_EQ(w0, DluToPixelsX(spec->cx, u));
    EXPECT_EQ(gtk_widget_get_allocated_height(self.Client()), DluToPixelsY(spec->cy, u));
    gtk_window_resize(GTK_WINDOW(self.Top()), w0 + 200, 600);
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_allocated_width(self.Client()) == w0 + 200; }));
    check("resized");
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Every label's text is drawn inside its box in every dialog: the Korean
// help text of the configuration dialog is wider than its boxes in the
// dialog font unless its size is fitted to them.
TEST_F(GtkBackendTest, EveryLabelsTextFitsTheBoxTheLayoutGivesIt) {
  for (const int id : {res::IDD_KOVA_INTERFACE_DIALOG, res::IDD_CONFIG, res::IDD_ABOUTBOX}) {
    const res::DialogSpec* spec = res::FindDialog(id);
    ASSERT_NE(spec, nullptr);
    std::vector<std::string> failures;
    int labels = 0;
    ScriptedDialog d(id, [&](ScriptedDialog& self) {
      const BaseUnits u = WindowBaseUnits(*self.GetWindow());
      for (std::size_t i = 0; i < spec->controls.size(); ++i) {
        const res::ControlSpec& c = spec->controls[i];
        if (c.kind != res::ControlKind::Label) continue;
        ++labels;
        auto* label = static_cast<GtkWidget*>(ControlWidgetAt(*self.GetWindow(), static_cast<int>(i)));
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(label)), &textWidth, &textHeight);
        const PixelRect box = ControlRect(c, u);
        const int allocated = gtk_widget_get_allocated_width(label);
        // A label shrunk to fit still fills most of its box.
        const bool shrunk = gtk_label_get_attributes(GTK_LABEL(label)) != nullptr;
        if (textWidth > box.width || allocated != box.width || (shrunk && textWidth * 10 < box.width * 9)) {
          failures.push_back("label " + std::to_string(i) + ": text " + std::to_string(textWidth) +
                             " px wide, allocated " + std::to_string(allocated) + " px, box " +
                             std::to_string(box.width) + " px");
        }
      }
      self.EndDialog(IDOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK) << "dialog " << id;
    EXPECT_GT(labels, 0) << "dialog " << id;
    for (const std::string& f : failures) ADD_FAILURE() << "dialog " << id << " " << f;
  }
}

TEST_F(GtkBackendTest, EnterOkEscapeAndCloseEndTheRunWithTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(ScriptedDialog&)> act;
    int code;
  };
  const std::vector<Case> cases = {
      {"Enter in the target temperature", [](ScriptedDialog& s) {
         gtk_widget_grab_focus(s.Control(res::IDC_TARGET_TEMP));
         gtk_widget_activate(s.Control(res::IDC_TARGET_TEMP));
       }, IDOK},
      {"Enter in the Target mode field", [](ScriptedDialog& s) {
         gtk_widget_activate(gtk_bin_get_child(GTK_BIN(s.Control(res::IDC_COMBO))));
       }, IDOK},
      {"OK button", [](ScriptedDialog& s) { gtk_button_clicked(GTK_BUTTON(s.Control(IDOK))); }, IDOK},
      {"Escape", [](ScriptedDialog& s) { SendKey(s.Top(), GDK_KEY_Escape); }, IDCANCEL},
      {"close box", [](ScriptedDialog& s) { gtk_window_close(GTK_WINDOW(s.Top())); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, c.act);
    EXPECT_EQ(d.DoModal(), c.code) << c.what;
    if (std::string(c.what) == "close box") {
      EXPECT_EQ(d.sysCommands, std::vector<unsigned>{ui::kScClose}) << "the close box is a system command";
    }
  }
}

int g_ticks = 0;
void CountTick(ui::NativeWindow, unsigned message, std::uintptr_t id, std::uint32_t) {
  if (message == ui::kTimerMessage && id == 1) ++g_ticks;
}

TEST_F(GtkBackendTest, TimerKeepsTickingUnderAMessageBoxAndANestedDialog) {
  int ticksUnderBox = 0, ticksUnderAbout = 0, ticksAfterKill = -1;
  std::string title, button;
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    g_ticks = 0;
    ASSERT_TRUE(self.GetWindow()->SetTimer(1, 10, CountTick));
    // While the box is open, a watcher waits for ticks and then presses OK.
    struct Watch {
      int start;
      int* seen;
      std::string* title;
      std::string* button;
    } watch{g_ticks, &ticksUnderBox, &title, &button};
    g_timeout_add(20, [](gpointer p) -> gboolean {
      auto* w = static_cast<Watch*>(p);
      GtkWidget* box = FindMessageBox();
      if (box == nullptr || g_ticks - w->start < 5) return G_SOURCE_CONTINUE;
      *w->seen = g_ticks - w->start;
      *w->title = gtk_window_get_title(GTK_WINDOW(box));
      GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      *w->button = ok != nullptr ? gtk_button_get_label(GTK_BUTTON(ok)) : "";
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, &watch);
    EXPECT_EQ(ui::AfxMessageBox("Communication port open fail."), IDOK);

    const int before = g_ticks;
    ScriptedDialog about(res::IDD_ABOUTBOX, [&](ScriptedDialog& a) {
      EXPECT_TRUE(SpinUntil([&] { return g_ticks - before >= 5; }));
      ticksUnderAbout = g_ticks - before;
      a.EndDialog(IDOK);
    });
    EXPECT_EQ(about.DoModal(), IDOK);

    EXPECT_TRUE(self.GetWindow()->KillTimer(1));
    const int killed = g_ticks;
    const gint64 until = g_get_monotonic_time() + 100 * 1000;
    while (g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
    ticksAfterKill = g_ticks - killed;
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_GE(ticksUnderBox, 5);
  EXPECT_EQ(title, "KOVA_Interface");
  EXPECT_EQ(button, "OK");
  EXPECT_GE(ticksUnderAbout, 5);
  EXPECT_EQ(ticksAfterKill, 0);
}

// Which turn of the default main loop is running: a source that is never
// ready, asked first in every turn.
int g_loopTurn = 0;
gboolean CountTurn(GSource*, gint* timeout) {
  ++g_loopTurn;
  *timeout = -1;
  return FALSE;
}
gboolean NeverDispatched(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }
GSourceFuncs kTurnCounter = {CountTurn, nullptr, NeverDispatched, nullptr, nullptr, nullptr};

std::vector<int> g_fastTurns, g_slowTurns;
std::vector<std::uint32_t> g_slowTimes;
void FastTick(ui::NativeWindow, unsigned, std::uintptr_t, std::uint32_t) { g_fastTurns.push_back(g_loopTurn); }
void SlowTick(ui::NativeWindow, unsigned, std::uintptr_t, std::uint32_t time) {
  g_slowTurns.push_back(g_loopTurn);
  g_slowTimes.push_back(time);
}

// A slower timer does not wake the loop while a faster one does: it runs in
// one of the faster one's turns, never before its period is over, and on its
// own again once the faster one is gone. (Each wakeup of an idle program
// costs about what a frame's drawing does.)
TEST_F(GtkBackendTest, ASlowerTimerRunsInTheTurnsOfAFasterOne) {
  std::size_t slowTicks = 0, slowAlone = 0, slowAfterKill = 0;
  std::uint32_t shortestGap = 0;
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    GSource* counter = g_source_new(&kTurnCounter, sizeof(GSource));
    g_source_set_priority(counter, G_PRIORITY_HIGH);
    g_source_attach(counter, nullptr);
    g_fastTurns.clear();
    g_slowTurns.clear();
    g_slowTimes.clear();
    ui::Window& w = *self.GetWindow();
    ASSERT_TRUE(w.SetTimer(7, 100, SlowTick));  // set first: the order does not matter
    ASSERT_TRUE(w.SetTimer(1, 10, FastTick));
    // Turns that wait for their sources, as the program's loop does (the
    // spinning of SpinUntil would be a wakeup of its own every millisecond).
    auto runUntil = [](const std::function<bool()>& done) {
      const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
      while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
      return done();
    };
    EXPECT_TRUE(runUntil([] { return g_slowTurns.size() >= 6; }));
    EXPECT_TRUE(w.KillTimer(1));
    slowTicks = g_slowTurns.size();
    for (int turn : g_slowTurns) {
      slowAlone += std::find(g_fastTurns.begin(), g_fastTurns.end(), turn) == g_fastTurns.end();
    }
    shortestGap = 100000;
    for (std::size_t i = 1; i < g_slowTimes.size(); ++i) {
      shortestGap = std::min(shortestGap, g_slowTimes[i] - g_slowTimes[i - 1]);
    }
    EXPECT_TRUE(runUntil([&] { return g_slowTurns.size() >= slowTicks + 3; }));
    slowAfterKill = g_slowTurns.size() - slowTicks;
    w.KillTimer(7);
    g_source_destroy(counter);
    g_source_unref(counter);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_GE(slowTicks, 6u);
  // Another wakeup (an X event) may come when the slower timer is due and
  // the faster one is not; once, not as a rule.
  EXPECT_LE(slowAlone, 1u);
  // The times are the loop's, in whole milliseconds: a full period is 99 at
  // the least.
  EXPECT_GE(shortestGap, 99u);
  EXPECT_GE(slowAfterKill, 3u);
}

TEST_F(GtkBackendTest, TextsAreCodePage949AndCombosKeepTheirOrder) {
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [](ScriptedDialog& self) {
    ui::Window& w = *self.GetWindow();
    // Dialog creation filled the Target mode box from the layout.
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(self.Control(res::IDC_COMBO)));
    ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
    EXPECT_EQ(w.ComboFindStringExact(res::IDC_COMBO, "2:Binary"), 2);

    w.SetText(res::IDC_PARSED, "T 25.1\xA1\xC9");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(self.Control(res::IDC_PARSED))), "T 25.1\xE2\x84\x83");
    EXPECT_EQ(w.GetText(res::IDC_PARSED, 256), "T 25.1\xA1\xC9");
    EXPECT_EQ(w.GetText(res::IDC_PARSED, 5), "T 25");
    w.SetText(res::IDC_RAW, std::string("#\xFF\x01\x80", 4));  // not text: replaced, never broken
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(self.Control(res::IDC_RAW))),
                 "#\xEF\xBF\xBD\x01\xEF\xBF\xBD");
    // A text frame's CR LF is not drawn in the raw pane, and reads back.
    w.SetText(res::IDC_RAW, "$ 25.9 51.9 E5\r\n");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(self.Control(res::IDC_RAW))), "$ 25.9 51.9 E5");
    EXPECT_EQ(w.GetText(res::IDC_RAW, 256), "$ 25.9 51.9 E5\r\n");
    EXPECT_EQ(w.GetText(res::IDC_RAW, 16), "$ 25.9 51.9 E5\r");
    w.SetText(res::IDC_MSG, "b 25.0 50.0");
    EXPECT_EQ(w.GetText(res::IDC_MSG, 256), "b 25.0 50.0");
    w.SetText(res::IDC_MSG, "");
    EXPECT_EQ(w.GetText(res::IDC_MSG, 256), "");
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(self.Control(res::IDC_RAW))));
    EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(self.Control(res::IDC_TARGET_TEMP))));

    // A sorted box sorts what is added (without regard to case); an insert
    // goes exactly where it is asked to.
    EXPECT_EQ(w.ComboInsertString(res::IDC_COMBO, ui::kComboSortedPlace, "1:a"), 1);
    EXPECT_EQ(w.ComboInsertString(res::IDC_COMBO, ui::kComboSortedPlace, "0:NORMAL"), 1);
    EXPECT_EQ(w.ComboInsertString(res::IDC_COMBO, 0, "z"), 0);
    EXPECT_EQ(w.ComboInsertString(res::IDC_COMBO, -1, "a"), 6);
    EXPECT_EQ(w.ComboInsertString(res::IDC_COMBO, 9, "x"), -1);
    const std::vector<std::string> expected = {"z", "0:Normal", "0:NORMAL", "1:a", "1:Extended", "2:Binary", "a"};
    ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The items as the backend keeps them (what the field and the finding
      // go by) and as the list shows them.
      EXPECT_EQ(w.ComboFindStringExact(res::IDC_COMBO, expected[i]), static_cast<int>(i));
      GtkTreeIter it;
      gtk_tree_model_iter_nth_child(model, &it, nullptr, static_cast<int>(i));
      gchar* shown = nullptr;
      gtk_tree_model_get(model, &it, 0, &shown, -1);
      EXPECT_EQ(std::string(shown), expected[i]);
      g_free(shown);
    }
    EXPECT_EQ(w.ComboFindStringExact(res::IDC_COMBO, "1:a"), 3);
    EXPECT_EQ(w.ComboFindStringExact(res::IDC_COMBO, "1:"), -1);
    EXPECT_EQ(w.ComboSetCurSel(res::IDC_COMBO, 4), 4);
    EXPECT_EQ(w.GetCurSel(res::IDC_COMBO), 4);
    EXPECT_EQ(w.GetText(res::IDC_COMBO, 20), "1:Extended");
    EXPECT_EQ(w.ComboSetCurSel(res::IDC_COMBO, -1), -1);
    EXPECT_EQ(w.GetCurSel(res::IDC_COMBO), -1);
    EXPECT_EQ(w.GetText(res::IDC_COMBO, 20), "");
    w.SetText(res::IDC_COMBO, "COM 7");
    EXPECT_EQ(w.GetText(res::IDC_COMBO, 20), "COM 7");
    EXPECT_EQ(ControlWidget(w, 4242), nullptr);
    // A pane is no combo box.
    EXPECT_EQ(w.ComboInsertString(res::IDC_RAW, 0, "x"), -1);
    EXPECT_EQ(w.GetCurSel(res::IDC_RAW), -1);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

void CountNotify(GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }

// A text a control shows already is not set again (a label set to any text
// is laid out again with the whole window); a changed one is, and reads
// back as it was set.
TEST_F(GtkBackendTest, TheSameTextAgainLeavesTheControlAlone) {
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [](ScriptedDialog& self) {
    ui::Window& w = *self.GetWindow();
    GtkWidget* msg = self.Control(res::IDC_MSG);
    GtkWidget* raw = self.Control(res::IDC_RAW);
    int msgSets = 0, rawSets = 0;
    g_signal_connect(msg, "notify::label", G_CALLBACK(CountNotify), &msgSets);
    g_signal_connect(raw, "notify::text", G_CALLBACK(CountNotify), &rawSets);

    w.SetText(res::IDC_MSG, "");  // as the dialog starts
    EXPECT_EQ(msgSets, 0);
    w.SetText(res::IDC_MSG, "a : Mode change o.k");
    w.SetText(res::IDC_MSG, "a : Mode change o.k");
    EXPECT_EQ(msgSets, 1);
    w.SetText(res::IDC_MSG, "");
    EXPECT_EQ(msgSets, 2);
    EXPECT_EQ(w.GetText(res::IDC_MSG, 256), "");

    w.SetText(res::IDC_RAW, "$ 22.3 35.4 EC\r\n");
    w.SetText(res::IDC_RAW, "$ 22.3 35.4 EC\r\n");
    EXPECT_EQ(rawSets, 1);
    // The same text up to its zero byte is the same window text.
    w.SetText(res::IDC_RAW, std::string("$ 22.3 35.4 EC\r\n\0junk", 21));
    EXPECT_EQ(rawSets, 1);
    // Shown the same, read back as set: the line ends count.
    w.SetText(res::IDC_RAW, "$ 22.3 35.4 EC");
    EXPECT_EQ(w.GetText(res::IDC_RAW, 256), "$ 22.3 35.4 EC");
    w.SetText(res::IDC_RAW, "$ 22.4 35.4 EB\r\n");
    EXPECT_EQ(rawSets, 2);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(raw)), "$ 22.4 35.4 EB");
    EXPECT_EQ(w.GetText(res::IDC_RAW, 256), "$ 22.4 35.4 EB\r\n");
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

struct Pixel {
  int r, g, b;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Renders the client area offscreen, as a draw after an expose would.
std::vector<Pixel> RenderClient(GtkWidget* client, int& width) {
  width = gtk_widget_get_allocated_width(client);
  const int height = gtk_widget_get_allocated_height(client);
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(img);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gtk_widget_draw(client, cr);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  std::vector<Pixel> px(static_cast<std::size_t>(width * height));
  const unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      px[static_cast<std::size_t>(y * width + x)] = {static_cast<int>((v >> 16) & 0xFF),
                                                     static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
    }
  }
  cairo_surface_destroy(img);
  return px;
}

// A line drawn through GetDC asks to redraw its own few pixels, not the
// dialog: the indicator turns at every frame, and a whole-window redraw per
// frame was most of the program's CPU time. Read from the window's pending
// update area, taken (and so emptied) before and after the drawing.
TEST_F(GtkBackendTest, LinesDrawnThroughGetDCRedrawOnlyTheirSquare) {
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    GdkWindow* top = gtk_widget_get_window(self.Top());
    auto takeUpdate = [&] {
      cairo_region_t* region = gdk_window_get_update_area(top);
      cairo_rectangle_int_t extents{0, 0, 0, 0};
      if (region != nullptr) {
        cairo_region_get_extents(region, &extents);
        cairo_region_destroy(region);
      }
      return extents;
    };
    // Until the window is on the screen its update area cannot be taken.
    if (!SpinUntil([&] { return takeUpdate().width == 0; })) {
      ADD_FAILURE() << "the window's update area never emptied";
      self.EndDialog(IDOK);
      return;
    }
    ui::Pen active;
    active.Create(3, {255, 0, 0});
    {
      auto dc = self.GetWindow()->GetDC();
      dc->SelectPen(active);
      dc->MoveTo(20, 35);
      dc->LineTo(30, 35);
    }
    const cairo_rectangle_int_t r = takeUpdate();
    int cx = 0, cy = 0;
    gtk_widget_translate_coordinates(self.Client(), self.Top(), 0, 0, &cx, &cy);
    // The line's pixels, x 20..30 and y 34..36 of the client area, in the
    // toplevel's coordinates.
    EXPECT_LE(r.x, cx + 19);
    EXPECT_LE(r.y, cy + 33);
    EXPECT_GE(r.x + r.width, cx + 31);
    EXPECT_GE(r.y + r.height, cy + 37);
    EXPECT_LE(r.width, 20);
    EXPECT_LE(r.height, 12);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(GtkBackendTest, LinesDrawnThroughGetDCStayThroughARedraw) {
  const Pixel red{255, 0, 0}, grey{192, 192, 192};
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    ui::Pen active, idle;
    active.Create(3, {255, 0, 0});
    idle.Create(3, {192, 192, 192});
    {
      // Phase 1 of the indicator: grey arm up, red arm right.
      auto dc = self.GetWindow()->GetDC();
      dc->SelectPen(idle);
      dc->MoveTo(20, 35);
      dc->LineTo(20, 25);
      dc->SelectPen(active);
      dc->MoveTo(20, 35);
      dc->LineTo(30, 35);
    }
    int w = 0;
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<Pixel> px = RenderClient(self.Client(), w);
      auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * w + x)]; };
      for (int x = 22; x <= 30; ++x) {
        for (int y = 34; y <= 36; ++y) EXPECT_EQ(at(x, y), red) << x << "," << y << " pass " << pass;
      }
      for (int y = 25; y <= 32; ++y) EXPECT_EQ(at(20, y), grey) << y << " pass " << pass;
      EXPECT_NE(at(20, 42), red);
      EXPECT_NE(at(12, 35), red);
      gtk_widget_queue_draw(self.Top());
      SpinUntil([] { return !gtk_events_pending(); });
    }
    {
      // Phase 2: the red arm is painted over in grey; the record keeps only
      // what is visible.
      auto dc = self.GetWindow()->GetDC();
      dc->SelectPen(idle);
      dc->MoveTo(20, 35);
      dc->LineTo(30, 35);
      dc->SelectPen(active);
      dc->MoveTo(20, 35);
      dc->LineTo(20, 45);
    }
    const std::vector<Pixel> px = RenderClient(self.Client(), w);
    EXPECT_EQ(px[static_cast<std::size_t>(35 * w + 26)], grey);
    EXPECT_EQ(px[static_cast<std::size_t>(42 * w + 20)], red);
    EXPECT_EQ(px[static_cast<std::size_t>(28 * w + 20)], grey);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

// Lines drawn through GetDC show exactly the pixels of a round-capped,
// unsmoothed stroke of their pen's width (a pen of width 0 draws one pixel
// wide), whichever way they are painted: the level and upright ones of
// width 1 and 3, the indicator's arms among them, as filled rectangles.
TEST_F(GtkBackendTest, LinesShowThePixelsOfARoundCappedStroke) {
  struct Line {
    int x0, y0, x1, y1, width;
  };
  const Line lines[] = {
      {20, 35, 30, 35, 3}, {20, 35, 20, 25, 3}, {20, 35, 10, 35, 3}, {20, 35, 20, 45, 3},
      {15, 60, 15, 60, 3},                                               // a point
      {10, 70, 25, 70, 1}, {40, 85, 40, 70, 0}, {30, 95, 10, 95, 0},     // one pixel wide
      {10, 105, 30, 105, 2}, {10, 115, 30, 115, 4}, {40, 100, 40, 125, 5},
      {10, 130, 30, 150, 3}, {45, 130, 35, 150, 1},                      // slanted
  };
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    GtkWidget* client = self.Client();
    const int width = gtk_widget_get_allocated_width(client);
    const int height = gtk_widget_get_allocated_height(client);
    // Expected: the window as it draws without the lines, stroked over.
    cairo_surface_t* want = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(want);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    gtk_widget_draw(client, cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 1, 0, 0);
    for (const Line& l : lines) {
      cairo_set_line_width(cr, l.width < 1 ? 1 : l.width);
      cairo_move_to(cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(want);
    {
      auto dc = self.GetWindow()->GetDC();
      for (const Line& l : lines) {
        ui::Pen pen;
        pen.Create(l.width, {255, 0, 0});
        dc->SelectPen(pen);
        dc->MoveTo(l.x0, l.y0);
        dc->LineTo(l.x1, l.y1);
      }
    }
    int w = 0;
    const std::vector<Pixel> got = RenderClient(client, w);
    ASSERT_EQ(w, width);
    const unsigned char* data = cairo_image_surface_get_data(want);
    const int stride = cairo_image_surface_get_stride(want);
    int differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint32_t v = 0;
        std::memcpy(&v, data + y * stride + x * 4, 4);
        const Pixel p{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>(v & 0xFF)};
        if (!(got[static_cast<std::size_t>(y * width + x)] == p) && ++differ <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " differs from the stroke's";
        }
      }
    }
    EXPECT_EQ(differ, 0);
    cairo_surface_destroy(want);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(GtkBackendTest, SystemMenuStandInCarriesTheAboutItemAndOpensOnKeysAndRightClick) {
  std::vector<std::string> labels;
  bool openedByKey = false, openedByClick = false;
  ScriptedDialog d(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    ui::Window& w = *self.GetWindow();
    auto* menu = static_cast<GtkWidget*>(SystemMenuWidget(w));
    ASSERT_NE(menu, nullptr);
    w.AppendSystemMenuItem(0, "");
    w.AppendSystemMenuItem(res::IDM_ABOUTBOX, res::FindString(res::IDS_ABOUTBOX));
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* about = nullptr;
    for (GList* l = items; l != nullptr; l = l->next) {
      GtkWidget* item = GTK_WIDGET(l->data);
      if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
        labels.push_back("-");
        continue;
      }
      labels.push_back(atk_object_get_name(gtk_widget_get_accessible(item)));
      about = item;
    }
    g_list_free(items);

    SendKey(self.Top(), GDK_KEY_F10);
    openedByKey = SpinUntil([&] { return gtk_widget_get_mapped(menu); });
    gtk_menu_popdown(GTK_MENU(menu));
    SpinUntil([&] { return !gtk_widget_get_mapped(menu); });

    GdkEvent* ev = gdk_event_new(GDK_BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(gtk_layout_get_bin_window(GTK_LAYOUT(self.Client()))));
    ev->button.send_event = TRUE;
    ev->button.button = GDK_BUTTON_SECONDARY;
    ev->button.x = 200;
    ev->button.y = 150;
    ev->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    openedByClick = SpinUntil([&] { return gtk_widget_get_mapped(menu); });
    gtk_menu_popdown(GTK_MENU(menu));

    // Choosing the About item gives the dialog system command 16.
    ASSERT_NE(about, nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(about));
    EXPECT_TRUE(SpinUntil([&] { return !self.sysCommands.empty(); }));
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(labels, (std::vector<std::string>{"Close", "-", "About KOVA_Interface..."}));
  EXPECT_TRUE(openedByKey);
  EXPECT_TRUE(openedByClick);
  EXPECT_EQ(d.sysCommands, std::vector<unsigned>{res::IDM_ABOUTBOX});
}

TEST_F(GtkBackendTest, WindowsAndControlsCarryTheirAccessibleNames) {
  std::vector<std::pair<std::string, std::string>> seen;
  auto name = [](GtkWidget* w) { return std::string(atk_object_get_name(gtk_widget_get_accessible(w))); };
  ScriptedDialog main(res::IDD_KOVA_INTERFACE_DIALOG, [&](ScriptedDialog& self) {
    seen.emplace_back("KOVA Interface", name(self.Top()));
    seen.emplace_back("Raw rxed", name(self.Control(res::IDC_RAW)));
    seen.emplace_back("msg", name(self.Control(res::IDC_MSG)));
    seen.emplace_back("Target mode", name(self.Control(res::IDC_COMBO)));
    seen.emplace_back("Mode change", name(self.Control(res::IDC_MODE_CHANGE)));
    EXPECT_TRUE(gtk_window_get_resizable(GTK_WINDOW(self.Top())));
    // Icon 128 as the window's big and small icon.
    self.GetWindow()->SetIcon(res::IDR_MAINFRAME);
    GList* icons = gtk_window_get_icon_list(GTK_WINDOW(self.Top()));
    std::vector<int> sizes;
    for (GList* l = icons; l != nullptr; l = l->next) sizes.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(l->data)));
    g_list_free(icons);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(main.DoModal(), IDOK);
  ScriptedDialog config(res::IDD_CONFIG, [&](ScriptedDialog& self) {
    seen.emplace_back("Configuration", name(self.Top()));
    seen.emplace_back("Comm port", name(self.Control(res::IDC_COMBO)));
    seen.emplace_back("Cancel", name(self.Control(IDCANCEL)));
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(self.Top())));
    self.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(config.DoModal(), IDCANCEL);
  for (const auto& [want, got] : seen) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace kova::gtkui

namespace kova::gtkui {
namespace {

// A modeless window of the monitor's layout that records what reaches it.
class ToolDialog : public ui::Dialog {
 public:
  ToolDialog() : Dialog(res::IDD_MONITOR) {}
  ~ToolDialog() override { DestroyWindow(); }
  const ui::MessageMap* GetMessageMap() const override { return &kMap; }
  void OnCheck() { calls.push_back("check"); }
  void OnSpan() { calls.push_back("span"); }
  void OnSized() { calls.push_back("size"); }
  void OnGone() { calls.push_back("destroy"); }
  std::vector<std::string> calls;
  static const ui::MessageMapEntry kEntries[];
  static const ui::MessageMap kMap;
};
const ui::MessageMapEntry ToolDialog::kEntries[] = {
    ui::OnClicked(res::IDC_MON_RECONNECT, &ToolDialog::OnCheck),
    ui::OnSelChange(res::IDC_MON_SPAN, &ToolDialog::OnSpan),
    ui::OnSizeMsg(&ToolDialog::OnSized),
    ui::OnDestroyMsg(&ToolDialog::OnGone),
};
const ui::MessageMap ToolDialog::kMap{nullptr, ToolDialog::kEntries};

std::string NameOf(GtkWidget* w) {
  const char* n = atk_object_get_name(gtk_widget_get_accessible(w));
  return n != nullptr ? n : "";
}

// The colour of pixel (x, y) of a widget as it draws itself now.
std::uint32_t PixelOf(GtkWidget* w, int x, int y) {
  const int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  gtk_widget_draw(w, cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  std::uint32_t px = 0;
  std::memcpy(&px, row + 4 * x, 4);
  cairo_surface_destroy(s);
  return px & 0xFFFFFFu;
}

// Whole rows a list with rows shows now: its visible part over a row's
// height (0 before it has a size).
int RowsInView(GtkTreeView* view) {
  GdkRectangle visible{};
  gtk_tree_view_get_visible_rect(view, &visible);
  GtkTreePath* first = gtk_tree_path_new_first();
  GdkRectangle row{};
  gtk_tree_view_get_background_area(view, first, nullptr, &row);
  gtk_tree_path_free(first);
  return row.height > 0 ? visible.height / row.height : 0;
}

TEST_F(GtkBackendTest, ModelessWindowBesideAModalOneWithTheMonitorsControls) {
  ToolDialog tool;
  ui::ModelessWindow* mw = nullptr;
  ScriptedDialog owner(res::IDD_ABOUTBOX, [&](ScriptedDialog& self) {
    ASSERT_NE(ui::CurrentModeless(), nullptr);
    ASSERT_TRUE(tool.Create(&self));
    mw = tool.GetModelessWindow();
    ASSERT_NE(mw, nullptr);
    GtkWidget* top = static_cast<GtkWidget*>(mw->Native());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(top); }));
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(top)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(top)), GTK_WINDOW(self.Top()));
    EXPECT_EQ(NameOf(top), "Monitor");
    const auto widget = [&](int id) { return static_cast<GtkWidget*>(ControlWidget(*mw, id)); };
    const std::pair<int, const char*> names[] = {
        {res::IDC_MON_PORT, "Port"},           {res::IDC_MON_PASSED, "Frames passed"},
        {res::IDC_MON_FAILED, "Frames failed"}, {res::IDC_MON_UNREADABLE, "Unreadable bytes"},
        {res::IDC_MON_LAST_GOOD, "Last good frame"}, {res::IDC_MON_TREND, "Trend"},
        {res::IDC_MON_FRAMES, "Frames"},        {res::IDC_MON_SPAN, "Time span"},
        {res::IDC_MON_RECORD, "Record..."},     {res::IDC_MON_STOP, "Stop"},
        {res::IDC_MON_RECONNECT, "Reconnect automatically"}};
    for (const auto& [id, name] : names) EXPECT_EQ(NameOf(widget(id)), name) << id;

    // The drop-down list: the layout's items; the program's selection is
    // no SelChange. The check box: set by the program, no command; clicked,
    // its command with the new state.
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(widget(res::IDC_MON_SPAN))), nullptr),
              4);
    EXPECT_EQ(mw->ComboSetCurSel(res::IDC_MON_SPAN, 1), 1);
    EXPECT_EQ(mw->GetText(res::IDC_MON_SPAN, 20), "10 min");
    mw->SetCheck(res::IDC_MON_RECONNECT, true);
    EXPECT_TRUE(mw->GetCheck(res::IDC_MON_RECONNECT));
    EXPECT_TRUE(tool.calls.empty());
    gtk_button_clicked(GTK_BUTTON(widget(res::IDC_MON_RECONNECT)));
    EXPECT_FALSE(mw->GetCheck(res::IDC_MON_RECONNECT));
    EXPECT_EQ(tool.calls, std::vector<std::string>{"check"});

    // The canvas paints the shapes it was given.
    GtkWidget* canvas = widget(res::IDC_MON_TREND);
    ui::Drawing d;
    d.background = {255, 255, 255};
    d.shapes.push_back(ui::FillShape{ui::Rect{10, 10, 30, 30}, ui::Rgb{200, 0, 0}});
    mw->SetDrawing(res::IDC_MON_TREND, d, std::nullopt);
    EXPECT_EQ(PixelOf(canvas, 20, 20), 0xC80000u);
    EXPECT_EQ(PixelOf(canvas, 40, 40), 0xFFFFFFu);
    // Painted into an image at the canvas's size, as Save plot... writes it.
    const ui::ModelessWindow::Image image = mw->CanvasImage(res::IDC_MON_TREND);
    EXPECT_EQ(image.width, mw->GetControlRect(res::IDC_MON_TREND).Width());
    EXPECT_EQ(image.height, mw->GetControlRect(res::IDC_MON_TREND).Height());
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    const std::size_t at = (20 * static_cast<std::size_t>(image.width) + 20) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(image.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                        image.rgba.begin() + static_cast<std::ptrdiff_t>(at + 4)),
              (std::vector<std::uint8_t>{200, 0, 0, 255}));

    // Texts measure as the font lays them out: a longer one is wider.
    const ui::TextSize one = mw->MeasureText(res::IDC_MON_FRAMES, "8");
    const ui::TextSize ten = mw->MeasureText(res::IDC_MON_FRAMES, "8888888888");
    EXPECT_GT(one.height, 0);
    EXPECT_GE(ten.width, 9 * one.width);
    // Disabled and enabled again.
    mw->EnableControl(res::IDC_MON_STOP, false);
    EXPECT_FALSE(gtk_widget_get_sensitive(widget(res::IDC_MON_STOP)));
    mw->EnableControl(res::IDC_MON_STOP, true);
    EXPECT_TRUE(gtk_widget_get_sensitive(widget(res::IDC_MON_STOP)));
    ASSERT_FALSE(mw->WorkAreas().empty());
    EXPECT_GT(mw->WorkAreas()[0].Width(), 0);

    // The list: rows under the columns; following the newest when asked.
    const std::vector<ui::ListColumn> cols{{"Time", 50}, {"Raw", 100}};
    mw->ListSetColumns(res::IDC_MON_FRAMES, cols);
    for (int i = 0; i < 60; ++i) {
      const std::vector<std::string> row{std::to_string(i), "24"};
      mw->ListAppend(res::IDC_MON_FRAMES, row);
    }
    EXPECT_EQ(mw->ListCount(res::IDC_MON_FRAMES), 60);
    // At the default size ten rows or more are in view; a column set for a
    // text's width is at least that wide with the cell's padding.
    GtkTreeView* frames = GTK_TREE_VIEW(widget(res::IDC_MON_FRAMES));
    EXPECT_TRUE(SpinUntil([&] { return RowsInView(frames) >= 10; })) << RowsInView(frames) << " rows in view";
    const int wide = mw->MeasureText(res::IDC_MON_FRAMES, "T=-88.8 RH=888.8 AH=888.8 TAH=888.8 DEWP=-88.8").width;
    mw->ListSetColumnWidth(res::IDC_MON_FRAMES, 0, wide);
    GtkTreeViewColumn* first = gtk_tree_view_get_column(GTK_TREE_VIEW(widget(res::IDC_MON_FRAMES)), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(gtk_tree_view_column_get_fixed_width(first), wide + 4);
    mw->ListScrollToEnd(res::IDC_MON_FRAMES);
    EXPECT_TRUE(SpinUntil([&] { return mw->ListAtEnd(res::IDC_MON_FRAMES); }));
    mw->ListDeleteFront(res::IDC_MON_FRAMES, 10);
    EXPECT_EQ(mw->ListCount(res::IDC_MON_FRAMES), 50);

    // Larger: the canvas grows with it, and the dialog hears of it.
    const int before = mw->GetControlRect(res::IDC_MON_TREND).Width();
    gtk_window_resize(GTK_WINDOW(top), gtk_widget_get_allocated_width(top) + 120,
                      gtk_widget_get_allocated_height(top) + 40);
    EXPECT_TRUE(SpinUntil([&] {
      return mw->GetControlRect(res::IDC_MON_TREND).Width() >= before + 100 &&
             gtk_widget_get_allocated_width(canvas) >= before + 100;
    }));
    EXPECT_EQ(tool.calls.back(), "size");

    // Escape: the window goes, the owner's run goes on.
    SendKey(top, GDK_KEY_Escape);
    EXPECT_EQ(tool.calls.back(), "destroy");
    EXPECT_EQ(tool.GetWindow(), nullptr);
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(owner.DoModal(), IDOK);
}

TEST_F(GtkBackendTest, AModelessWindowDestroyedAtOnceHearsNothingAfterItsDestroy) {
  // Showing a sizable window allocates it and queues the placing of its
  // anchored controls; taken away before the loop turns, it must not report
  // that size to the dialog any more.
  ScriptedDialog owner(res::IDD_ABOUTBOX, [&](ScriptedDialog& self) {
    ToolDialog tool;
    ASSERT_TRUE(tool.Create(&self));
    tool.DestroyWindow();
    ASSERT_EQ(tool.calls, std::vector<std::string>{"destroy"});
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(tool.calls, std::vector<std::string>{"destroy"});
    self.EndDialog(IDOK);
  });
  EXPECT_EQ(owner.DoModal(), IDOK);
}

}  // namespace
}  // namespace kova::gtkui
