// GTK backend, lists: a tree view of text rows in a scrolled window, one
// string column per list column, rows appended at the bottom.
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "gtk_window.h"
#include "layout_units.h"
#include "text_cp949.h"

namespace kova::gtkui {

// Builds the list control and keeps its rows in a GtkListStore that the tree view shows. MakeList
// hands back the scrolled window but records the view as the inner widget, which the other methods
// reach through FindKind. ListSetColumns must come before ListAppend, since it creates the store;
// until then appending, deleting and scrolling do nothing. Titles and cells arrive in code page
// 949 and are converted to UTF-8 for GTK.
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

namespace kova::gtkui {

// Replaces the whole list: the old columns are removed and a new, empty store takes over, so
// existing rows are lost. An empty span changes nothing.
void GtkDialogWindow::ListSetColumns(int id, std::span<const ui::ListColumn> columns) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr || columns.empty()) return;
  GtkTreeView* view = GTK_TREE_VIEW(c->inner);
  while (GtkTreeViewColumn* old = gtk_tree_view_get_column(view, 0)) gtk_tree_view_remove_column(view, old);
  std::vector<GType> types(columns.size(), G_TYPE_STRING);
  // This drops only the control's own reference; the view holds another on its model until the new
  // store is set below.
  if (c->rows != nullptr) g_object_unref(c->rows);
  c->rows = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
  c->columnCount = static_cast<int>(columns.size());
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(c->rows));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
        Cp949ToUtf8(columns[i].title).c_str(), cell, "text", static_cast<gint>(i), nullptr);
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    // A width that converts to less than 8 pixels is raised to 8, so the column stays visible.
    gtk_tree_view_column_set_fixed_width(col, std::max(8, DluToPixelsX(columns[i].width, units_)));
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_append_column(view, col);
  }
  // Fixed row heights: appending a row measures nothing.
  gtk_tree_view_set_fixed_height_mode(view, TRUE);
}

// Cells beyond the column count are ignored, and columns without a cell stay unset in the new row.
void GtkDialogWindow::ListAppend(int id, std::span<const std::string> cells) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr || c->rows == nullptr) return;
  GtkTreeIter iter;
  gtk_list_store_append(c->rows, &iter);
  for (int i = 0; i < c->columnCount && static_cast<std::size_t>(i) < cells.size(); ++i) {
    gtk_list_store_set(c->rows, &iter, i, Cp949ToUtf8(cells[static_cast<std::size_t>(i)]).c_str(), -1);
  }
}

void GtkDialogWindow::ListDeleteFront(int id, int count) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr || c->rows == nullptr) return;
  GtkTreeIter iter;
  // The first row is looked up afresh each time, so a count larger than the list simply empties
  // it.
  for (int i = 0; i < count && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(c->rows), &iter); ++i) {
    gtk_list_store_remove(c->rows, &iter);
  }
}

// Gives -1 when there is no such list, and 0 for a list whose columns are not set yet.
int GtkDialogWindow::ListCount(int id) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr) return -1;
  return c->rows == nullptr ? 0 : gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->rows), nullptr);
}

// With an upper bound of 500 and a page of 200, a scroll value of 276 or more counts as the end.
bool GtkDialogWindow::ListAtEnd(int id) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr) return false;
  GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(c->inner));
  if (adj == nullptr) return true;
  // Within a row of the bottom counts as at the end.
  return gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj) >=
         gtk_adjustment_get_upper(adj) - 24;
}

void GtkDialogWindow::ListScrollToEnd(int id) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr || c->rows == nullptr) return;
  const int n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->rows), nullptr);
  if (n == 0) return;
  GtkTreePath* path = gtk_tree_path_new_from_indices(n - 1, -1);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->inner), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

}  // namespace kova::gtkui
