// GTK backend, the file dialog: a GtkFileChooserDialog run modally (a
// nested main loop, so timers keep ticking), asking before it overwrites;
// or, for opening, choosing a file that exists.
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "gtk_window.h"
#include "icon_image.h"
#include "text_cp949.h"

namespace kova::gtkui {

std::optional<std::string> RunSaveFileDialog(GtkWindow* owner, const ui::SaveFileRequest& request) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      Cp949ToUtf8(request.title).c_str(), owner,
      request.forOpening ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
      GTK_RESPONSE_CANCEL, request.forOpening ? "_Open" : "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (!request.forOpening) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, Cp949ToUtf8(request.suggestedName).c_str());
  }
  if (!request.filterPattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, Cp949ToUtf8(request.filterName).c_str());
    // "*.csv;*.jsonl": one pattern each.
    std::string patterns = request.filterPattern;
    for (std::size_t from = 0; from <= patterns.size();) {
      const std::size_t end = std::min(patterns.find(';', from), patterns.size());
      if (end > from) gtk_file_filter_add_pattern(filter, patterns.substr(from, end - from).c_str());
      from = end + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  if (GdkPixbuf* icon = NewIconPixbuf(res::IDR_MAINFRAME)) {
    gtk_window_set_icon(GTK_WINDOW(dialog), icon);
    g_object_unref(icon);
  }
  std::optional<std::string> path;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The file system's own bytes, as fopen takes them.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      path = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  return path;
}

}  // namespace kova::gtkui
