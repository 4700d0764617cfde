// GTK backend, modeless windows: showing and retiring them, their place on
// the screen, controls that move and grow with a sizable window, check
// boxes, text colours and Ctrl+letter keys.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

#include "gtk_window.h"
#include "text_cp949.h"

namespace kova::gtkui {

void GtkDialogWindow::ShowModeless() {
  NoteComboRows();
  gtk_widget_show_all(window_);
  if (firstTabStop_ != nullptr) gtk_widget_grab_focus(firstTabStop_);
}

void GtkDialogWindow::Retire() {
  // From here on no event reaches the dialog; the widgets go with the object.
  retired_ = true;
  KillAllTimers();
  if (anchorSource_ != 0) {  // queued by an allocation not yet acted on
    g_source_remove(anchorSource_);
    anchorSource_ = 0;
  }
  gtk_widget_hide(window_);
}

ui::Rect GtkDialogWindow::GetWindowRect() {
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  return {x, y, x + w, y + h};
}

void GtkDialogWindow::MoveWindow(const ui::Rect& frame) {
  gtk_window_move(GTK_WINDOW(window_), frame.left, frame.top);
  gtk_window_resize(GTK_WINDOW(window_), std::max(frame.Width(), clientWidth_),
                    std::max(frame.Height(), clientHeight_));
}

void GtkDialogWindow::BringToFront() { gtk_window_present(GTK_WINDOW(window_)); }

bool GtkDialogWindow::AddSysCommandKey(char letter, unsigned command) {
  if (letter < 'A' || letter > 'Z') return false;
  keys_[letter] = command;
  return true;
}

Control* GtkDialogWindow::FindKind(int id, res::ControlKind kind) {
  Control* c = Find(id);
  return c != nullptr && c->spec->kind == kind ? c : nullptr;
}

void GtkDialogWindow::SetCheck(int id, bool checked) {
  Control* c = FindKind(id, res::ControlKind::CheckBox);
  if (c == nullptr) return;
  ++selectingByProgram_;  // set by the program: no command
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->inner), checked ? TRUE : FALSE);
  --selectingByProgram_;
}

bool GtkDialogWindow::GetCheck(int id) {
  Control* c = FindKind(id, res::ControlKind::CheckBox);
  return c != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->inner)) == TRUE;
}

ui::Rect GtkDialogWindow::GetControlRect(int id) {
  Control* c = Find(id);
  if (c == nullptr) return {};
  // The size it is placed at (the allocation may follow a moment later).
  const int dx = std::max(0, anchoredWidth_ - clientWidth_);
  const int dy = std::max(0, anchoredHeight_ - clientHeight_);
  const ui::Rect r = ui::AnchoredRect(c->layoutRect, c->spec->style, dx, dy);
  return {0, 0, r.Width(), r.Height()};
}

void GtkDialogWindow::SetTextColour(int id, ui::Rgb colour) {
  Control* c = Find(id);
  if (c == nullptr) return;
  if (c->colour == nullptr) {
    c->colour = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(c->inner),
                                   GTK_STYLE_PROVIDER(c->colour),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  char css[96];
  std::snprintf(css, sizeof css, "* { color: #%02x%02x%02x; }", colour.r, colour.g, colour.b);
  gtk_css_provider_load_from_data(c->colour, css, -1, nullptr);
}

void GtkDialogWindow::EnableControl(int id, bool enabled) {
  if (Control* c = Find(id)) gtk_widget_set_sensitive(c->outer, enabled ? TRUE : FALSE);
}

ui::TextSize GtkDialogWindow::MeasureText(int id, std::string_view text) {
  Control* c = Find(id);
  GtkWidget* widget = c != nullptr ? c->inner : window_;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, Cp949ToUtf8(text).c_str());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return {w, h};
}

std::vector<ui::Rect> GtkDialogWindow::WorkAreas() {
  std::vector<ui::Rect> areas;
  GdkDisplay* display = gtk_widget_get_display(window_);
  const int n = gdk_display_get_n_monitors(display);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle r{};
    gdk_monitor_get_workarea(monitor, &r);
    const ui::Rect area{r.x, r.y, r.x + r.width, r.y + r.height};
    if (monitor == primary) {
      areas.insert(areas.begin(), area);
    } else {
      areas.push_back(area);
    }
  }
  return areas;
}

void GtkDialogWindow::OnLayoutAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_ || !w->anchored_) return;
  if (allocation->width == w->anchoredWidth_ && allocation->height == w->anchoredHeight_) return;
  // Controls are moved after the allocation, not inside it.
  w->pendingWidth_ = allocation->width;
  w->pendingHeight_ = allocation->height;
  if (w->anchorSource_ == 0) w->anchorSource_ = g_idle_add(OnApplyAnchors, w);
}

gboolean GtkDialogWindow::OnApplyAnchors(gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->anchorSource_ = 0;
  if (w->retired_) return G_SOURCE_REMOVE;
  w->ApplyAnchors(w->pendingWidth_, w->pendingHeight_);
  return G_SOURCE_REMOVE;
}

void GtkDialogWindow::ApplyAnchors(int width, int height) {
  anchoredWidth_ = width;
  anchoredHeight_ = height;
  const int dx = std::max(0, width - clientWidth_);
  const int dy = std::max(0, height - clientHeight_);
  for (Control& c : controls_) {
    if ((c.spec->style & res::kAnchorStyles) == 0) continue;
    const ui::Rect r = ui::AnchoredRect(c.layoutRect, c.spec->style, dx, dy);
    gtk_layout_move(GTK_LAYOUT(layout_), c.outer, r.left, r.top);
    gtk_widget_set_size_request(c.outer, r.Width(), r.Height());
  }
  gtk_layout_set_size(GTK_LAYOUT(layout_), static_cast<guint>(std::max(width, clientWidth_)),
                      static_cast<guint>(std::max(height, clientHeight_)));
  dialog_.HandleSize();
}

}  // namespace kova::gtkui
