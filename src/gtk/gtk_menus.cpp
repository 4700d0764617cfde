// GTK backend, menus: the system menu's stand-in, a GtkMenu that pops up on a
// right click or a menu key, whose items post their system commands.
#include <gtk/gtk.h>

#include "gtk_window.h"
#include "text_cp949.h"

#include <string>

namespace kova::gtkui {

void GtkDialogWindow::MakeSystemMenu() {
  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  atk_object_set_name(gtk_widget_get_accessible(menu_), "System menu");
  AppendSystemMenuItem(ui::kScClose, "&Close");
}

namespace {

// An item's key after a tab ("Ctrl+M", "Alt+F4") as GTK's accelerator text.
std::string AcceleratorOf(std::string_view key) {
  std::string accel;
  for (;;) {
    const auto plus = key.find('+');
    if (plus == std::string_view::npos || plus + 1 >= key.size()) break;
    const std::string_view mod = key.substr(0, plus);
    if (mod == "Ctrl") accel += "<Control>";
    else if (mod == "Alt") accel += "<Alt>";
    else if (mod == "Shift") accel += "<Shift>";
    key.remove_prefix(plus + 1);
  }
  return accel + std::string(key);
}

}  // namespace

void GtkDialogWindow::AppendSystemMenuItem(unsigned command, std::string_view text) {
  if (menu_ == nullptr) return;
  if (command == 0) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), separator);
    gtk_widget_show(separator);
    return;
  }
  // "Text\tKey": the key is shown at the right of the item, as a menu shows
  // an accelerator.
  const auto tab = text.find('\t');
  const std::string utf8 = Cp949ToUtf8(text.substr(0, tab));
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicFromAmpersand(utf8).c_str());
  if (tab != std::string_view::npos) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(AcceleratorOf(text.substr(tab + 1)).c_str(), &key, &mods);
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    if (key != 0 && GTK_IS_ACCEL_LABEL(label)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  atk_object_set_name(gtk_widget_get_accessible(item), StripAmpersand(utf8).c_str());
  g_object_set_data(G_OBJECT(item), "kova-command", GUINT_TO_POINTER(command));
  g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  gtk_widget_show(item);
}

void GtkDialogWindow::PopupMenu(const GdkEvent* event, bool atPointer) {
  if (menu_ == nullptr) return;
  if (gtk_menu_get_attach_widget(GTK_MENU(menu_)) == nullptr) {
    gtk_menu_attach_to_widget(GTK_MENU(menu_), layout_, nullptr);
  }
  if (atPointer) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), event);
  } else {
    gtk_menu_popup_at_widget(GTK_MENU(menu_), layout_, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, event);
  }
}

struct PostedCommand {
  GtkDialogWindow* window;
  unsigned command;
  guint source;
};

void GtkDialogWindow::PostSysCommand(unsigned command) {
  // Delivered once the menu has closed, as a posted system command is.
  auto* posted = new PostedCommand{this, command, 0};
  posted->source = g_idle_add_full(G_PRIORITY_DEFAULT, OnPostedSysCommand, posted,
                                   [](gpointer p) { delete static_cast<PostedCommand*>(p); });
  posted_.insert(posted->source);
}

gboolean GtkDialogWindow::OnPostedSysCommand(gpointer data) {
  auto* posted = static_cast<PostedCommand*>(data);
  GtkDialogWindow* self = posted->window;
  self->posted_.erase(posted->source);
  if (!self->retired_) self->dialog_.HandleSysCommand(posted->command, 0);
  return G_SOURCE_REMOVE;
}

void GtkDialogWindow::OnMenuActivate(GtkMenuItem* item, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->PostSysCommand(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "kova-command")));
}

}  // namespace kova::gtkui
