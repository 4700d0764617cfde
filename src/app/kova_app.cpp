// Start-up and the configuration file: KOVAInterface.CFG holds exactly one
// byte, the port number, in the configuration directory. Reading takes its
// first byte (an empty file leaves the number as it was), creating writes 3
// into a new or emptied file, saving overwrites the first byte in place.
// Every open is exclusive; a read or write that fails after the open closes
// the file and gives 0, like a failed open.
#include "app/kova_app.h"

#include "app/app_state.h"
#include "app/main_dialog.h"
#include "app/shell_platform.h"
#include "ui/dialog.h"

namespace kova::app {
namespace {

constexpr char kCreationFail[] = "Configuration file creation fail.";
constexpr char kCreationFailedTrace1[] =
    "Warning: dialog creation failed, so application is terminating unexpectedly.\n";
constexpr char kCreationFailedTrace2[] =
    "Warning: if you are using MFC controls on the dialog, you cannot #define "
    "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n";
constexpr std::uint8_t kCreatedPort = 3;

}  // namespace

std::string CKOVAInterfaceApp::ConfigFilePath() { return App().exeDirectory + kConfigFileName; }

void CKOVAInterfaceApp::FindExeDirectory() {
  App().exeDirectory = CurrentShellPlatform().ExecutableDirectory();
}

std::uint8_t CKOVAInterfaceApp::LoadConfigFile() {
  std::unique_ptr<File> file = CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::Read);
  if (!file) return 0;
  std::uint8_t byte = 0;
  const long n = file->Read(&byte, 1);
  if (n < 0) return 0;  // closed by the destructor
  if (n == 1) App().portNumber = byte;
  return 1;
}

std::uint8_t CKOVAInterfaceApp::CreateConfigFile() {
  std::unique_ptr<File> file =
      CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::CreateTruncate);
  if (!file) return 0;
  const std::uint8_t byte = kCreatedPort;
  if (!file->Write(&byte, 1)) return 0;
  App().portNumber = byte;
  return 1;
}

std::uint8_t CKOVAInterfaceApp::SaveConfigFile() {
  std::unique_ptr<File> file =
      CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::WriteExisting);
  if (!file) return 0;
  const std::uint8_t byte = App().portNumber;
  return file->Write(&byte, 1) ? 1 : 0;
}

bool CKOVAInterfaceApp::InitInstance() {
  CurrentShellPlatform().PrepareFramework();
  FindExeDirectory();
  if (LoadConfigFile() == 0) {
    if (CreateConfigFile() == 1) {
      LoadConfigFile();
    } else {
      ui::AfxMessageBox(kCreationFail);
    }
  }
  {
    CKOVAInterfaceDlg dlg;
    if (dlg.DoModal() == -1) {
      ui::TraceOutput(kCreationFailedTrace1);
      ui::TraceOutput(kCreationFailedTrace2);
    }
  }
  return false;
}

int RunKovaInterface() {
  CKOVAInterfaceApp app;
  app.InitInstance();
  return 0;
}

}  // namespace kova::app
