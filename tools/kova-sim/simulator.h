// The simulator's run: a pseudo-terminal whose master it keeps, published as
// a COM port, served single-threaded around poll() with monotonic timers.
#pragma once

#include "sim_options.h"

namespace kova::sim {

// Runs until SIGTERM, SIGINT or SIGHUP, or the hang-up of --hangup-after.
// Returns the process exit code (0 after a clean end).
int RunSimulator(const Options& options);

}  // namespace kova::sim
