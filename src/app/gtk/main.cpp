// kova-interface: the Linux program. GTK is initialised (which also sets the
// locale from the environment; every number the tool reads or writes is
// locale-independent), the GTK backend of the dialog layer is installed, and
// the application runs until its main dialog closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "backend.h"
#include "gtk_backend.h"
#include "app/kova_app.h"
#include "app/port_identity.h"

int main(int argc, char** argv) {
  g_set_prgname("kova-interface");  // the window class, whatever the path it was started by
  g_set_application_name("KOVA_Interface");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "kova-interface: cannot open the display (is DISPLAY set?)\n");
    return 1;
  }
  kova::gtkui::SetPortDescriber(&kova::app::ConfigPortLines);
  kova::ui::InstallBackend(&kova::gtkui::GtkBackend());
  return kova::app::RunKovaInterface();
}
