// GTK backend, windows: one GtkWindow per running dialog with its controls on
// a GtkLayout at the pixel positions the layout's dialog units give, a
// nested GMainLoop per modal run, icons and the window's keys (its timers
// are in gtk_timers.cpp).
#include "gtk_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "icon_image.h"
#include "text_cp949.h"

namespace kova::gtkui {

GtkDialogWindow::GtkDialogWindow(ui::Dialog& dialog, const res::DialogSpec& spec, GtkWindow* owner,
                                 bool modeless)
    : dialog_(dialog), spec_(spec), owner_(owner), modeless_(modeless) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  const std::string name = "kova-dialog-" + std::to_string(spec_.id);
  gtk_widget_set_name(window_, name.c_str());
  family_ = ResolveFontFamily(spec_.fontFace != nullptr ? spec_.fontFace : "");
  InstallStyle();
  MeasureFont();
  Build();
}

GtkDialogWindow::~GtkDialogWindow() {
  if (anchorSource_ != 0) g_source_remove(anchorSource_);
  for (Control& c : controls_) {
    if (c.rows != nullptr) g_object_unref(c.rows);
    if (c.colour != nullptr) g_object_unref(c.colour);
  }
  KillAllTimers();
  for (guint source : posted_) g_source_remove(source);
  posted_.clear();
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
  if (!installed.insert(spec_.id).second) return;
  const std::string w = "#kova-dialog-" + std::to_string(spec_.id);
  const int weight = spec_.fontWeight > 0 ? spec_.fontWeight : 400;
  char css[2048];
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
  g_object_unref(provider);
}

void GtkDialogWindow::MeasureFont() {
  PangoContext* context = gtk_widget_create_pango_context(window_);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family_.c_str());
  pango_font_description_set_size(font, spec_.fontPointSize * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(spec_.fontWeight > 0 ? spec_.fontWeight : 400));
  PangoLayout* text = pango_layout_new(context);
  pango_layout_set_font_description(text, font);
  pango_layout_set_text(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(text, &width, &height);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, font, nullptr);
  const int fontHeight =
      PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(text);
  pango_font_description_free(font);
  g_object_unref(context);
  units_.charWidth = std::max(1, AverageCharWidth(width));
  units_.charHeight = std::max(1, fontHeight > 0 ? fontHeight : height);
}

void GtkDialogWindow::Build() {
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, Cp949ToUtf8(spec_.caption).c_str());
  clientWidth_ = DluToPixelsX(spec_.cx, units_);
  clientHeight_ = DluToPixelsY(spec_.cy, units_);
  const bool sizable = (spec_.style & res::kThickFrame) != 0;
  gtk_window_set_resizable(win, sizable ? TRUE : FALSE);
  if (owner_ != nullptr) {
    gtk_window_set_transient_for(win, owner_);
    gtk_window_set_modal(win, modeless_ ? FALSE : TRUE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_skip_taskbar_hint(win, (spec_.style & res::kAppWindow) != 0 || owner_ == nullptr ? FALSE : TRUE);
  if ((spec_.style & (res::kMinimizeBox | res::kMaximizeBox)) == 0 && owner_ != nullptr) {
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  }

  layout_ = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(layout_), static_cast<guint>(clientWidth_), static_cast<guint>(clientHeight_));
  if (sizable && !modeless_) {
    // Controls keep their places whatever the size; the window may shrink
    // below the layout, which then clips, as a dialog's client area does.
    gtk_widget_set_size_request(layout_, 1, 1);
    gtk_window_set_default_size(win, clientWidth_, clientHeight_);
  } else {
    gtk_widget_set_size_request(layout_, clientWidth_, clientHeight_);
    if (sizable && spec_.defaultCx > spec_.cx && spec_.defaultCy > spec_.cy) {
      gtk_window_set_default_size(win, DluToPixelsX(spec_.defaultCx, units_), DluToPixelsY(spec_.defaultCy, units_));
    }
  }
  gtk_widget_add_events(layout_, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(window_), layout_);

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
    gtk_widget_set_size_request(w, std::max(1, r.width), std::max(1, r.height));
    gtk_layout_put(GTK_LAYOUT(layout_), w, r.x, r.y);
    c.layoutRect = ui::Rect{r.x, r.y, r.x + std::max(1, r.width), r.y + std::max(1, r.height)};
    if ((c.spec->style & res::kAnchorStyles) != 0) anchored_ = true;
    c.boxWidth = r.width;
    if (c.spec->kind == res::ControlKind::Label) FitLabel(c);
    if ((c.spec->style & res::kTabStop) != 0) {
      focusChain.push_back(w);
      if (firstTabStop_ == nullptr) firstTabStop_ = c.inner;
    }
  }
  // Tab order is the layout's order, not the geometric one GTK would guess.
  GList* chain = nullptr;
  for (auto it = focusChain.rbegin(); it != focusChain.rend(); ++it) chain = g_list_prepend(chain, *it);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(layout_), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
  if (defaultButton_ != nullptr) gtk_window_set_default(win, defaultButton_);
  NameAccessibles();

  if ((spec_.style & res::kSysMenu) != 0) MakeSystemMenu();

  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(layout_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect_after(layout_, "draw", G_CALLBACK(OnDraw), this);
  if (sizable) g_signal_connect(layout_, "size-allocate", G_CALLBACK(OnLayoutAllocate), this);
}

void GtkDialogWindow::Run() {
  NoteComboRows();
  gtk_widget_show_all(window_);
  if (firstTabStop_ != nullptr) gtk_widget_grab_focus(firstTabStop_);
  if (ended_) return;
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
}

void GtkDialogWindow::EndDialog(int code) {
  endCode_ = code;
  ended_ = true;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

void GtkDialogWindow::SetIcon(int iconId) {
  GdkPixbuf* pixbuf = NewIconPixbuf(iconId);
  if (pixbuf == nullptr) return;
  if (bigIcon_ != nullptr) g_object_unref(bigIcon_);
  if (smallIcon_ != nullptr) g_object_unref(smallIcon_);
  bigIcon_ = pixbuf;
  smallIcon_ = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
  GList* list = nullptr;
  if (smallIcon_ != nullptr) list = g_list_append(list, smallIcon_);
  if (bigIcon_ != nullptr) list = g_list_append(list, bigIcon_);
  gtk_window_set_icon_list(GTK_WINDOW(window_), list);
  g_list_free(list);
}

ui::Rect GtkDialogWindow::GetClientRect() {
  if (gtk_widget_get_realized(layout_)) {
    return {0, 0, gtk_widget_get_allocated_width(layout_), gtk_widget_get_allocated_height(layout_)};
  }
  return {0, 0, clientWidth_, clientHeight_};
}

void GtkDialogWindow::DefaultSysCommand(unsigned command, std::intptr_t) {
  switch (command & 0xFFF0) {
    case ui::kScClose:
      dialog_.HandleCommand(res::IDCANCEL);  // a dialog treats Close as Cancel
      break;
    case kScMinimize:
      gtk_window_iconify(GTK_WINDOW(window_));
      break;
    case kScMaximize:
      if ((spec_.style & res::kThickFrame) != 0) gtk_window_maximize(GTK_WINDOW(window_));
      break;
    case kScRestore:
      gtk_window_deiconify(GTK_WINDOW(window_));
      gtk_window_unmaximize(GTK_WINDOW(window_));
      break;
    default:
      break;
  }
}

gboolean GtkDialogWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_) return TRUE;
  w->dialog_.HandleSysCommand(ui::kScClose, 0);
  return TRUE;  // the modal run decides when the window goes
}

gboolean GtkDialogWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_) return TRUE;
  const auto mods = static_cast<guint>(event->state) &
                     static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  constexpr auto kShift = static_cast<guint>(GDK_SHIFT_MASK);
  constexpr auto kAlt = static_cast<guint>(GDK_MOD1_MASK);
  constexpr auto kCtrl = static_cast<guint>(GDK_CONTROL_MASK);
  if (mods == kCtrl) {
    const guint upper = gdk_keyval_to_upper(event->keyval);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) {
      auto it = w->keys_.find(static_cast<char>('A' + (upper - GDK_KEY_A)));
      if (it != w->keys_.end()) {
        w->dialog_.HandleSysCommand(it->second, 0);
        return TRUE;
      }
    }
  }
  if (event->keyval == GDK_KEY_Escape && mods == 0) {
    w->dialog_.HandleCommand(res::IDCANCEL);
    return TRUE;
  }
  const bool menuKey = (event->keyval == GDK_KEY_F10 && (mods == 0 || mods == kShift)) ||
                       (event->keyval == GDK_KEY_space && mods == kAlt) ||
                       event->keyval == GDK_KEY_Menu;
  if (menuKey && w->menu_ != nullptr) {
    w->PopupMenu(reinterpret_cast<GdkEvent*>(event), false);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkDialogWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY && w->menu_ != nullptr) {
    w->PopupMenu(reinterpret_cast<GdkEvent*>(event), true);
    return TRUE;
  }
  return FALSE;
}

gboolean GtkDialogWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->iconic_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

GtkWindow* OwnerWindow(ui::Dialog* owner) {
  if (owner == nullptr || owner->GetWindow() == nullptr) return nullptr;
  return GTK_WINDOW(owner->GetWindow()->Native());
}

GtkDialogWindow* AsGtk(ui::Window& window) { return dynamic_cast<GtkDialogWindow*>(&window); }

}  // namespace kova::gtkui
