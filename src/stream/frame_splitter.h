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

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "protocol/frame_grammar.h"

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
  // A frame's check over its bytes (protocol::CheckTextFrame or
  // CheckBinaryFrame as the piece's type gives), found while splitting, so
  // that no one downstream checks the frame again; nothing for unreadable
  // runs.
  std::optional<protocol::FrameCheck> check;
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
  // Empties `used`, pieces the caller is done with, and keeps the storage of
  // their bytes for the pieces to come: a caller that hands its pieces back
  // so gets them without an allocation each (a run of start bytes past
  // kMaxFrame comes out a byte a piece).
  void Recycle(std::vector<Piece>& used);
  // Forgets all that is held, unreported, and goes on as a splitter just
  // made, keeping the storage it has grown (a caller that splits many short
  // streams allocates once).
  void Reset();
  // When Poll should run next: the last byte's time plus the silence, while
  // bytes are held; nothing when none are.
  std::optional<MonoTime> Deadline() const;
  bool HasPartial() const { return Held() != 0; }
  std::size_t Held() const { return held_.size() - start_; }
  std::chrono::nanoseconds Silence() const { return silence_; }

 private:
  enum class Verdict : std::uint8_t { Unknown, Checks, Fails };
  // Binary: Typeless until its type (and a reply's letter) has come, Usual
  // until it has its usual length, then General: it checks where its CRC is
  // first 0 unless a start byte before that begins a frame that checks.
  enum class Phase : std::uint8_t { Text, Typeless, Usual, General };
  // A start byte among the held bytes. Positions count the bytes fed since
  // construction; 0 stands for "not yet known" (no frame ends at 0).
  struct Start {
    std::uint64_t pos = 0;
    // Ends as lengths from pos (At gives the position); 0: not known. None
    // is longer than kMaxFrame.
    std::uint16_t firstEnd = 0;  // binary: the first end its CRC is tried at
    std::uint16_t usualEnd = 0;  // binary: its usual length, 0 for a type without one
    std::uint16_t zero = 0;      // binary: the first end from firstEnd on where the CRC is 0
    std::uint16_t limit = 0;     // text: just past its first CR LF
    std::uint16_t end = 0;       // once decided: where it ends (0: found when it is reported)
    std::int32_t prev = -1;      // the starts whose frames do not fail, in order
    std::int32_t next = -1;
    std::int32_t keyPrev = -1;   // the starts waiting for one key (keyed search)
    std::int32_t keyNext = -1;
    std::int32_t direct = -1;    // index in direct_ (direct search, from its first end on)
    std::uint16_t crc = 0;       // keyed search: the key (direct: directCrc_ carries the register)
    Verdict verdict = Verdict::Unknown;
    Phase phase = Phase::Typeless;
    bool used = false;
    bool listed = false;         // in the list of starts that do not fail
    bool searching = false;      // its CRC is still looked at for a 0
    bool keyed = false;          // in keyHead_'s chains
    std::uint64_t At(std::uint16_t length) const { return length != 0 ? pos + length : 0; }
    std::uint16_t Length(std::uint64_t at) const { return at != 0 ? static_cast<std::uint16_t>(at - pos) : 0; }
  };

  std::uint64_t Avail() const { return base_ + Held(); }
  std::uint8_t At(std::uint64_t pos) const { return held_[start_ + (pos - base_)]; }
  std::size_t IndexOf(std::uint64_t pos) const { return start_ + static_cast<std::size_t>(pos - base_); }
  static_assert(kMaxFrame <= 32768, "starts are numbered in 16 bits");
  std::int32_t StartAt(std::uint64_t pos) const;
  void Take(std::size_t from);
  void Mark(std::uint64_t at);
  void AddStart(std::uint64_t pos, std::uint8_t byte);
  void TypeKnown(std::int32_t i, std::uint64_t firstEnd, std::uint64_t usualEnd);
  void SearchStep(std::uint8_t byte, std::uint64_t end);
  void FirstEnds(std::uint64_t end);
  void Activate(std::int32_t i, std::uint64_t end);
  void ZeroAt(std::int32_t i, std::uint64_t end);
  void StopSearch(std::int32_t i);
  void AddDirect(std::int32_t i);
  void UseKeys(std::size_t k, std::uint64_t end);
  std::uint16_t RegisterOver(std::uint64_t pos, std::uint64_t end) const;
  static std::uint16_t Register(const std::uint8_t* from, const std::uint8_t* to);
  void TakeCheck(protocol::FrameCheck& c, PieceType type, std::size_t count, bool passed) const;
  void KeyTable(std::size_t mask);
  void Hash(std::int32_t i);
  void Settle(std::int32_t i);
  std::int32_t Decide(std::int32_t i, Verdict verdict, std::uint64_t end);
  void Unlink(std::int32_t i);
  void DecideAtEnd();
  std::uint64_t FirstListedAfterBase() const;
  std::uint64_t MainEnd(const Start& main) const;
  bool TextChecks(std::uint64_t pos, std::uint64_t end) const;
  void Scan(bool atEnd, std::vector<Piece>& out);
  void Emit(PieceType type, std::size_t count, std::vector<Piece>& out, bool passed = false);
  void Drop(std::uint64_t to);
  void Compact();
  bool RunGoesOn(const std::uint8_t* data, std::size_t coming) const;
  void BeginRun(std::uint8_t b);
  std::size_t RunBytes(const std::uint8_t* data, std::size_t count, std::vector<Piece>& out);
  void EndRun();

  std::chrono::nanoseconds silence_;
  std::vector<std::uint8_t> held_;  // held bytes are held_[start_...]
  std::vector<std::uint8_t> sums_;  // sums_[k]: the 8-bit sum of held_[0, k)
  std::size_t start_ = 0;
  std::uint64_t base_ = 0;          // stream position of held_[start_]
  std::uint64_t runScanned_ = 0;    // an unreadable run at base_ has no start byte before this
  // Bytes ahead that tell something (a type byte, a letter, a first end):
  // bit j stands for the byte at markBase_ + j.
  std::uint64_t marks_ = 0;
  std::uint64_t markBase_ = 0;
  // Starts held, as many as there have been at once; a start is numbered by
  // its entry. slot_: by position modulo kMaxFrame, the start there (-1 for
  // none); free_: entries not in use; order_ from orderFrom_: entries in
  // position order.
  std::vector<Start> starts_;
  // 16-bit entries, all -1 when made.
  class Table16 {
   public:
    Table16() = default;
    explicit Table16(std::size_t size);
    Table16(const Table16& other);
    Table16& operator=(const Table16& other);
    Table16(Table16&&) noexcept = default;
    Table16& operator=(Table16&&) noexcept = default;
    ~Table16() = default;
    std::int16_t& operator[](std::size_t i) { return entries_[i]; }
    std::int16_t operator[](std::size_t i) const { return entries_[i]; }
    std::size_t Size() const { return size_; }

   private:
    std::unique_ptr<std::int16_t[]> entries_;
    std::size_t size_ = 0;
  };
  Table16 slot_;
  std::vector<std::int32_t> free_;
  std::vector<std::int32_t> order_;
  std::size_t orderFrom_ = 0;
  // Binary starts by their first end modulo kFirstEndSlots (more than the
  // longest usual length): each list is taken when its end comes.
  struct Due {
    std::int32_t start;
    std::uint64_t pos;
  };
  static constexpr std::size_t kFirstEndSlots = 32;
  std::array<std::vector<Due>, kFirstEndSlots> firstEnds_{};
  std::int32_t first_ = -1;         // the list of starts that do not fail
  std::int32_t last_ = -1;
  std::vector<std::int32_t> textOpen_;  // text starts before their CR LF, in order
  std::size_t textFrom_ = 0;
  std::size_t searching_ = 0;           // starts whose CRC is looked at for a 0
  std::vector<std::int32_t> direct_;    // those past their first end, while few: each carries its own CRC,
  std::vector<std::uint16_t> directCrc_;  // the register over [pos, avail) of direct_[k]
  std::vector<std::int32_t> found_;
  // Keyed search, while many: see frame_splitter.cpp.
  bool keys_ = false;
  std::uint16_t key_ = 0;
  std::uint16_t keyStep_ = 0;            // bytes since the keys' origin, modulo their period
  const std::uint16_t* keyColumns_ = nullptr;   // by keyStep_: A^-m applied to 1, times x^-7
  const std::uint16_t* keyInitials_ = nullptr;  // by keyStep_: A^-m applied to 0xFFFF
  Table16 keyHead_;                     // by bucket: the first start waiting for a key there
  std::vector<std::uint64_t> keyMarks_; // by bucket: a bit for a chain that is not empty
  std::size_t keyMask_ = 0;             // a key's bucket: key & keyMask_
  struct Arrival {
    std::uint64_t end;  // stream position just past this feed's bytes
    MonoTime time;
  };
  std::vector<Arrival> arrivals_;
  std::size_t firstArrival_ = 0;
  std::vector<std::vector<std::uint8_t>> spare_;  // Recycle's storage for pieces' bytes
  // The last start byte taken, and where the run of that byte it ends began.
  std::uint64_t lastStart_ = ~std::uint64_t{0};
  std::uint8_t lastStartByte_ = 0;
  std::uint64_t runFrom_ = 0;
  // While the held bytes are a run of one start byte, that byte (BeginRun).
  std::uint8_t run_ = 0;
  std::vector<std::uint16_t> runCrc_;   // EndRun's registers and zeros by length
  std::vector<std::uint16_t> runZero_;
};

// A whole block split at once (Feed of all bytes, then Flush).
std::vector<Piece> SplitBlock(const std::uint8_t* data, std::size_t count, MonoTime time = {});

// The check the splitter decides by (protocol/frame_grammar.h).
using protocol::ChecksAsOneFrame;

}  // namespace kova::stream
