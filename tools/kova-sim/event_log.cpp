// The simulator's event log: one JSON line per event, flushed at once.
#include "event_log.h"

#include "text/json.h"

namespace kova::sim {

EventLog::~EventLog() {
  if (f_ != nullptr) std::fclose(f_);
}

bool EventLog::Open(const std::string& path) {
  f_ = std::fopen(path.c_str(), "w");
  return f_ != nullptr;
}

void EventLog::Line(std::int64_t tUs, const char* dir, const char* kind, const std::string& hex,
                    const std::string& what) {
  if (f_ == nullptr) return;
  const std::string line =
      text::JsonObject().Int("t_us", tUs).Text("dir", dir).Text("kind", kind).Text("hex", hex).Text("what", what).Line();
  std::fwrite(line.data(), 1, line.size(), f_);
  std::fflush(f_);
}

}  // namespace kova::sim
