// Frame stream: the splitter's pieces become records on the hub, each with
// the wall-clock time of its last byte.
#include "stream/link_stats.h"

namespace kova::stream {

FrameStream::FrameStream(std::chrono::nanoseconds silence) : splitter_(silence) {}

void FrameStream::Feed(const std::uint8_t* data, std::size_t count, MonoTime now) {
  splitter_.Feed(data, count, now, pieces_);
  PublishPieces(now);
}

void FrameStream::Poll(MonoTime now) {
  splitter_.Poll(now, pieces_);
  PublishPieces(now);
}

void FrameStream::Flush(MonoTime now) {
  splitter_.Flush(pieces_);
  PublishPieces(now);
}

void FrameStream::Event(PortEvent::Type type, const std::string& port, const std::string& reason,
                        MonoTime now) {
  hub_.Publish(PortEvent{type, now, WallTimeOf(now), port, reason});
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
    hub_.Publish(MakeRecord(piece, wallNow - age));
  }
  batch.clear();
  if (pieces_.empty()) pieces_.swap(batch);  // keep the storage for the next batch
}

}  // namespace kova::stream
