// The application shell's process-wide state, in one place: the port number
// (the n of COMn, the whole content of KOVAInterface.CFG), the directory the
// configuration file lives in, and the activity indicator's phase. The
// main-dialog pointer the timer reads is protocol::Poller().mainDialog.
#pragma once

#include <cstdint>
#include <string>

namespace kova::app {

struct AppState {
  std::uint8_t portNumber = 0;
  // Ends with its separator ("D:\Tools\" on Windows, ".../kova-interface/"
  // on Linux); the file name is appended directly.
  std::string exeDirectory;
  std::uint8_t indicatorPhase = 0;  // 0..3
};

AppState& App();
// Also forgets the settings read (settings.h), which live in that directory.
void ResetAppStateForTests();

}  // namespace kova::app
