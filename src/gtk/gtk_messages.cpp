// GTK backend, message boxes: a modal GtkMessageDialog with the program's
// title and icon and one OK button; an error box shows the error icon.
#include <gtk/gtk.h>

#include "gtk_window.h"
#include "icon_image.h"
#include "text_cp949.h"

namespace kova::gtkui {

void RunMessageBox(GtkWindow* owner, std::string_view text, bool error) {
  GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_NONE, "%s", Cp949ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), res::kAppName);
  gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (GdkPixbuf* icon = NewIconPixbuf(res::IDR_MAINFRAME)) {
    gtk_window_set_icon(GTK_WINDOW(box), icon);
    g_object_unref(icon);
  }
  atk_object_set_name(gtk_widget_get_accessible(box), res::kAppName);
  gtk_dialog_run(GTK_DIALOG(box));  // a nested main loop: timers keep ticking
  gtk_widget_destroy(box);
}

}  // namespace kova::gtkui
