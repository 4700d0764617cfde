// Frame splitter: finds the module's frames in a byte stream that arrives in
// any chunking, and the unreadable runs between them. Pure C++: bytes and a
// monotonic time in, pieces out; the caller owns waiting.
//
// Boundaries:
// - A text frame runs from "$" through the first CR LF after it.
// - A binary frame starts with "#". Its usual length follows from its type
//   (byte 1 blank, a data frame: 24; byte 1 "c" with letter "f" at byte 4: 7;
//   with "g" or "h": 19; no usual length for any other type). The line
//   carries no length and the parser takes any length whose CRC checks, so a
//   frame ends at its usual length when its CRC checks there, else at the
//   first later position where the CRC over the bytes so far checks.
// - A damaged frame ends where a frame that checks on its own begins inside
//   it: no frame that passes its check on its own is lost because others
//   arrived with it, and a damaged frame is reported once, as one piece.
// - A frame still open after a silence (no byte for `silence`) ends as it
//   stands and is checked like a frame of that length; so does one that grows
//   past kMaxFrame bytes.
// - Bytes before a start byte, or after a frame's end that start no frame,
//   form an unreadable run, reported with its bytes.
//
// Guarantees: every byte fed is in exactly one piece, in order; the pieces do
// not depend on how the bytes were chunked (only on the bytes, on where the
// silences fell, and on Flush); nothing beyond the bytes fed is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kova::stream {

using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

inline constexpr std::chrono::milliseconds kDefaultSilence{30};
// A frame held this long without an end is ended as it stands.
inline constexpr std::size_t kMaxFrame = 4096;

enum class PieceType { TextFrame, BinaryFrame, Unreadable };

struct Piece {
  PieceType type = PieceType::Unreadable;
  std::vector<std::uint8_t> bytes;
  MonoTime lastByte{};  // time of the Feed that brought the piece's last byte
};

class FrameSplitter {
 public:
  explicit FrameSplitter(std::chrono::nanoseconds silence = kDefaultSilence);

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

// A whole block split at once (Feed of all bytes, then Flush).
std::vector<Piece> SplitBlock(const std::uint8_t* data, std::size_t count, MonoTime time = {});

// True when the bytes pass their check as one frame exactly as the response
// parsers check them ("$": the 8-bit checksum before the last four bytes;
// "#": the CRC over all of them).
bool ChecksAsOneFrame(const std::uint8_t* data, std::size_t count);

}  // namespace kova::stream
