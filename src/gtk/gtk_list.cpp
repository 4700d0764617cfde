// GTK backend, lists: a tree view of text rows in a scrolled window, one
// string column per list column, rows appended at the bottom.
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "gtk_window.h"
#include "layout_units.h"
#include "text_cp949.h"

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
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  g_object_set_data(G_OBJECT(selection), "kova-id", GINT_TO_POINTER(c.spec->id));
  g_signal_connect(selection, "changed", G_CALLBACK(OnRowSelected), this);
  return scrolled;
}

void GtkDialogWindow::OnRowSelected(GtkTreeSelection* selection, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->selectingByProgram_ > 0 || w->retired_) return;
  w->dialog_.HandleSelChange(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(selection), "kova-id")));
}

}  // namespace kova::gtkui

namespace kova::gtkui {

void GtkDialogWindow::ListSetColumns(int id, std::span<const ui::ListColumn> columns) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr || columns.empty()) return;
  GtkTreeView* view = GTK_TREE_VIEW(c->inner);
  while (GtkTreeViewColumn* old = gtk_tree_view_get_column(view, 0)) gtk_tree_view_remove_column(view, old);
  std::vector<GType> types(columns.size(), G_TYPE_STRING);
  if (c->rows != nullptr) g_object_unref(c->rows);
  c->rows = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());
  c->columnCount = static_cast<int>(columns.size());
  gtk_tree_view_set_model(view, GTK_TREE_MODEL(c->rows));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(
        Cp949ToUtf8(columns[i].title).c_str(), cell, "text", static_cast<gint>(i), nullptr);
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, std::max(8, DluToPixelsX(columns[i].width, units_)));
    gtk_tree_view_column_set_resizable(col, TRUE);
    gtk_tree_view_append_column(view, col);
  }
  // The last column (the raw bytes) takes what is left of the width.
  if (GtkTreeViewColumn* last = gtk_tree_view_get_column(view, static_cast<gint>(columns.size()) - 1)) {
    gtk_tree_view_column_set_expand(last, TRUE);
  }
  // Fixed row heights: appending a row measures nothing.
  gtk_tree_view_set_fixed_height_mode(view, TRUE);
}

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
  for (int i = 0; i < count && gtk_tree_model_get_iter_first(GTK_TREE_MODEL(c->rows), &iter); ++i) {
    gtk_list_store_remove(c->rows, &iter);
  }
}

void GtkDialogWindow::ListSetColumnWidth(int id, int column, int textWidth) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr) return;
  GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(c->inner), column);
  if (col == nullptr) return;
  // The cell's own padding on both sides and a little air before the next
  // column's text.
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(col));
  int xpad = 0;
  if (cells != nullptr) gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(cells->data), &xpad, nullptr);
  g_list_free(cells);
  const int width = textWidth + 2 * xpad + units_.charWidth;
  if (gtk_tree_view_column_get_fixed_width(col) != width) gtk_tree_view_column_set_fixed_width(col, width);
}

int GtkDialogWindow::ListGetCurSel(Control& c) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(c.inner)), &model, &iter)) {
    return -1;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return index;
}

int GtkDialogWindow::ListCount(int id) {
  Control* c = FindKind(id, res::ControlKind::List);
  if (c == nullptr) return -1;
  return c->rows == nullptr ? 0 : gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c->rows), nullptr);
}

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
