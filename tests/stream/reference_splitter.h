// The splitter's rules carried out the plain way, kept beside the tests as
// the reference its pieces are compared with: each candidate frame's CRC runs
// from its own start and inner frames are settled one chain at a time, which
// costs up to kMaxFrame steps a byte on runs of start bytes (see
// frame_splitter_reference_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "stream/frame_splitter.h"

namespace kova::stream::test {

class ReferenceSplitter {
 public:
  explicit ReferenceSplitter(std::chrono::nanoseconds silence = kDefaultSilence);

  // Takes `count` bytes that arrived at `now`; appends every piece that they
  // complete to `out`.
  void Feed(const std::uint8_t* data, std::size_t count, MonoTime now, std::vector<Piece>& out);
  // Ends what is held when its last byte is at least `silence` older than `now`.
  void Poll(MonoTime now, std::vector<Piece>& out);
  // End of input (port closed, end of a settled block): reports all that is held.
  void Flush(std::vector<Piece>& out);
  // When Poll should run next: the last byte's time plus the silence, while
  // bytes are held; nothing when none are.
  std::optional<MonoTime> Deadline() const;
  bool HasPartial() const { return Held() != 0; }
  std::size_t Held() const { return held_.size() - start_; }
  std::chrono::nanoseconds Silence() const { return silence_; }

 private:
  enum class Verdict : std::uint8_t { Unknown, Checks, Fails };
  // What is known so far of the frame that a start byte begins. Positions
  // count the bytes fed since construction; 0 stands for "not yet known"
  // (no frame ends at position 0).
  struct Candidate {
    std::uint64_t pos = 0;
    bool text = false;
    Verdict verdict = Verdict::Unknown;
    std::uint64_t end = 0;
    std::uint64_t scanned = 0;    // text: CR LF searched up to here; binary: CRC covers [pos, scanned)
    std::uint16_t crc = 0xFFFF;   // binary: the CRC register over [pos, scanned)
    std::uint64_t firstEnd = 0;   // binary: the first length the CRC is tried at, once the type is known
    std::uint64_t usualEnd = 0;   // binary: pos + usual length, 0 for a type without one
    std::uint64_t limit = 0;      // text: just past the first CR LF
    std::uint64_t innerFrom = 0;  // start bytes inside, before this, begin no frame that checks
  };
  // What one step on a candidate came to.
  enum class Step : std::uint8_t { Decided, NeedBytes, WaitInner };
  struct Arrival {
    std::uint64_t end;  // stream position just past this feed's bytes
    MonoTime time;
  };

  std::uint64_t Avail() const { return base_ + Held(); }
  std::uint8_t At(std::uint64_t pos) const { return held_[start_ + (pos - base_)]; }
  std::uint64_t NextStart(std::uint64_t from, std::uint64_t to) const;
  // Candidates live in pool_, found by position through slot_ (held bytes
  // never span more than kMaxFrame positions). Steps never add one, so a
  // reference stays valid through a step.
  const Candidate* Find(std::uint64_t pos) const;
  std::int32_t FindOrAdd(std::uint64_t pos);
  void DropBelow(std::uint64_t pos);
  Verdict VerdictAt(std::uint64_t pos) const;
  Step StepText(Candidate& c, bool atEnd, bool needEnd);
  Step StepBinary(Candidate& c, bool atEnd);
  Step InnerStarts(Candidate& c, std::uint64_t to);
  bool Settle(std::vector<std::int32_t>& chain, bool atEnd, bool firstNeedsEnd);
  std::uint64_t ForcedEnd();
  void Scan(bool atEnd, std::vector<Piece>& out);
  void Emit(PieceType type, std::size_t count, std::vector<Piece>& out);
  void Compact();

  std::chrono::nanoseconds silence_;
  std::vector<std::uint8_t> held_;  // held bytes are held_[start_...]
  std::size_t start_ = 0;
  std::uint64_t base_ = 0;          // stream position of held_[start_]
  std::uint64_t runScanned_ = 0;    // an unreadable run at base_ has no start byte before this
  std::vector<Candidate> pool_;
  std::vector<std::int32_t> free_;   // unused entries of pool_
  std::vector<std::int32_t> slot_;   // pool index by position modulo kMaxFrame, -1 for none
  std::vector<std::uint64_t> live_;  // positions that have a candidate
  // The frame at base_, the inner frame it waits for, the one that one waits
  // for...: only the last needs new bytes, the others wait for it.
  std::vector<std::int32_t> chain_;
  std::vector<Arrival> arrivals_;
  std::size_t firstArrival_ = 0;
};

}  // namespace kova::stream::test
