// GTK 3 backend of the dialog layer: the backend object (modal runs, message
// boxes, trace output) and the hooks tools and tests reach windows through.
// The window itself is in gtk_window.cpp and the files beside it.
#include "gtk_backend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "gtk_window.h"
#include "text/ascii.h"
#include "text_cp949.h"

namespace kova::gtkui {
namespace {

// Carries out the dialog layer's requests with GTK: one Backend object opens windows, message
// boxes and the save dialog, and the free functions after it reach into a window's widgets. Modal
// and modeless windows take the same course: the template is found, the window built, HandleInit
// called, the window shown, and HandleDestroy called before the window object goes. Whatever opens
// a window first tests for a display, so that a process without one gets a failure value or a line
// on stderr.
bool FamilyExists(const std::string& family) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    found = text::EqualsIgnoringCase(pango_font_family_get_name(families[i]), family);
  }
  // Pango hands over just the array; the families in it belong to the font map and must not be
  // freed.
  g_free(families);
  return found;
}

class Backend final : public ui::Backend, public ui::ModelessBackend {
 public:
  ui::ModelessBackend* Modeless() override { return this; }

  ui::ModelessWindow* CreateModeless(ui::Dialog& dialog, ui::Dialog* owner) override {
    const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
    if (spec == nullptr || gdk_display_get_default() == nullptr) return nullptr;
    // No smart pointer holds this window: it lives until DestroyModeless queues its deletion, so
    // each window created here has to be passed there.
    auto* window = new GtkDialogWindow(dialog, *spec, OwnerWindow(owner), true);
    // Runs before the window is shown, so that the dialog can set up its controls unseen.
    dialog.HandleInit(*window);
    window->ShowModeless();
    return window;
  }

  void DestroyModeless(ui::ModelessWindow& window) override {
    GtkDialogWindow* w = AsGtk(window);
    // A second call for the same window has to stop here; otherwise HandleDestroy would run twice
    // and two idle callbacks would delete one object.
    if (w == nullptr || w->Retired()) return;
    // The dialog hears of it now; the window object goes once the handler
    // that asked for this (a click on its own button) has returned.
    w->GetDialogForBackend().HandleDestroy();
    w->Retire();
    g_idle_add(
        [](gpointer p) {
          delete static_cast<GtkDialogWindow*>(p);
          // Takes the idle source away after one run; if it stayed, the next run would delete the
          // window again.
          return G_SOURCE_REMOVE;
        },
        w);
  }

  std::optional<std::string> SaveFileName(ui::Dialog* owner, const ui::SaveFileRequest& request) override {
    if (gdk_display_get_default() == nullptr) return std::nullopt;
    return RunSaveFileDialog(OwnerWindow(owner), request);
  }

  int RunModal(ui::Dialog& dialog, ui::Dialog* owner) override {
    const res::DialogSpec* spec = res::FindDialog(dialog.TemplateId());
    // A result of -1 means that no dialog was run, and then neither HandleInit nor HandleDestroy
    // is called.
    if (spec == nullptr || gdk_display_get_default() == nullptr) return -1;
    auto window = std::make_unique<GtkDialogWindow>(dialog, *spec, OwnerWindow(owner));
    dialog.HandleInit(*window);
    // HandleInit may already have ended the dialog. Run is skipped then, but HandleDestroy still
    // follows and the end code is still returned.
    if (!window->Ended()) window->Run();
    dialog.HandleDestroy();
    // Read before the reset, which destroys the window that holds the code.
    const int code = window->EndCode();
    window.reset();
    return code;
  }

  int MessageBox(ui::Dialog* owner, std::string_view text) override { return Box(owner, text, false); }
  int ErrorBox(ui::Dialog* owner, std::string_view text) override { return Box(owner, text, true); }

  static int Box(ui::Dialog* owner, std::string_view text, bool error) {
    if (gdk_display_get_default() == nullptr) {
      // The dialog texts are in CP949, so they are converted to UTF-8 for the terminal.
      std::fprintf(stderr, "%s: %s\n", res::kAppName, Cp949ToUtf8(text).c_str());
      return 1;
    }
    RunMessageBox(OwnerWindow(owner), text, error);
    return res::IDOK;
  }

  void Trace(std::string_view text) override {
    // Written by length, since a string_view need not end in a zero byte.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

ui::Backend& GtkBackend() {
  // Built at the first call and shared by all later ones.
  static Backend backend;
  return backend;
}

BaseUnits WindowBaseUnits(ui::Window& window) {
  GtkDialogWindow* w = AsGtk(window);
  // When AsGtk gives null, this returns default units and the widget hooks below return null, so
  // their callers have to test the result.
  return w != nullptr ? w->Units() : BaseUnits{};
}

void* ControlWidget(ui::Window& window, int controlId) {
  GtkDialogWindow* w = AsGtk(window);
  return w != nullptr ? w->Widget(controlId) : nullptr;
}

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

std::string ResolveFontFamily(const std::string& face) {
  // An installed face is kept as it is. Otherwise Consolas becomes Monospace, which keeps its text
  // at a fixed width, and any other name, the empty one included, becomes Sans.
  if (!face.empty() && FamilyExists(face)) return face;
  if (text::EqualsIgnoringCase(face, "Consolas")) return "Monospace";
  return "Sans";
}

}  // namespace kova::gtkui

namespace kova::ui {
Backend* PlatformBackend() { return &gtkui::GtkBackend(); }
}  // namespace kova::ui
