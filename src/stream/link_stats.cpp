// Link statistics and the record hub. The hub delivers to a copy of its
// observer list, so an observer that adds or removes observers (itself
// included) while a record is delivered changes the list for the next one.
#include "stream/link_stats.h"

#include <algorithm>

namespace kova::stream {

const char* Name(PortEvent::Type type) {
  switch (type) {
    case PortEvent::Type::Open:
      return "port-open";
    case PortEvent::Type::Lost:
      return "port-lost";
    case PortEvent::Type::Refused:
      return "port-refused";
    case PortEvent::Type::Back:
      break;
  }
  return "port-back";
}

void LinkStats::OnRecord(const FrameRecord& record) {
  if (!record.IsFrame()) {
    unreadableBytes += record.raw.size();
    return;
  }
  if (record.Passed()) {
    ++framesOk;
    lastGoodMono = record.mono;
    lastGoodWall = record.wall;
    return;
  }
  ++framesBad;
  lastFailure = record;
}

void LinkStats::OnPortEvent(const PortEvent& event) { lastPortEvent = event; }

void RecordHub::Add(RecordObserver* observer) {
  if (observer == nullptr) return;
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void RecordHub::Remove(RecordObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void RecordHub::Publish(const FrameRecord& record) {
  stats_.OnRecord(record);
  const std::vector<RecordObserver*> now = observers_;
  for (RecordObserver* o : now) o->OnRecord(record);
}

void RecordHub::Publish(const PortEvent& event) {
  stats_.OnPortEvent(event);
  const std::vector<RecordObserver*> now = observers_;
  for (RecordObserver* o : now) o->OnPortEvent(event);
}

}  // namespace kova::stream
