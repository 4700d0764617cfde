// Frame stream: the splitter's pieces become records on the hub, each with
// the wall-clock time of its last byte; in settled reading, with the time
// the tick that first counted its last byte ran.
#include <algorithm>

#include "protocol/frame_grammar.h"
#include "stream/link_stats.h"

namespace kova::stream {

FrameStream::FrameStream(std::chrono::nanoseconds silence) : splitter_(silence), hub_(&ownHub_) {}

FrameStream::FrameStream(RecordHub& hub, std::chrono::nanoseconds silence)
    : splitter_(silence), hub_(&hub) {}

void FrameStream::Feed(const std::uint8_t* data, std::size_t count, MonoTime now) {
  splitter_.Feed(data, count, now, pieces_);
  PublishPieces(now);
}

void FrameStream::Poll(MonoTime now) {
  splitter_.Poll(now, pieces_);
  PublishPieces(now);
}

void FrameStream::Flush(MonoTime now) {
  arrivals_.clear();
  splitter_.Flush(pieces_);
  PublishPieces(now);
}

void FrameStream::Counted(std::uint32_t count, MonoTime now) {
  if (count == 0) {
    // Nothing waits: a frame held since before the silence ends as it stands.
    arrivals_.clear();
    Poll(now);
    return;
  }
  // A count below the last one: bytes went without a read of ours (a purge);
  // what waits now came by now at the latest.
  if (!arrivals_.empty() && count < arrivals_.back().count) arrivals_.clear();
  if (arrivals_.empty() || count > arrivals_.back().count) arrivals_.push_back({count, now});
}

MonoTime FrameStream::ArrivalOf(std::size_t count, MonoTime now) const {
  for (const Arrival& a : arrivals_) {
    if (a.count >= count) return a.time;
  }
  return now;
}

// The bytes up to `count` have been read: the arrivals of what still waits
// count from the new start of the queue.
void FrameStream::TakeRead(std::size_t count) {
  std::size_t kept = 0;
  for (const Arrival& a : arrivals_) {
    if (a.count > count) arrivals_[kept++] = {a.count - count, a.time};
  }
  arrivals_.resize(kept);
}

void FrameStream::Settled(const std::uint8_t* block, std::size_t count, MonoTime now) {
  if (count == 0) return;
  // Nothing is published until the block's bytes are taken: an observer may
  // show a frame from the buffer the block lies in.
  // A silence before the read's first byte came ends what was held first.
  splitter_.Poll(ArrivalOf(1, now), pieces_);
  if (!splitter_.HasPartial() && protocol::IsFrameStart(block[0])) {
    const protocol::FrameCheck check = block[0] == protocol::kTextStart
                                           ? protocol::CheckTextFrame(block, count)
                                           : protocol::CheckBinaryFrame(block, count);
    if (check.passed) {
      const MonoTime last = ArrivalOf(count, now);
      TakeRead(count);
      const FrameRecord whole = MakeFrameRecord(block, count, check, last, WallTimeOf(last));
      PublishPieces(now);
      hub_->Publish(whole);
      return;
    }
  }
  // Each stretch with the time it arrived by, so that a silence between the
  // reads ends what is held just as it would between event-driven reads.
  std::size_t from = 0;
  for (const Arrival& a : arrivals_) {
    const std::size_t to = std::min(a.count, count);
    if (to > from) {
      splitter_.Feed(block + from, to - from, a.time, pieces_);
      from = to;
    }
  }
  if (from < count) splitter_.Feed(block + from, count - from, now, pieces_);
  TakeRead(count);
  PublishPieces(now);
}

void FrameStream::Event(PortEvent::Type type, const std::string& port, const std::string& reason,
                        MonoTime now) {
  Event(type, port, "", reason, now);
}

void FrameStream::Event(PortEvent::Type type, const std::string& port, const std::string& device,
                        const std::string& reason, MonoTime now) {
  hub_->Publish(PortEvent{type, now, WallTimeOf(now), port, reason, device});
}

// One reading of the clocks for the batch: `now` is the newest time the
// caller passed, so each piece's wall time is `now`'s wall time less its age.
void FrameStream::PublishPieces(MonoTime now) {
  if (pieces_.empty()) return;
  // An observer may feed this stream again: deliver from a batch of our own.
  std::vector<Piece> batch;
  batch.swap(pieces_);
  const WallTime wallNow = WallTimeOf(now);
  for (const Piece& piece : batch) {
    const auto age = std::chrono::duration_cast<WallTime::duration>(now - piece.lastByte);
    hub_->Publish(MakeRecord(piece, wallNow - age));
  }
  splitter_.Recycle(batch);
  if (pieces_.empty()) pieces_.swap(batch);  // keep the storage for the next batch
}

}  // namespace kova::stream
