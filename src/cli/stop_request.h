// The process-wide stop request of kova: set by SIGINT/SIGTERM (Ctrl-C or
// Ctrl-Break and console close on Windows), read by every wait. Setting it
// also wakes the serial layer's ReadWait, so a blocked wait ends at once and
// the command finishes the record it is writing and closes its files.
#pragma once

namespace kova::cli {

// Installs the platform's handlers (stop_request_posix.cpp / _win32.cpp).
void InstallStopHandlers();
bool StopRequested();
// Async-signal-safe: sets the request and wakes the wait.
void RequestStop();
void ResetStopForTests();

}  // namespace kova::cli
