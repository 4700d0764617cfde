// The simulator's event log (--log FILE): one JSON object per line,
//
//   {"t_us":T,"dir":"D","kind":"K","hex":"H","what":"W"}
//
// written and flushed at once, so that a reader following the file sees each
// event as it happens. Line() is the log's one writer of these lines, and
// builds each with the program's JSON writer (text/json.h): its keys in this
// order, every string escaped by the writer's rules. The simulator's own
// words, lowercase hex digits and ASCII texts need no escaping, so they
// appear as they are. Before Open() succeeds every Line() does nothing, so the
// rest of the simulator logs whether or not --log was given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kova::sim {

class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();

  // Creates or truncates `path`; false (errno set) when it cannot be written.
  bool Open(const std::string& path);
  void Line(std::int64_t tUs, const char* dir, const char* kind, const std::string& hex,
            const std::string& what);

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace kova::sim
