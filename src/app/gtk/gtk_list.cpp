// GTK backend, lists: a tree view of text rows in a scrolled window, one
// string column per list column, rows appended at the bottom.
#include <gtk/gtk.h>

#include "gtk_window.h"

namespace kova::gtkui {

GtkWidget* GtkDialogWindow::MakeList(Control& c) {
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled),
                                      (c.spec->style & res::kBorder) != 0 ? GTK_SHADOW_IN
                                                                         : GTK_SHADOW_NONE);
  GtkWidget* view = gtk_tree_view_new();
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  c.inner = view;
  return scrolled;
}

}  // namespace kova::gtkui
