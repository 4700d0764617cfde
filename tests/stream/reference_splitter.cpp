// The reference splitter (reference_splitter.h).
#include "reference_splitter.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame_checks.h"

namespace kova::stream::test {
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

ReferenceSplitter::ReferenceSplitter(std::chrono::nanoseconds silence)
    : silence_(silence), slot_(kMaxFrame, -1) {}

std::uint64_t ReferenceSplitter::NextStart(std::uint64_t from, std::uint64_t to) const {
  for (std::uint64_t p = from; p < to; ++p) {
    if (IsStart(At(p))) return p;
  }
  return to;
}

const ReferenceSplitter::Candidate* ReferenceSplitter::Find(std::uint64_t pos) const {
  const std::int32_t i = slot_[static_cast<std::size_t>(pos % kMaxFrame)];
  return i < 0 ? nullptr : &pool_[static_cast<std::size_t>(i)];
}

ReferenceSplitter::Verdict ReferenceSplitter::VerdictAt(std::uint64_t pos) const {
  const Candidate* c = Find(pos);
  return c == nullptr ? Verdict::Unknown : c->verdict;
}

std::int32_t ReferenceSplitter::FindOrAdd(std::uint64_t pos) {
  std::int32_t& slot = slot_[static_cast<std::size_t>(pos % kMaxFrame)];
  if (slot >= 0) return slot;
  Candidate c;
  c.pos = pos;
  c.text = At(pos) == kTextStart;
  c.scanned = c.text ? pos + 1 : pos;
  c.innerFrom = pos + 1;
  if (free_.empty()) {
    slot = static_cast<std::int32_t>(pool_.size());
    pool_.push_back(c);
  } else {
    slot = free_.back();
    free_.pop_back();
    pool_[static_cast<std::size_t>(slot)] = c;
  }
  live_.push_back(pos);
  return slot;
}

void ReferenceSplitter::DropBelow(std::uint64_t pos) {
  std::size_t kept = 0;
  for (const std::uint64_t p : live_) {
    if (p >= pos) {
      live_[kept++] = p;
      continue;
    }
    std::int32_t& slot = slot_[static_cast<std::size_t>(p % kMaxFrame)];
    free_.push_back(slot);
    slot = -1;
  }
  live_.resize(kept);
}

// Walks the start bytes inside `c` before `to`: Decided when the first inner
// frame that checks is found (the damaged frame ends where it begins),
// WaitInner when one is still undecided (innerFrom stays on it), NeedBytes
// when none checks (innerFrom is then `to`).
ReferenceSplitter::Step ReferenceSplitter::InnerStarts(Candidate& c, std::uint64_t to) {
  for (std::uint64_t q = NextStart(c.innerFrom, to); q < to; q = NextStart(q + 1, to)) {
    c.innerFrom = q;
    const Verdict inner = VerdictAt(q);
    if (inner == Verdict::Unknown) return Step::WaitInner;
    if (inner == Verdict::Checks) {
      c.verdict = Verdict::Fails;
      c.end = q;
      return Step::Decided;
    }
  }
  c.innerFrom = to;
  return Step::NeedBytes;
}

ReferenceSplitter::Step ReferenceSplitter::StepText(Candidate& c, bool atEnd, bool needEnd) {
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
      c.scanned = std::max(c.scanned, avail - 1);
      if (!atEnd) return Step::NeedBytes;
    } else {
      const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
      const bool checks = ChecksAsOneFrame(frame, c.limit - c.pos);
      c.verdict = checks ? Verdict::Checks : Verdict::Fails;
      if (checks) {
        c.end = c.limit;
        return Step::Decided;
      }
    }
  }
  // A text frame's verdict is known at its CR LF; where a failed one ends
  // matters only when it is the frame being reported.
  if (c.verdict == Verdict::Fails && !needEnd) return Step::Decided;
  const std::uint64_t to = c.limit != 0 ? c.limit : avail;
  const Step inner = InnerStarts(c, to);
  if (inner != Step::NeedBytes) return inner;
  if (c.limit != 0) {
    c.end = c.limit;
    return Step::Decided;
  }
  // Cut by the end of the bytes: as it stands.
  const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
  c.verdict = ChecksAsOneFrame(frame, avail - c.pos) ? Verdict::Checks : Verdict::Fails;
  c.end = avail;
  return Step::Decided;
}

ReferenceSplitter::Step ReferenceSplitter::StepBinary(Candidate& c, bool atEnd) {
  const std::uint64_t avail = Avail();
  if (c.firstEnd == 0 && avail > c.pos + 1) {
    const std::uint8_t type = At(c.pos + 1);
    if (type == kDataMark) {
      c.usualEnd = c.pos + kDataLength;
    } else if (type != kReplyMark) {
      c.firstEnd = c.pos + kShortestOther;
    } else if (avail > c.pos + 4) {
      const std::uint8_t letter = At(c.pos + 4);
      if (letter == 'f') {
        c.usualEnd = c.pos + kModeReplyLength;
      } else if (letter == 'g' || letter == 'h') {
        c.usualEnd = c.pos + kTargetReplyLength;
      } else {
        c.firstEnd = c.pos + kShortestReply;
      }
    }
    if (c.usualEnd != 0) c.firstEnd = c.usualEnd;
  }
  if (c.firstEnd == 0 && !atEnd) return Step::NeedBytes;  // type not known yet
  if (c.usualEnd != 0 && c.scanned < c.usualEnd) {
    const std::uint64_t to = std::min(avail, c.usualEnd);
    c.crc = protocol::Crc16Continue(c.crc, &held_[start_ + (c.scanned - base_)],
                                    static_cast<std::size_t>(to - c.scanned));
    c.scanned = to;
    if (c.scanned == c.usualEnd && c.crc == 0) {  // checks at its usual length: taken whole
      c.verdict = Verdict::Checks;
      c.end = c.usualEnd;
      return Step::Decided;
    }
    if (!atEnd && c.scanned < c.usualEnd) return Step::NeedBytes;
  }
  // In position order: the CRC at each length up to the next inner start,
  // then that start's own frame. The CRC goes no further than an undecided
  // inner frame: beyond it, it matters only once that one has failed.
  for (;;) {
    const std::uint64_t q = NextStart(c.innerFrom, avail);
    while (c.firstEnd != 0 && c.scanned < q) {
      c.crc = protocol::Crc16Continue(c.crc, &held_[start_ + (c.scanned - base_)], 1);
      ++c.scanned;
      if (c.crc == 0 && c.scanned >= c.firstEnd) {
        c.verdict = Verdict::Checks;
        c.end = c.scanned;
        return Step::Decided;
      }
    }
    c.innerFrom = q;
    if (q == avail) break;
    const Verdict inner = VerdictAt(q);
    if (inner == Verdict::Unknown) return Step::WaitInner;
    if (inner == Verdict::Checks) {
      c.verdict = Verdict::Fails;
      c.end = q;
      return Step::Decided;
    }
    c.innerFrom = q + 1;
  }
  if (!atEnd) return Step::NeedBytes;
  // Cut by the end of the bytes: as it stands.
  const std::uint8_t* frame = &held_[start_ + (c.pos - base_)];
  c.verdict = ChecksAsOneFrame(frame, avail - c.pos) ? Verdict::Checks : Verdict::Fails;
  c.end = avail;
  return Step::Decided;
}

// Steps the last candidate of `chain` until the first one is decided (true)
// or the last needs more bytes (false). An inner frame counts as decided once
// its verdict is known; the first, when it is the frame to report, once its
// end is.
bool ReferenceSplitter::Settle(std::vector<std::int32_t>& chain, bool atEnd, bool firstNeedsEnd) {
  while (!chain.empty()) {
    Candidate& c = pool_[static_cast<std::size_t>(chain.back())];
    const bool needEnd = firstNeedsEnd && chain.size() == 1;
    Step step = Step::Decided;
    if (needEnd ? c.end == 0 : c.verdict == Verdict::Unknown) {
      step = c.text ? StepText(c, atEnd, needEnd) : StepBinary(c, atEnd);
    }
    switch (step) {
      case Step::Decided: chain.pop_back(); break;
      case Step::WaitInner: {
        const std::uint64_t q = c.innerFrom;
        chain.push_back(FindOrAdd(q));  // c is not used past this
        break;
      }
      case Step::NeedBytes: return false;
    }
  }
  return true;
}

// The frame at base_ has held kMaxFrame bytes undecided: it ends where the
// first inner frame that checks or may still check begins.
std::uint64_t ReferenceSplitter::ForcedEnd() {
  const std::uint64_t to = base_ + kMaxFrame;
  std::vector<std::int32_t> chain;
  for (std::uint64_t q = NextStart(pool_[static_cast<std::size_t>(chain_.front())].innerFrom, to);
       q < to; q = NextStart(q + 1, to)) {
    chain.assign(1, FindOrAdd(q));
    Settle(chain, false, false);
    if (VerdictAt(q) != Verdict::Fails) return q;
  }
  return to;
}

void ReferenceSplitter::Scan(bool atEnd, std::vector<Piece>& out) {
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
    if (chain_.empty()) chain_.assign(1, FindOrAdd(base_));
    const std::int32_t main = chain_.front();
    std::uint64_t end = Settle(chain_, atEnd, true) ? pool_[static_cast<std::size_t>(main)].end : 0;
    if (end == 0) {
      if (Held() < kMaxFrame) return;
      end = ForcedEnd();
    }
    const PieceType type =
        pool_[static_cast<std::size_t>(main)].text ? PieceType::TextFrame : PieceType::BinaryFrame;
    chain_.clear();
    Emit(type, static_cast<std::size_t>(end - base_), out);
  }
}

void ReferenceSplitter::Emit(PieceType type, std::size_t count, std::vector<Piece>& out) {
  Piece piece;
  piece.type = type;
  const auto first = held_.begin() + static_cast<std::ptrdiff_t>(start_);
  piece.bytes.assign(first, first + static_cast<std::ptrdiff_t>(count));
  base_ += count;
  start_ += count;
  // The feed that brought the last byte: the first whose end reaches past it.
  // arrivals_ from firstArrival_ on cover the bytes not yet reported.
  while (arrivals_[firstArrival_].end < base_) ++firstArrival_;
  piece.lastByte = arrivals_[firstArrival_].time;
  if (arrivals_[firstArrival_].end == base_) ++firstArrival_;
  out.push_back(std::move(piece));
  if (!live_.empty()) DropBelow(base_);
  if (Held() == 0) Compact();
}

void ReferenceSplitter::Compact() {
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(firstArrival_));
  firstArrival_ = 0;
}

void ReferenceSplitter::Feed(const std::uint8_t* data, std::size_t count, MonoTime now,
                         std::vector<Piece>& out) {
  if (count == 0) return;
  // A caller that did not poll: a silence before these bytes still ends what is held.
  Poll(now, out);
  // Reported bytes are dropped from the front once they are as many as those
  // held, so a long frame fed byte by byte is not moved at every byte.
  if (start_ >= Held() || firstArrival_ >= arrivals_.size() - firstArrival_) Compact();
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

void ReferenceSplitter::Poll(MonoTime now, std::vector<Piece>& out) {
  const auto deadline = Deadline();
  if (deadline && now >= *deadline) Flush(out);
}

void ReferenceSplitter::Flush(std::vector<Piece>& out) {
  Scan(true, out);
  chain_.clear();
  DropBelow(Avail() + 1);
  Compact();
}

std::optional<MonoTime> ReferenceSplitter::Deadline() const {
  if (Held() == 0) return std::nullopt;
  return arrivals_.back().time + silence_;
}

}  // namespace kova::stream::test
