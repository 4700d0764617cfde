// Start-up: the configuration file read (or created), then the main dialog's
// modal run, which is the program's whole life.
#include "app/kova_app.h"

#include "app/main_dialog.h"
#include "app/program.h"
#include "app/shell_platform.h"
#include "ui/dialog.h"

namespace kova::app {
namespace {

// Runs the program from start to finish on the caller's Program: the configuration is loaded
// first, then InitInstance blocks in the main dialog until it closes.
constexpr char kCreationFail[] = "Configuration file creation fail.";
constexpr char kCreationFailedTrace1[] =
    "Warning: dialog creation failed, so application is terminating unexpectedly.\n";
constexpr char kCreationFailedTrace2[] =
    "Warning: if you are using MFC controls on the dialog, you cannot #define "
    "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n";

}  // namespace

bool CKOVAInterfaceApp::InitInstance() {
  CurrentShellPlatform().PrepareFramework();
  ConfigFile& config = program_.config;
  config.FindExeDirectory();
  // A result of 0 is taken as a failed load, and a newly created file is then read back. If
  // creation fails, the user is told and the dialog still opens.
  if (config.LoadConfigFile() == 0) {
    if (config.CreateConfigFile() == 1) {
      config.LoadConfigFile();
    } else {
      ui::AfxMessageBox(kCreationFail);
    }
  }
  {
    // The enclosing block destroys the dialog before InitInstance returns.
    CKOVAInterfaceDlg dlg(program_);
    if (dlg.DoModal() == -1) {
      ui::TraceOutput(kCreationFailedTrace1);
      ui::TraceOutput(kCreationFailedTrace2);
    }
  }
  return false;
}

// The result is 0 even when the dialog could not be created.
int RunKovaInterface(Program& program) {
  CKOVAInterfaceApp app(program);
  app.InitInstance();
  return 0;
}

}  // namespace kova::app
