// KOVA_Interface.exe: installs the Win32 backend of the dialog layer (with
// the configuration dialog's port descriptions) and runs the tool; the
// process ends when the main dialog closes.
#include <windows.h>

#include "app/kova_app.h"
#include "app/port_identity.h"
#include "port_combo.h"
#include "win32_backend.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kova::ui::win32::SetPortDescriber(&kova::app::ConfigPortLines);
  kova::ui::InstallBackend(&kova::ui::win32::Instance());
  return kova::app::RunKovaInterface();
}
