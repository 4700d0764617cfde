// Stop handlers on Windows: the console's Ctrl-C, Ctrl-Break and close events
// request the stop (the handler runs on a thread of its own), and so do the
// C runtime's SIGINT and SIGTERM.
#include <windows.h>

#include <csignal>

#include "cli/stop_request.h"

namespace kova::cli {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD) {
  RequestStop();
  return TRUE;
}

extern "C" void OnStopSignal(int) { RequestStop(); }

}  // namespace

void InstallStopHandlers() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::signal(SIGTERM, OnStopSignal);
}

}  // namespace kova::cli
