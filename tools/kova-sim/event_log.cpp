// The simulator's event log: the JSON line and its one escaping rule.
#include "event_log.h"

namespace kova::sim {
namespace {

std::string JsonEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      o.push_back('\\');
      o.push_back(c);
    } else if (u < 0x20) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", static_cast<unsigned>(u));
      o += e;
    } else {
      o.push_back(c);
    }
  }
  return o;
}

}  // namespace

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
  std::fprintf(f_, "{\"t_us\":%lld,\"dir\":\"%s\",\"kind\":\"%s\",\"hex\":\"%s\",\"what\":\"%s\"}\n",
               static_cast<long long>(tUs), dir, kind, hex.c_str(), JsonEscape(what).c_str());
  std::fflush(f_);
}

}  // namespace kova::sim
