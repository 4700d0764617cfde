// kova-interface: the Linux program. GTK is initialised (which also sets the
// locale from the environment; every number the tool reads or writes is
// locale-independent), the GTK backend of the dialog layer is installed, and
// the application runs on the program built here until its main dialog
// closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ui/backend.h"
#include "gtk_backend.h"
#include "app/kova_app.h"
#include "app/program.h"

namespace {
constexpr const char* kHelp =
    "Usage: kova-interface [--help] [--version] [--open FILE] [GTK options]\n"
    "\n"
    "KOVA_Interface shows every frame a KOVA temperature and humidity module\n"
    "sends over a serial port, the values it carries, and sends the module's\n"
    "three requests: change the output mode, read and write the target setting.\n"
    "\n"
    "The port is chosen in the Configuration dialog and kept as its number in\n"
    "KOVAInterface.CFG in $XDG_CONFIG_HOME/kova-interface (~/.config/kova-interface);\n"
    "COMn is the link COMn in $KOVA_PORTS_DIR (default the ports folder there),\n"
    "else COM1-32 are /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31 and COM65-96\n"
    "/dev/ttyACM0-31. The monitor window (Ctrl+M) plots the readings, counts good\n"
    "and failed frames and records them as CSV.\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n"
    "  --open FILE                 Open a recording (CSV or JSON lines) beside the main dialog\n"
    "\n"
    "Environment:\n"
    "  XDG_CONFIG_HOME             the folder of kova-interface's settings\n"
    "  KOVA_PORTS_DIR              the folder of COMn links\n"
    "  DISPLAY                     the X display (or WAYLAND_DISPLAY)\n";

// --help and --version are answered before GTK starts, so they need no display
// and leave no settings behind.
bool AnswersAFlag(int argc, char** argv, int* exitCode) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      *exitCode = 0;
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kova-interface %s\n", KOVA_VERSION);
      *exitCode = 0;
      return true;
    }
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  if (AnswersAFlag(argc, argv, &exitCode)) return exitCode;
  g_set_prgname("kova-interface");  // the window class, whatever the path it was started by
  g_set_application_name("KOVA_Interface");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "kova-interface: cannot open the display (is DISPLAY set?)\n");
    return 1;
  }
  kova::app::Program program;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--open") == 0) program.openAtStart = argv[i + 1];
  }
  kova::ui::InstallBackend(&kova::gtkui::GtkBackend());
  return kova::app::RunKovaInterface(program);
}
