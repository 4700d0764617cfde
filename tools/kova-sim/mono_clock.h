// The simulator's one clock: CLOCK_MONOTONIC in microseconds. Every deadline
// of the run and every "t_us" of the log is read from it, so the log's times
// and the pacing of the line agree.
#pragma once

#include <time.h>

#include <cstdint>

namespace kova::sim {

inline std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace kova::sim
