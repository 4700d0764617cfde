// KOVA_Interface.exe: installs the Win32 backend of the dialog layer (with
// the configuration dialog's port descriptions) and runs the tool; the
// process ends when the main dialog closes.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "app/kova_app.h"
#include "app/monitor_state.h"
#include "app/port_identity.h"
#include "port_combo.h"
#include "win32_backend.h"

namespace {

// `--open FILE` on the command line: the recording to open at start, in the
// narrow encoding the C runtime's fopen takes (the ANSI code page).
std::string OpenArgument() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string path;
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    if (std::wstring(argv[i]) != L"--open") continue;
    const int n = WideCharToMultiByte(CP_ACP, 0, argv[i + 1], -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      path.assign(static_cast<std::size_t>(n - 1), '\0');
      WideCharToMultiByte(CP_ACP, 0, argv[i + 1], -1, path.data(), n, nullptr, nullptr);
    }
  }
  if (argv != nullptr) LocalFree(argv);
  return path;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kova::app::Monitor().openAtStart = OpenArgument();
  kova::ui::win32::SetPortDescriber(&kova::app::ConfigPortLines);
  kova::ui::InstallBackend(&kova::ui::win32::Instance());
  return kova::app::RunKovaInterface();
}
