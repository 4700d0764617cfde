// Stop handlers on POSIX: SIGINT and SIGTERM request the stop. SA_RESTART is
// left out so that a poll() in progress returns at once as well.
#include <signal.h>

#include "cli/stop_request.h"

namespace kova::cli {
namespace {
extern "C" void OnStopSignal(int) { RequestStop(); }
}  // namespace

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace kova::cli
