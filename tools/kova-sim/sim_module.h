// The simulated module between the line and its model: its output mode and
// target setting, the data frame it sends when one is due (with the faults
// the options switch on: garbage, a corrupt check, bursts) and its reply to
// each request, each with the kind and text the event log gives it.
//
// Nothing here touches the line or the clock: the event loop says when, and
// decides what waits, goes or is dropped.
#pragma once

#include <cstdint>
#include <string>

#include "module_frames.h"
#include "module_model.h"
#include "sim_options.h"

namespace kova::sim {

// One frame to send, as the log names it: "kind" (data, garbage, corrupt,
// burst, reply) and "what" it means.
struct Outgoing {
  module::Frame bytes;
  const char* kind = "data";
  std::string what;
};

class SimModule {
 public:
  // The model's time starts at `startUs` (CLOCK_MONOTONIC microseconds).
  SimModule(const Options& options, std::int64_t startUs);

  int Mode() const { return mode_; }
  // The data frame sent at `nowUs`: the model advanced to then, in the
  // current mode, possibly replaced by garbage or corrupted (drawn from the
  // model's random source), repeated into a burst with --burst.
  Outgoing DataFrame(std::int64_t nowUs);
  // The reply to `q`. A mode change or a new target takes effect here, even
  // when the reply is never sent.
  Outgoing Answer(const module::Request& q);

 private:
  module::TextLayout Layout() const;

  Options o_;
  module::Model model_;
  module::TargetSetting target_;
  int mode_;
  std::int64_t lastModelUs_;
};

}  // namespace kova::sim
