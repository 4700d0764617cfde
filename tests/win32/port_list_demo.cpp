// kova-port-list-demo.exe RECTFILE: the configuration dialog with the ports
// of a fixture list (wine has no USB devices), for the README's screenshot.
// The list is built from SetupAPI strings as Windows reports them for common
// converters, through the same parsing as the real enumeration; the dialog
// is the tool's own CConfig over the Win32 backend. Once the dialog shows,
// its port list is dropped down, showing every item as the common controls
// of Windows do (wine keeps the layout's short list), and the screen
// rectangles of the dialog and of the list are written to RECTFILE, one
// "WxH+X+Y" a line; the dialog then runs until it is closed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/config_dialog.h"
#include "support/fake_shell_platform.h"
#include "win32/res_tables.h"
#include "serial/port_info.h"
#include "win32/win32_backend.h"

namespace {

std::vector<kova::serial::PortInfo> FixturePorts() {
  using kova::serial::SetupApiDevice;
  const SetupApiDevice devices[] = {
      {"COM1", "Communications Port (COM1)", "Communications Port", "(Standard port types)", "ACPI\\PNP0501",
       "ACPI\\PNP0501\\1", ""},
      {"COM3", "Prolific USB-to-Serial Comm Port (COM3)", "", "Prolific", "USB\\VID_067B&PID_2303&REV_0300",
       "USB\\VID_067B&PID_2303\\6&1B2A3C4D&0&1", ""},
      {"COM4", "Silicon Labs CP210x USB to UART Bridge (COM4)", "", "Silicon Labs",
       "USB\\VID_10C4&PID_EA60&REV_0100", "USB\\VID_10C4&PID_EA60\\0001", ""},
      {"COM5", "USB Serial Port (COM5)", "", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
       "FTDIBUS\\VID_0403+PID_6001+A1B2C3A\\0000", "USB\\VID_0403&PID_6001\\A1B2C3"},
      {"COM7", "USB-SERIAL CH340 (COM7)", "", "wch.cn", "USB\\VID_1A86&PID_7523&REV_0264",
       "USB\\VID_1A86&PID_7523\\5&2E1A4C3&0&2", ""},
  };
  std::vector<kova::serial::PortInfo> ports;
  for (const SetupApiDevice& d : devices) ports.push_back(kova::serial::PortInfoFromSetupApi(d));
  // Held by another program, as an open would find it.
  ports[2].problem = {kova::serial::OpenProblemKind::kInUse, "access denied: another program holds it"};
  return ports;
}

std::string g_rectFile;

void CALLBACK DropTheList(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = FindWindowW(L"#32770", L"Configuration");
  if (dialog == nullptr || !IsWindowVisible(dialog)) return;
  // First near the screen's left edge (the widened list reaches far to the
  // right of the centred dialog, past the edge of the virtual screen); the
  // list drops down at a later tick, once the moved dialog has settled, or
  // the dialog may end up drawn over it.
  static int ticks = 0;
  if (ticks++ == 0) {
    SetWindowPos(dialog, nullptr, 16, 16, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (ticks < 5) return;
  KillTimer(nullptr, timer);
  HWND combo = GetDlgItem(dialog, kova::res::IDC_COMBO);
  RECT field{};
  GetWindowRect(combo, &field);
  const auto items = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  const auto itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  SetWindowPos(combo, nullptr, 0, 0, field.right - field.left,
               (field.bottom - field.top) + items * itemHeight + 4, SWP_NOMOVE | SWP_NOZORDER);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  RECT area{}, list{};
  GetWindowRect(dialog, &area);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(combo, &info)) GetWindowRect(info.hwndList, &list);
  if (FILE* f = std::fopen(g_rectFile.c_str(), "w")) {
    for (const RECT& r : {area, list}) {
      std::fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    }
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kova-port-list-demo RECTFILE\n");
    return 2;
  }
  g_rectFile = argv[1];
  const std::vector<kova::serial::PortInfo> ports = FixturePorts();
  kova::serial::SetPortListSourceForTests([&] { return ports; });
  kova::app::ScopedFakeShellPlatform platform;
  for (const auto& p : ports) platform->ports.insert(p.comName);

  kova::ui::InstallBackend(&kova::ui::win32::Instance());
  SetTimer(nullptr, 0, 100, DropTheList);
  kova::app::CConfig config;
  config.selectedPort = 5;
  config.DoModal();
  return 0;
}
