// Frame splitter. The rules as settled here, where the header leaves room:
//
// - Every "$" or "#" begins a frame (a damaged one, maybe); an unreadable run
//   is a run of other bytes, one piece up to the next start byte.
// - "Checks" means what the response parsers test: "$" frames the 8-bit
//   checksum against the two digits before the last two bytes, "#" frames a
//   CRC of 0 over all their bytes.
// - A text frame that checks at its first CR LF is taken whole, whatever
//   start bytes it holds. A binary frame that checks at its usual length is
//   taken whole likewise. Until a binary frame has its usual length nothing
//   is decided about it.
// - Otherwise the frame's end is sought: text, its first CR LF; binary, the
//   first later length (types without a usual length: from 4 bytes, "#" type
//   CRC; a reply with an unknown letter from 7) at which its CRC checks. If a
//   start byte inside, before that end, begins a frame that checks on its own
//   by these same rules, applied from there, the damaged frame ends where the
//   first such one begins. Only when none does is the frame taken to that
//   end (binary: a frame that checks beyond its usual length, like the
//   8-byte mode reply).
// - A frame that begins at an end found so is not inside: a binary frame
//   whose CRC checks exactly where the next one begins keeps its length.
// - A silence or Flush ends everything held as if the bytes stopped there:
//   a frame without an end is taken as it stands (the first inner frame that
//   checks still cuts it), and so are frames inside it.
// - kMaxFrame: a frame held that long without a decision ends where the
//   first frame inside it that checks, or may still check, begins, else at
//   kMaxFrame bytes; an unreadable run is cut every kMaxFrame bytes. So a
//   frame of the module (at most a few dozen bytes) is never cut by it.
//
// Every decision is taken only once no later byte can change it, and only the
// bytes, the silences and Flush enter it, so the chunking cannot. On a stream
// of good frames each byte is looked at once: the CRC (or the CR LF search
// and the checksum) runs over each frame once, and start bytes inside a
// frame are only looked at when the frame failed where it should end.
#include "stream/frame_splitter.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame_checks.h"

namespace kova::stream {
namespace {

constexpr std::uint8_t kTextStart = '$';
constexpr std::uint8_t kBinaryStart = '#';
constexpr std::uint8_t kDataMark = 0x20;
constexpr std::uint8_t kReplyMark = 'c';

constexpr std::uint64_t kDataLength = 24;
constexpr std::uint64_t kModeReplyLength = 7;
constexpr std::uint64_t kTargetReplyLength = 19;
// Without a usual length: the start byte, the type byte and the CRC at least;
// a reply also its command letter at byte 4.
constexpr std::uint64_t kShortestOther = 4;
constexpr std::uint64_t kShortestReply = 7;

bool IsStart(std::uint8_t b) { return b == kTextStart || b == kBinaryStart; }

}  // namespace

bool ChecksAsOneFrame(const std::uint8_t* data, std::size_t count) {
  if (count == 0) return false;
  if (data[0] == kTextStart) {
    if (count < 4) return false;
    const auto covered = static_cast<std::uint8_t>(count - 4);  // 8-bit count, as the parser
    return protocol::Checksum8(data, covered) ==
           protocol::HexPairToByte(reinterpret_cast<const char*>(data) + count - 4);
  }
  return protocol::Crc16Continue(0xFFFF, data, count) == 0;
}

FrameSplitter::FrameSplitter(std::chrono::nanoseconds silence) : silence_(silence) {}

std::uint64_t FrameSplitter::NextStart(std::uint64_t from, std::uint64_t to) const {
  for (std::uint64_t p = from; p < to; ++p) {
    if (IsStart(At(p))) return p;
  }
  return to;
}

FrameSplitter::Candidate FrameSplitter::NewCandidate(std::uint64_t pos) const {
  Candidate c;
  c.pos = pos;
  c.text = At(pos) == kTextStart;
  c.scanned = c.text ? pos + 1 : pos;
  c.innerFrom = pos + 1;
  return c;
}

FrameSplitter::Candidate& FrameSplitter::Inner(std::uint64_t pos) {
  auto it = inner_.find(pos);
  if (it == inner_.end()) it = inner_.emplace(pos, NewCandidate(pos)).first;
  return it->second;
}

void FrameSplitter::Update(Candidate& c, bool atEnd, bool needEnd) {
  if (c.end != 0) return;
  if (c.text) {
    UpdateText(c, atEnd, needEnd);
  } else {
    UpdateBinary(c, atEnd);
  }
}

// Walks the start bytes inside `c` before `to`. True when `c` is decided: it
// ends, failed, where the first inner frame that checks begins. False while
// one of them is undecided, or when none checks (innerFrom is then `to`).
bool FrameSplitter::InnerRule(Candidate& c, std::uint64_t to, bool atEnd) {
  for (std::uint64_t q = NextStart(c.innerFrom, to); q < to; q = NextStart(q + 1, to)) {
    Candidate& in = Inner(q);
    Update(in, atEnd, false);
    if (in.verdict == Verdict::Checks) {
      c.verdict = Verdict::Fails;
      c.end = q;
      return true;
    }
    if (in.verdict == Verdict::Unknown) {
      c.innerFrom = q;
      return false;
    }
    c.innerFrom = q + 1;
  }
  c.innerFrom = to;
  return false;
}

void FrameSplitter::UpdateText(Candidate& c, bool atEnd, bool needEnd) {
  const std::uint64_t avail = Avail();
  if (c.limit == 0) {
    // The first CR LF after the "$"; a CR last in the buffer is looked at again.
    for (std::uint64_t p = c.scanned; p + 1 < avail; ++p) {
      if (At(p) == '\r' && At(p + 1) == '\n') {
        c.limit = p + 2;
        break;
      }
    }
    if (c.limit == 0) {
      c.scanned = std::max(c.scanned, avail > 0 ? avail - 1 : 0);
      if (!atEnd) return;
    } else {
      const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
      const bool checks = ChecksAsOneFrame(frame, c.limit - c.pos);
      c.verdict = checks ? Verdict::Checks : Verdict::Fails;
      if (checks) {
        c.end = c.limit;
        return;
      }
    }
  }
  // A text frame's verdict is known at its CR LF; where a failed one ends
  // matters only when it is the frame being reported.
  if (c.verdict == Verdict::Fails && !needEnd) return;
  const std::uint64_t to = c.limit != 0 ? c.limit : avail;
  if (InnerRule(c, to, atEnd) || c.innerFrom < to) return;
  if (c.limit != 0) {
    c.end = c.limit;
    return;
  }
  // Cut by the end of the bytes: as it stands.
  const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
  c.verdict = ChecksAsOneFrame(frame, avail - c.pos) ? Verdict::Checks : Verdict::Fails;
  c.end = avail;
}

void FrameSplitter::UpdateBinary(Candidate& c, bool atEnd) {
  const std::uint64_t avail = Avail();
  if (c.firstEnd == 0 && avail > c.pos + 1) {
    const std::uint8_t type = At(c.pos + 1);
    if (type == kDataMark) {
      c.usualEnd = c.pos + kDataLength;
      c.firstEnd = c.usualEnd;
    } else if (type != kReplyMark) {
      c.firstEnd = c.pos + kShortestOther;
    } else if (avail > c.pos + 4) {
      const std::uint8_t letter = At(c.pos + 4);
      if (letter == 'f') {
        c.usualEnd = c.pos + kModeReplyLength;
      } else if (letter == 'g' || letter == 'h') {
        c.usualEnd = c.pos + kTargetReplyLength;
      }
      c.firstEnd = c.usualEnd != 0 ? c.usualEnd : c.pos + kShortestReply;
    }
  }
  if (c.firstEnd != 0 && c.limit == 0) {
    if (c.scanned < c.firstEnd && c.scanned < avail) {
      const std::uint64_t to = std::min(avail, c.firstEnd);
      c.crc = protocol::Crc16Continue(c.crc, &held_[start_ + (c.scanned - base_)],
                                      static_cast<std::size_t>(to - c.scanned));
      c.scanned = to;
      if (c.scanned == c.firstEnd && c.crc == 0) {
        if (c.usualEnd != 0) {  // checks at its usual length: taken whole
          c.verdict = Verdict::Checks;
          c.end = c.usualEnd;
          return;
        }
        c.limit = c.scanned;
      }
    }
    while (c.limit == 0 && c.scanned < avail) {
      c.crc = protocol::Crc16Continue(c.crc, &held_[start_ + (c.scanned - base_)], 1);
      ++c.scanned;
      if (c.crc == 0) c.limit = c.scanned;
    }
  }
  // Nothing is decided before the type is known and the usual length reached.
  if (!atEnd && (c.firstEnd == 0 || (c.usualEnd != 0 && avail < c.usualEnd))) return;
  const std::uint64_t to = c.limit != 0 ? c.limit : avail;
  if (InnerRule(c, to, atEnd) || c.innerFrom < to) return;
  if (c.limit != 0) {
    c.verdict = Verdict::Checks;
    c.end = c.limit;
    return;
  }
  if (!atEnd) return;
  const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
  c.verdict = ChecksAsOneFrame(frame, avail - c.pos) ? Verdict::Checks : Verdict::Fails;
  c.end = avail;
}

// The frame at base_ has held kMaxFrame bytes undecided: it ends where the
// first inner frame that checks or may still check begins.
std::uint64_t FrameSplitter::ForcedEnd() {
  const std::uint64_t to = base_ + kMaxFrame;
  for (std::uint64_t q = NextStart(main_.innerFrom, to); q < to; q = NextStart(q + 1, to)) {
    Candidate& in = Inner(q);
    Update(in, false, false);
    if (in.verdict != Verdict::Fails) return q;
  }
  return to;
}

void FrameSplitter::Scan(bool atEnd, std::vector<Piece>& out) {
  while (Held() != 0) {
    if (!IsStart(At(base_))) {
      const std::uint64_t avail = Avail();
      const std::uint64_t from = std::max(runScanned_, base_ + 1);
      const std::uint64_t next = NextStart(from, avail);
      if (next < avail) {
        Emit(PieceType::Unreadable, static_cast<std::size_t>(next - base_), out);
      } else if (Held() >= kMaxFrame) {
        Emit(PieceType::Unreadable, kMaxFrame, out);
      } else if (atEnd) {
        Emit(PieceType::Unreadable, Held(), out);
      } else {
        runScanned_ = avail;
        return;
      }
      continue;
    }
    if (!hasMain_) {
      auto it = inner_.find(base_);
      if (it != inner_.end()) {
        main_ = it->second;
        inner_.erase(it);
      } else {
        main_ = NewCandidate(base_);
      }
      hasMain_ = true;
    }
    Update(main_, atEnd, true);
    std::uint64_t end = main_.end;
    if (end == 0) {
      if (Held() < kMaxFrame) return;
      end = ForcedEnd();
    }
    const PieceType type = main_.text ? PieceType::TextFrame : PieceType::BinaryFrame;
    hasMain_ = false;
    Emit(type, static_cast<std::size_t>(end - base_), out);
  }
}

void FrameSplitter::Emit(PieceType type, std::size_t count, std::vector<Piece>& out) {
  Piece piece;
  piece.type = type;
  const auto first = held_.begin() + static_cast<std::ptrdiff_t>(start_);
  piece.bytes.assign(first, first + static_cast<std::ptrdiff_t>(count));
  base_ += count;
  start_ += count;
  // The feed that brought the last byte: the first whose end reaches past it.
  while (firstArrival_ + 1 < arrivals_.size() && arrivals_[firstArrival_].end < base_) {
    ++firstArrival_;
  }
  piece.lastByte = arrivals_[firstArrival_].time;
  if (arrivals_[firstArrival_].end == base_ && firstArrival_ + 1 < arrivals_.size()) {
    ++firstArrival_;
  }
  out.push_back(std::move(piece));
  inner_.erase(inner_.begin(), inner_.lower_bound(base_));
  if (Held() == 0) Compact();
}

void FrameSplitter::Compact() {
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(firstArrival_));
  firstArrival_ = 0;
  if (Held() == 0) arrivals_.clear();
}

void FrameSplitter::Feed(const std::uint8_t* data, std::size_t count, MonoTime now,
                         std::vector<Piece>& out) {
  if (count == 0) return;
  // A caller that did not poll: a silence before these bytes still ends what is held.
  Poll(now, out);
  Compact();
  arrivals_.push_back({Avail() + count, now});
  // Held bytes never pass kMaxFrame: a frame that reaches it is decided right
  // there, whatever the chunking.
  while (count != 0) {
    const std::size_t room = kMaxFrame - Held();
    const std::size_t n = std::min(count, room);
    held_.insert(held_.end(), data, data + n);
    data += n;
    count -= n;
    Scan(false, out);
  }
}

void FrameSplitter::Poll(MonoTime now, std::vector<Piece>& out) {
  const auto deadline = Deadline();
  if (deadline && now >= *deadline) Flush(out);
}

void FrameSplitter::Flush(std::vector<Piece>& out) {
  Scan(true, out);
  inner_.clear();
  hasMain_ = false;
  Compact();
}

std::optional<MonoTime> FrameSplitter::Deadline() const {
  if (Held() == 0) return std::nullopt;
  return arrivals_.back().time + silence_;
}

std::vector<Piece> SplitBlock(const std::uint8_t* data, std::size_t count, MonoTime time) {
  FrameSplitter splitter;
  std::vector<Piece> out;
  splitter.Feed(data, count, time, out);
  splitter.Flush(out);
  return out;
}

}  // namespace kova::stream
