// Link statistics and the observers of a frame stream: every record, and
// every change of the port's state (opened, lost, back), goes to each
// observer in the order it happened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stream/frame_record.h"

namespace kova::stream {

// Open: the port opened; Lost: it went away; Back: it opened again after a
// loss; Refused: a reconnect found another converter on the port's name and
// left it alone (the port is still away).
struct PortEvent {
  enum class Type { Open, Lost, Back, Refused };
  Type type = Type::Open;
  MonoTime mono{};
  WallTime wall{};
  std::string port;    // as the person named it: "COM3", "/dev/ttyUSB0"
  std::string reason;  // lost: why; refused: what was found instead; else empty
  // The device the event is about, when known: the one opened (open, back),
  // the one that went (lost), the other converter's (refused).
  std::string device{};  // "{}": an initialiser list may end before it
};
// "port-open", "port-lost", "port-back", "port-refused"
const char* Name(PortEvent::Type type);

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

// Splitter, records and hub together: the one receive path of an open port
// (its ingress). Bytes and times in, records and port events out to the hub.
// It is read in one of two ways:
// - event-driven (kova): Feed with the bytes as they came and the time they
//   came, Poll when Deadline passes, Flush at the end;
// - settled (the program's receive poll): Counted with the queue count of
//   every tick, which tells when bytes arrived, and Settled with each read.
//   A read that checks as one whole frame, with nothing held before it, is
//   that frame (a reply that is one frame to the parsers stays one); any
//   other read goes to the splitter like the event-driven bytes, so a frame
//   cut by a read is joined with its tail when that comes within the silence,
//   and frames, damaged frames and unreadable runs that share a read come out
//   one by one.
class FrameStream {
 public:
  explicit FrameStream(std::chrono::nanoseconds silence = kDefaultSilence);
  // Publishes to `hub` in place of a hub of its own.
  FrameStream(RecordHub& hub, std::chrono::nanoseconds silence);
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  void Feed(const std::uint8_t* data, std::size_t count, MonoTime now);
  void Poll(MonoTime now);
  void Flush(MonoTime now);
  std::optional<MonoTime> Deadline() const { return splitter_.Deadline(); }

  void Counted(std::uint32_t count, MonoTime now);
  // The block's bytes are taken before any record goes out, so observers may
  // use the buffer it lies in.
  void Settled(const std::uint8_t* block, std::size_t count, MonoTime now);

  void Event(PortEvent::Type type, const std::string& port, const std::string& reason, MonoTime now);
  void Event(PortEvent::Type type, const std::string& port, const std::string& device,
             const std::string& reason, MonoTime now);
  RecordHub& Hub() { return *hub_; }

 private:
  // The queue count first seen at a tick, and that tick's time: the bytes up
  // to `count` had arrived by `time`.
  struct Arrival {
    std::size_t count;
    MonoTime time;
  };
  MonoTime ArrivalOf(std::size_t count, MonoTime now) const;
  void TakeRead(std::size_t count);
  void PublishPieces(MonoTime now);

  FrameSplitter splitter_;
  RecordHub ownHub_;
  RecordHub* hub_;
  std::vector<Piece> pieces_;
  std::vector<Arrival> arrivals_;  // settled reading: what waits unread, by arrival
};

// A settled read comes 20 to 30 ms after its last byte: the program's stream
// waits that much longer than kova's for a frame's tail, so a tail that
// arrives just after the read is still joined.
inline constexpr std::chrono::milliseconds kSettledSilence{50};

}  // namespace kova::stream
