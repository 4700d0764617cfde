// The stop request itself (portable); the handlers that set it live in the
// platform files.
#include "cli/stop_request.h"

#include <atomic>

#include "serial/port.h"

namespace kova::cli {
namespace {
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

bool StopRequested() { return g_stop.load(); }

void RequestStop() {
  g_stop.store(true);
  serial::CurrentPorts().WakeWaits();
}

void ResetStopForTests() { g_stop.store(false); }

}  // namespace kova::cli
