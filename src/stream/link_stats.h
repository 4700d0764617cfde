// Link statistics and the observers of a frame stream: every record, and
// every change of the port's state (opened, lost, back), goes to each
// observer in the order it happened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stream/frame_record.h"

namespace kova::stream {

struct PortEvent {
  enum class Type { Open, Lost, Back };
  Type type = Type::Open;
  MonoTime mono{};
  WallTime wall{};
  std::string port;    // as the person named it: "COM3", "/dev/ttyUSB0"
  std::string reason;  // why it was lost (empty for open and back)
};
const char* Name(PortEvent::Type type);  // "port-open", "port-lost", "port-back"

class RecordObserver {
 public:
  virtual ~RecordObserver() = default;
  virtual void OnRecord(const FrameRecord& record) = 0;
  virtual void OnPortEvent(const PortEvent&) {}
};

// Counts over the records seen.
class LinkStats : public RecordObserver {
 public:
  void OnRecord(const FrameRecord& record) override;
  void OnPortEvent(const PortEvent& event) override;

  unsigned long long framesOk = 0;
  unsigned long long framesBad = 0;
  unsigned long long unreadableBytes = 0;
  std::optional<MonoTime> lastGoodMono;
  std::optional<WallTime> lastGoodWall;
  std::optional<FrameRecord> lastFailure;  // the last frame that failed its check
  std::optional<PortEvent> lastPortEvent;
};

// A list of observers. Observers added or removed while a record is being
// delivered take effect from the next one.
class RecordHub {
 public:
  void Add(RecordObserver* observer);
  void Remove(RecordObserver* observer);
  void Publish(const FrameRecord& record);
  void Publish(const PortEvent& event);
  // Statistics since the hub started (or was reset), whoever observes.
  const LinkStats& Stats() const { return stats_; }

 private:
  std::vector<RecordObserver*> observers_;
  LinkStats stats_;
};

// The program's hub: the main dialog publishes the records of the frames it
// parses here, and the monitor window observes it. Resettable by tests.
RecordHub& ProgramRecords();
void ResetProgramRecordsForTests();

// Splitter, records and hub together, for the front ends that read a port
// themselves (kova): bytes and times in, records and events out to the hub.
class FrameStream {
 public:
  explicit FrameStream(std::chrono::nanoseconds silence = kDefaultSilence);
  void Feed(const std::uint8_t* data, std::size_t count, MonoTime now);
  void Poll(MonoTime now);
  void Flush(MonoTime now);
  std::optional<MonoTime> Deadline() const { return splitter_.Deadline(); }
  void Event(PortEvent::Type type, const std::string& port, const std::string& reason, MonoTime now);
  RecordHub& Hub() { return hub_; }

 private:
  void PublishPieces(MonoTime now);
  FrameSplitter splitter_;
  RecordHub hub_;
  std::vector<Piece> pieces_;
};

}  // namespace kova::stream
