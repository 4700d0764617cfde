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
// bytes, the silences and Flush enter it, so the chunking cannot.
//
// How it costs the same per byte on any input: every start byte held is
// followed as the bytes come, each decided once. A frame's verdict depends
// only on the first start after it whose frame does not fail (kept in one
// ordered list), so a decision settles its left neighbour at most, and that
// one its own. Text frames find their CR LF together (one search for all
// that are open) and check by a running 8-bit sum. Binary frames look for
// the first end where their CRC is 0: while few are looking, each carries
// its own CRC register; while many are (a run of "#"), one key per byte
// finds them all. With P(e) the CRC register over the bytes from an origin o
// to e started at 0, and A the register's step over a zero byte (the CRC is
// linear and A invertible), the CRC over [p, e) started at 0xFFFF is
// A^(e-p)(0xFFFF ^ P(p)) ^ P(e), which is 0 exactly when
//   A^-(e-o) P(e) == A^-(p-o) (0xFFFF ^ P(p)).
// The left side is the key of end e, carried from byte to byte; the right is
// the key of start p, fixed when p arrives; the starts waiting for a 0 are
// found by their key in a table of 65536 chains.
#include "stream/frame_splitter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/frame_checks.h"
#include "protocol/frame_grammar.h"

namespace kova::stream {
namespace {

// The frame grammar (protocol/frame_grammar.h).
using protocol::kBinaryStart;
using protocol::kDataMark;
using protocol::kReplyMark;
using protocol::kTextStart;

constexpr std::uint64_t kDataLength = protocol::kBinaryDataLength;
constexpr std::uint64_t kShortestOther = protocol::kShortestOtherBinary;
constexpr std::uint64_t kShortestReply = protocol::kShortestBinaryReply;
constexpr std::uint64_t kLetterAt = protocol::kLetterOffset;

// Binary starts whose CRC is looked at for a 0 carry their own registers up
// to this many; beyond, the keyed search takes over until none is left.
constexpr std::size_t kDirectSearches = 16;
// The keyed search's buckets: by the low 10 bits of a key at first, by the
// whole key once a lookup walks past more than kKeysSharing other keys.
constexpr std::size_t kFirstKeys = (std::size_t{1} << 10) - 1;
constexpr std::size_t kAllKeys = (std::size_t{1} << 16) - 1;
constexpr std::size_t kKeysSharing = 4;

bool IsStart(std::uint8_t b) { return protocol::IsFrameStart(b); }

// 1 for the bytes that tell something wherever they stand: start bytes and LF.
constexpr std::array<std::uint8_t, 256> MakeTelling() {
  std::array<std::uint8_t, 256> t{};
  t[kTextStart] = t[kBinaryStart] = t['\n'] = 1;
  return t;
}
constexpr std::array<std::uint8_t, 256> kTelling = MakeTelling();

// The CRC-16/MODBUS register in its usual (reflected) form, first line byte
// in the low bits: 0 exactly when protocol::Crc16Continue gives 0 (that one
// keeps the two bytes exchanged).
constexpr std::uint16_t kReflectedPoly = 0xA001;

struct CrcTables {
  std::array<std::uint16_t, 256> step{};    // the register over one byte i from i
  std::array<std::uint8_t, 256> lowOf{};    // the low byte i whose step has high byte h
  // ahead[n][i]: step[i] carried over n more zero bytes, so that four bytes
  // go into the register in one step.
  std::array<std::array<std::uint16_t, 256>, 3> ahead{};
};

constexpr CrcTables MakeCrcTables() {
  CrcTables t;
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1u) != 0 ? (r >> 1) ^ kReflectedPoly : r >> 1;
    t.step[i] = static_cast<std::uint16_t>(r);
    t.lowOf[r >> 8] = static_cast<std::uint8_t>(i);
  }
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = t.step[i];
    for (std::size_t n = 0; n < 3; ++n) {
      r = (r >> 8) ^ t.step[r & 0xFFu];
      t.ahead[n][i] = static_cast<std::uint16_t>(r);
    }
  }
  return t;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// One byte into the register.
inline std::uint16_t CrcStep(std::uint16_t r, std::uint8_t b) {
  return static_cast<std::uint16_t>((r >> 8) ^ kCrcTables.step[(r ^ b) & 0xFFu]);
}

// A^-1: the register before a zero byte that gave `r`. A zero byte's step
// keeps the high byte's bits below 8 and adds step[low], whose high byte
// tells the low byte.
inline std::uint16_t UndoZeroByte(std::uint16_t r) {
  const std::uint8_t low = kCrcTables.lowOf[r >> 8];
  const auto high = static_cast<std::uint16_t>((r ^ kCrcTables.step[low]) & 0xFFu);
  return static_cast<std::uint16_t>((high << 8) | low);
}

// One zero bit's step: the register times x.
constexpr std::uint16_t ZeroBit(std::uint16_t r) {
  return static_cast<std::uint16_t>((r & 1u) != 0 ? (r >> 1) ^ kReflectedPoly : r >> 1);
}

// The inverse of one bit's step: the register times x^-1.
constexpr std::uint16_t UndoZeroBit(std::uint16_t r) {
  const unsigned carried = static_cast<unsigned>(r) >> 15;
  return static_cast<std::uint16_t>(((r ^ (kReflectedPoly & (0u - carried))) << 1) | carried);
}

// A register is a polynomial, bit i standing for x^(15-i); a byte, bit j for
// x^(7-j). Their product is a carry-less product, bit s for x^(22-s), made a
// nibble of the register at a time; its bits 0..6 (x^22..x^16) are reduced
// by one table.
struct ProductTables {
  std::array<std::array<std::uint16_t, 256>, 16> nibble{};  // nibble[n][b]: n times b, carry-less
  std::array<std::uint16_t, 128> reduce{};                  // reduce[t]: the register for t's bits
};

constexpr ProductTables MakeProductTables() {
  ProductTables t;
  for (unsigned n = 0; n < 16; ++n) {
    for (unsigned b = 0; b < 256; ++b) {
      unsigned p = 0;
      for (unsigned j = 0; j < 8; ++j) p ^= ((b >> j) & 1u) != 0 ? n << j : 0u;
      t.nibble[n][b] = static_cast<std::uint16_t>(p);
    }
  }
  for (unsigned v = 0; v < 128; ++v) {
    std::uint16_t r = 0;
    for (unsigned s = 0; s < 7; ++s) {
      if (((v >> s) & 1u) == 0) continue;
      std::uint16_t x = 1;  // x^15
      for (unsigned k = 0; k < 7 - s; ++k) x = ZeroBit(x);
      r = static_cast<std::uint16_t>(r ^ x);
    }
    t.reduce[v] = r;
  }
  return t;
}
constexpr ProductTables kProducts = MakeProductTables();

// The register r times byte b, modulo the CRC's polynomial.
inline std::uint16_t TimesByte(std::uint16_t r, std::uint8_t b) {
  const auto& n = kProducts.nibble;
  const std::uint32_t p = n[r & 15u][b] ^ (static_cast<std::uint32_t>(n[(r >> 4) & 15u][b]) << 4) ^
                          (static_cast<std::uint32_t>(n[(r >> 8) & 15u][b]) << 8) ^
                          (static_cast<std::uint32_t>(n[r >> 12][b]) << 12);
  return static_cast<std::uint16_t>((p >> 7) ^ kProducts.reduce[p & 0x7Fu]);
}

// A zero byte's step undone m times has period 32767 (x^15 + x + 1 is
// primitive): the keyed search takes A^-m from a table by m, the bytes since
// its origin, rather than carrying it from byte to byte. columns[m] is A^-m 1
// times x^-7, so that A^-m applied to byte b is TimesByte(columns[m], b)
// (bit j of b stands for the bit step undone j times); initials[m] is
// A^-m 0xFFFF.
constexpr std::size_t kKeyPeriod = 32767;
struct KeyTables {
  std::array<std::uint16_t, kKeyPeriod> columns{};
  std::array<std::uint16_t, kKeyPeriod> initials{};
};

const KeyTables& Keys() {
  static const KeyTables tables = [] {
    KeyTables t;
    std::uint16_t column = 1;
    std::uint16_t initial = 0xFFFF;
    for (std::size_t m = 0; m < kKeyPeriod; ++m) {
      std::uint16_t c = column;
      for (int j = 0; j < 7; ++j) c = UndoZeroBit(c);
      t.columns[m] = c;
      t.initials[m] = initial;
      column = UndoZeroByte(column);
      initial = UndoZeroByte(initial);
    }
    return t;
  }();
  return tables;
}

}  // namespace

// -1 in every entry, set by memset: a splitter is made for every settled
// block, and filling entry by entry is what costs there.
FrameSplitter::Table16::Table16(std::size_t size)
    : entries_(new std::int16_t[size]), size_(size) {
  std::memset(entries_.get(), 0xFF, size * sizeof(std::int16_t));
}

FrameSplitter::Table16::Table16(const Table16& other) : Table16() { *this = other; }

FrameSplitter::Table16& FrameSplitter::Table16::operator=(const Table16& other) {
  if (this == &other) return *this;
  entries_.reset(other.size_ != 0 ? new std::int16_t[other.size_] : nullptr);
  size_ = other.size_;
  if (size_ != 0) std::memcpy(entries_.get(), other.entries_.get(), size_ * sizeof(std::int16_t));
  return *this;
}

FrameSplitter::FrameSplitter(std::chrono::nanoseconds silence)
    : silence_(silence), sums_(1, 0), slot_(kMaxFrame) {}

std::int32_t FrameSplitter::StartAt(std::uint64_t pos) const {
  if (pos < base_ || pos >= Avail()) return -1;
  return slot_[pos % kMaxFrame];
}

// Follows the bytes held_[from...], just appended, one at a time: at each,
// first the start it may be, then what it tells the starts before it (a
// type, a letter, a CR LF), then the ends it completes. That is the order in
// which the rules look at positions: a CRC end at e before a start at e.
void FrameSplitter::Take(std::size_t from) {
  if (sums_.size() == held_.size()) {  // one byte more
    sums_.push_back(0);
  } else {
    sums_.resize(held_.size() + 1);
  }
  // Nothing below moves the held bytes or the front.
  const std::uint8_t* const held = held_.data();
  std::uint8_t* const sums = sums_.data();
  const std::size_t count = held_.size();
  const std::size_t front = start_;
  const std::uint64_t base = base_;
  std::uint8_t sum = sums[from];
  std::uint64_t marks = marks_;
  unsigned registers = keys_ || !direct_.empty() ? 1u : 0u;
  for (std::size_t k = from; k < count; ++k) {
    const std::uint8_t b = held[k];
    sum = static_cast<std::uint8_t>(sum + b);
    sums[k + 1] = sum;
    // Most bytes of a frame tell nothing: the sum is all they need. A byte
    // tells something when it is a start byte or LF, or when it is marked:
    // a binary start's type byte, a reply's letter, a first end.
    const unsigned tells = kTelling[b] | static_cast<unsigned>(marks & 1u) | registers;
    marks >>= 1;
    if (tells == 0) continue;
    const std::uint64_t pos = base + (k - front);
    const std::uint64_t end = pos + 1;
    marks_ = marks;
    markBase_ = end;
    const bool typeByte = k >= front + 1 && held[k - 1] == kBinaryStart;
    const bool letter = k >= front + kLetterAt && held[k - kLetterAt] == kBinaryStart &&
                        held[k - kLetterAt + 1] == kReplyMark;
    if (IsStart(b)) {
      if (pos != lastStart_ + 1 || b != lastStartByte_) runFrom_ = pos;
      lastStart_ = pos;
      lastStartByte_ = b;
      AddStart(pos, b);
    }
    if (b == kBinaryStart) Mark(end);
    // A binary start's type at byte 1, a reply's letter at byte 4.
    if (typeByte) {
      const std::int32_t t = slot_[(pos - 1) % kMaxFrame];
      if (starts_[static_cast<std::size_t>(t)].phase == Phase::Typeless) {
        const std::uint64_t p = pos - 1;
        if (b == kDataMark) {
          TypeKnown(t, p + kDataLength, p + kDataLength);
        } else if (b != kReplyMark) {
          TypeKnown(t, p + kShortestOther, 0);
        } else {
          Mark(p + kLetterAt);
        }
      }
    }
    if (letter) {
      const std::int32_t t = slot_[(pos - kLetterAt) % kMaxFrame];
      if (starts_[static_cast<std::size_t>(t)].phase == Phase::Typeless) {
        const std::uint64_t p = pos - kLetterAt;
        if (const std::size_t usual = protocol::UsualBinaryLength(kReplyMark, b); usual != 0) {
          TypeKnown(t, p + usual, p + usual);
        } else {
          TypeKnown(t, p + kShortestReply, 0);
        }
      }
    }
    if (b == '\n' && k >= front + 1 && held[k - 1] == '\r' && textFrom_ < textOpen_.size()) {
      // The first CR LF of every text frame still open: each checks or fails here.
      for (std::size_t j = textFrom_; j < textOpen_.size(); ++j) {
        const std::int32_t t = textOpen_[j];
        Start& s = starts_[static_cast<std::size_t>(t)];
        s.limit = s.Length(end);
        const bool checks = TextChecks(s.pos, end);
        Settle(Decide(t, checks ? Verdict::Checks : Verdict::Fails, checks ? end : 0));
      }
      textOpen_.clear();
      textFrom_ = 0;
    }
    if (keys_ || !direct_.empty()) SearchStep(b, end);
    if (!firstEnds_[static_cast<std::size_t>(end % kFirstEndSlots)].empty()) {
      FirstEnds(end);
      if (!keys_ && direct_.size() > kDirectSearches) UseKeys(k, end);
    }
    marks = marks_;
    registers = keys_ || !direct_.empty() ? 1u : 0u;
  }
  marks_ = marks;
  markBase_ = base + (count - front);
}

// Marks the byte at stream position `at` (at most 63 bytes ahead of the one
// Take looks at) as one that tells something.
void FrameSplitter::Mark(std::uint64_t at) {
  marks_ |= std::uint64_t{1} << (at - markBase_);
}

void FrameSplitter::AddStart(std::uint64_t pos, std::uint8_t byte) {
  std::int32_t i = 0;
  if (free_.empty()) {
    i = static_cast<std::int32_t>(starts_.size());
    starts_.emplace_back();
  } else {
    i = free_.back();
    free_.pop_back();
  }
  slot_[pos % kMaxFrame] = static_cast<std::int16_t>(i);
  order_.push_back(i);
  Start& s = starts_[static_cast<std::size_t>(i)];
  s = Start{};
  s.pos = pos;
  s.used = true;
  s.prev = last_;
  s.listed = true;
  if (last_ >= 0) {
    starts_[static_cast<std::size_t>(last_)].next = i;
  } else {
    first_ = i;
  }
  last_ = i;
  if (byte == kTextStart) {
    s.phase = Phase::Text;
    textOpen_.push_back(i);
    return;
  }
  s.phase = Phase::Typeless;
  s.searching = true;
  ++searching_;
  // Keyed: A^-(pos-o) (0xFFFF ^ P(pos)). Direct: its register is made when
  // its first end comes.
  if (keys_) s.crc = static_cast<std::uint16_t>(keyInitials_[keyStep_] ^ key_);
}

void FrameSplitter::TypeKnown(std::int32_t i, std::uint64_t firstEnd, std::uint64_t usualEnd) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  s.firstEnd = s.Length(firstEnd);
  s.usualEnd = s.Length(usualEnd);
  // Its CRC is first tried at firstEnd, at most a usual length away.
  firstEnds_[static_cast<std::size_t>(firstEnd % kFirstEndSlots)].push_back({i, s.pos});
  Mark(firstEnd - 1);
  s.phase = usualEnd != 0 ? Phase::Usual : Phase::General;
  if (s.phase == Phase::General) Settle(i);
}

// The CRC ends that byte `b` completes, at `end`.
void FrameSplitter::SearchStep(std::uint8_t b, std::uint64_t end) {
  if (keys_) {
    key_ = static_cast<std::uint16_t>(key_ ^ TimesByte(keyColumns_[keyStep_], b));
    keyStep_ = keyStep_ + 1 == kKeyPeriod ? 0 : keyStep_ + 1;
    found_.clear();
    const std::size_t bucket = key_ & keyMask_;
    if ((keyMarks_[bucket >> 6] >> (bucket & 63u) & 1u) != 0) {  // spares the table most bytes
      std::size_t others = 0;
      for (std::int32_t i = keyHead_[bucket]; i >= 0; i = starts_[static_cast<std::size_t>(i)].keyNext) {
        if (starts_[static_cast<std::size_t>(i)].crc == key_) {
          found_.push_back(i);
        } else {
          ++others;
        }
      }
      // Keys that share a bucket cost their walk: past a few, every key
      // gets a bucket of its own, once.
      if (others > kKeysSharing && keyMask_ != kAllKeys) KeyTable(kAllKeys);
    }
    for (const std::int32_t i : found_) {
      if (starts_[static_cast<std::size_t>(i)].searching) ZeroAt(i, end);
    }
  } else {
    found_.clear();
    // The registers side by side, apart from their starts.
    std::uint16_t* const crc = directCrc_.data();
    for (std::size_t k = 0; k < directCrc_.size(); ++k) {
      crc[k] = CrcStep(crc[k], b);
      if (crc[k] == 0) found_.push_back(direct_[k]);
    }
    for (const std::int32_t i : found_) {
      if (starts_[static_cast<std::size_t>(i)].searching) ZeroAt(i, end);  // else decided by one before it
    }
  }
}

// The starts whose first end is `end` look from here: each CRC is tried at
// `end` (the usual length's check), then at every later end.
void FrameSplitter::FirstEnds(std::uint64_t end) {
  std::vector<Due>& due = firstEnds_[static_cast<std::size_t>(end % kFirstEndSlots)];
  for (std::size_t k = 0; k < due.size(); ++k) {
    // A start reported meanwhile is gone; its entry may hold another now.
    const Start& s = starts_[static_cast<std::size_t>(due[k].start)];
    if (s.used && s.pos == due[k].pos && s.searching && s.At(s.firstEnd) == end) Activate(due[k].start, end);
  }
  due.clear();
}

void FrameSplitter::Activate(std::int32_t i, std::uint64_t end) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  if (!keys_) s.crc = RegisterOver(s.pos, end);
  if (s.crc == (keys_ ? key_ : 0)) {
    ZeroAt(i, end);
    return;
  }
  if (keys_) {
    Hash(i);
  } else {
    AddDirect(i);
  }
  if (s.phase == Phase::Usual) {  // not at its usual length: on to later ends
    s.phase = Phase::General;
    Settle(i);
  }
}

// The register from 0xFFFF over [pos, end), four bytes a step: the
// register's two bytes meet the first two, each byte then goes as far as
// the bytes after it carry it.
std::uint16_t FrameSplitter::RegisterOver(std::uint64_t pos, std::uint64_t end) const {
  return Register(held_.data() + IndexOf(pos), held_.data() + IndexOf(end));
}

std::uint16_t FrameSplitter::Register(const std::uint8_t* b, const std::uint8_t* to) {
  const auto& t = kCrcTables;
  std::uint16_t r = 0xFFFF;
  for (; to - b >= 4; b += 4) {
    r = static_cast<std::uint16_t>(t.ahead[2][(r ^ b[0]) & 0xFFu] ^ t.ahead[1][((r >> 8) ^ b[1]) & 0xFFu] ^
                                   t.ahead[0][b[2]] ^ t.step[b[3]]);
  }
  for (; b < to; ++b) r = CrcStep(r, *b);
  return r;
}

void FrameSplitter::ZeroAt(std::int32_t i, std::uint64_t end) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  StopSearch(i);
  if (s.phase == Phase::Usual) {  // checks at its usual length: taken whole
    Settle(Decide(i, Verdict::Checks, end));
    return;
  }
  s.zero = s.Length(end);
  Settle(i);
}

void FrameSplitter::StopSearch(std::int32_t i) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  if (!s.searching) return;
  s.searching = false;
  // With none left the keyed search ends; the next start carries its own CRC.
  if (--searching_ == 0) keys_ = false;
  if (s.keyed) {
    s.keyed = false;
    if (s.keyPrev >= 0) {
      starts_[static_cast<std::size_t>(s.keyPrev)].keyNext = s.keyNext;
    } else {
      const std::size_t bucket = s.crc & keyMask_;
      keyHead_[bucket] = static_cast<std::int16_t>(s.keyNext);
      if (s.keyNext < 0) keyMarks_[bucket >> 6] &= ~(std::uint64_t{1} << (bucket & 63u));
    }
    if (s.keyNext >= 0) starts_[static_cast<std::size_t>(s.keyNext)].keyPrev = s.keyPrev;
    s.keyPrev = s.keyNext = -1;
  }
  if (s.direct >= 0) {
    const std::int32_t moved = direct_.back();
    direct_[static_cast<std::size_t>(s.direct)] = moved;
    directCrc_[static_cast<std::size_t>(s.direct)] = directCrc_.back();
    starts_[static_cast<std::size_t>(moved)].direct = s.direct;
    direct_.pop_back();
    directCrc_.pop_back();
    s.direct = -1;
  }
}

// A start past its first end whose register, in s.crc, goes on byte by byte.
void FrameSplitter::AddDirect(std::int32_t i) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  s.direct = static_cast<std::int32_t>(direct_.size());
  direct_.push_back(i);
  directCrc_.push_back(s.crc);
}

// From the direct search to the keyed one, with the origin at `end` (the
// bytes before it followed, held_[k] the last): every register becomes its
// start's key as it stands; a start not yet at its first end (at most one
// binary frame's usual length back) gets its register made for it.
void FrameSplitter::UseKeys(std::size_t k, std::uint64_t end) {
  if (keyHead_.Size() == 0) KeyTable(kFirstKeys);
  keys_ = true;
  key_ = 0;
  keyStep_ = 0;
  keyColumns_ = Keys().columns.data();
  keyInitials_ = Keys().initials.data();
  for (std::size_t d = 0; d < direct_.size(); ++d) {
    Start& s = starts_[static_cast<std::size_t>(direct_[d])];
    s.direct = -1;
    s.crc = directCrc_[d];
    Hash(direct_[d]);
  }
  direct_.clear();
  directCrc_.clear();
  const std::size_t back = std::min<std::size_t>(k + 1 - start_, kDataLength);
  for (std::uint64_t pos = end - back; pos < end; ++pos) {
    const std::int32_t i = StartAt(pos);
    if (i < 0) continue;
    Start& s = starts_[static_cast<std::size_t>(i)];
    if (s.searching && !s.keyed) s.crc = RegisterOver(pos, end);
  }
}

// The key chains in 2^bits buckets by the key's low bits: small for a short
// run of start bytes, a bucket for every key when keys that share one cost
// a lookup too much. The keyed starts go over as they are.
void FrameSplitter::KeyTable(std::size_t mask) {
  std::vector<std::int32_t> keyed;
  for (std::size_t b = 0; b < keyHead_.Size(); ++b) {
    for (std::int32_t i = keyHead_[b]; i >= 0; i = starts_[static_cast<std::size_t>(i)].keyNext) keyed.push_back(i);
  }
  keyMask_ = mask;
  keyHead_ = Table16(mask + 1);
  keyMarks_.assign((mask + 1 + 63) / 64, 0);
  for (const std::int32_t i : keyed) Hash(i);
}

void FrameSplitter::Hash(std::int32_t i) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  s.keyed = true;
  s.keyPrev = -1;
  const std::size_t bucket = s.crc & keyMask_;
  s.keyNext = keyHead_[bucket];
  if (s.keyNext >= 0) starts_[static_cast<std::size_t>(s.keyNext)].keyPrev = i;
  keyHead_[bucket] = static_cast<std::int16_t>(i);
  keyMarks_[bucket >> 6] |= std::uint64_t{1} << (bucket & 63u);
}

// Decides what can be decided of binary start `i` in the general phase,
// then of each left neighbour whose next start it was.
void FrameSplitter::Settle(std::int32_t i) {
  while (i >= 0) {
    const Start& s = starts_[static_cast<std::size_t>(i)];
    if (s.verdict != Verdict::Unknown || s.phase != Phase::General) return;
    const Start* next = s.next >= 0 ? &starts_[static_cast<std::size_t>(s.next)] : nullptr;
    if (s.zero != 0 && (next == nullptr || s.At(s.zero) <= next->pos)) {
      i = Decide(i, Verdict::Checks, s.At(s.zero));
    } else if (next != nullptr && next->verdict == Verdict::Checks) {
      i = Decide(i, Verdict::Fails, next->pos);
    } else {
      return;
    }
  }
}

// Records a verdict; a failed frame leaves the list. Returns the left
// neighbour, whose next start this one was.
std::int32_t FrameSplitter::Decide(std::int32_t i, Verdict verdict, std::uint64_t end) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  StopSearch(i);
  s.verdict = verdict;
  s.end = s.Length(end);
  const std::int32_t left = s.prev;
  if (verdict == Verdict::Fails) Unlink(i);
  return left;
}

void FrameSplitter::Unlink(std::int32_t i) {
  Start& s = starts_[static_cast<std::size_t>(i)];
  if (!s.listed) return;
  if (s.prev >= 0) {
    starts_[static_cast<std::size_t>(s.prev)].next = s.next;
  } else {
    first_ = s.next;
  }
  if (s.next >= 0) {
    starts_[static_cast<std::size_t>(s.next)].prev = s.prev;
  } else {
    last_ = s.prev;
  }
  s.prev = s.next = -1;
  s.listed = false;
}

// End of input: the starts still undecided, from the last on, each as the
// bytes stop here (every start after it is decided by then).
void FrameSplitter::DecideAtEnd() {
  const std::uint64_t avail = Avail();
  for (std::int32_t i = last_; i >= 0;) {
    const Start& s = starts_[static_cast<std::size_t>(i)];
    const std::int32_t left = s.prev;
    if (s.verdict == Verdict::Unknown) {
      const Start* next = s.next >= 0 ? &starts_[static_cast<std::size_t>(s.next)] : nullptr;
      if (s.phase == Phase::General && s.zero != 0 && (next == nullptr || s.At(s.zero) <= next->pos)) {
        Decide(i, Verdict::Checks, s.At(s.zero));
      } else if (next != nullptr) {  // it checks: the first inner frame that does
        Decide(i, Verdict::Fails, next->pos);
      } else {
        // As it stands: a text frame by its sum, a binary one by its CRC,
        // which is not 0 there when that end was tried already.
        bool checks = false;
        if (s.phase == Phase::Text) {
          checks = TextChecks(s.pos, avail);
        } else if (s.phase != Phase::General || avail < s.At(s.firstEnd)) {
          checks = ChecksAsOneFrame(&held_[IndexOf(s.pos)], static_cast<std::size_t>(avail - s.pos));
        }
        Decide(i, checks ? Verdict::Checks : Verdict::Fails, avail);
      }
    }
    i = left;
  }
}

std::uint64_t FrameSplitter::FirstListedAfterBase() const {
  std::int32_t i = first_;
  if (i >= 0 && starts_[static_cast<std::size_t>(i)].pos == base_) i = starts_[static_cast<std::size_t>(i)].next;
  return i >= 0 ? starts_[static_cast<std::size_t>(i)].pos : 0;
}

// Where the frame at base_ ends, 0 while that is not decided.
std::uint64_t FrameSplitter::MainEnd(const Start& main) const {
  if (main.verdict == Verdict::Unknown) return 0;
  if (main.end != 0) return main.At(main.end);
  // A text frame that failed at its CR LF ends where the first frame inside
  // it that checks begins: the first start after it that does not fail,
  // once that one is decided.
  const std::int32_t i = first_;
  const std::uint64_t limit = main.At(main.limit);
  if (i < 0) return limit;
  const Start& inner = starts_[static_cast<std::size_t>(i)];
  if (inner.pos >= limit) return limit;
  return inner.verdict == Verdict::Checks ? inner.pos : 0;
}

bool FrameSplitter::TextChecks(std::uint64_t pos, std::uint64_t end) const {
  const std::uint64_t count = end - pos;
  if (count < 4) return false;
  const std::size_t at = IndexOf(pos);
  const std::size_t covered = static_cast<std::size_t>((count - 4) & 0xFFu);  // 8-bit count, as the parser
  const auto sum = static_cast<std::uint8_t>(sums_[at + covered] - sums_[at]);
  const std::size_t digits = IndexOf(end - 4);
  return static_cast<std::uint8_t>(0xFF - sum) ==
         protocol::HexPairToByte(reinterpret_cast<const char*>(&held_[digits]));
}

void FrameSplitter::Scan(bool atEnd, std::vector<Piece>& out) {
  if (atEnd) DecideAtEnd();
  while (Held() != 0) {
    if (!IsStart(At(base_))) {
      const std::uint64_t avail = Avail();
      std::uint64_t next = std::max(runScanned_, base_ + 1);
      while (next < avail && !IsStart(At(next))) ++next;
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
    const Start& main = starts_[static_cast<std::size_t>(slot_[base_ % kMaxFrame])];
    std::uint64_t end = MainEnd(main);
    // Its check passed where it ends when that is the end it checks at.
    const bool passed = main.verdict == Verdict::Checks && end == main.At(main.end);
    if (end == 0) {
      if (Held() < kMaxFrame) return;
      // Held kMaxFrame bytes undecided: it ends where the first frame inside
      // it that checks or may still check begins.
      end = FirstListedAfterBase();
      if (end == 0) end = base_ + kMaxFrame;
    }
    Emit(main.phase == Phase::Text ? PieceType::TextFrame : PieceType::BinaryFrame,
         static_cast<std::size_t>(end - base_), out, passed);
  }
}

// A frame's check as the records take it (protocol::CheckTextFrame or
// CheckBinaryFrame of its bytes), from what splitting has at hand: a text
// frame's sum from the running sums, a binary frame's CRC four bytes a step.
// A frame too short to hold its check fails without one (a "#" alone has no
// CRC of 0), as a run past kMaxFrame gives a byte a piece. One that passed
// where it ends is read off its check bytes: those and the computed check are
// then the same.
void FrameSplitter::TakeCheck(protocol::FrameCheck& c, PieceType type, std::size_t count, bool passed) const {
  const std::uint8_t* const bytes = held_.data() + start_;
  c = {};
  if (type == PieceType::TextFrame) {
    if (count < protocol::kTextCheckFromEnd) return;
    if (passed) {
      c.received = protocol::HexPairToByte(reinterpret_cast<const char*>(bytes) + count - protocol::kTextCheckFromEnd);
      c.computed = c.received;
      c.present = c.passed = true;
      return;
    }
    const std::size_t covered = (count - protocol::kTextCheckFromEnd) & 0xFFu;  // 8-bit count, as the parser
    const auto sum = static_cast<std::uint8_t>(sums_[start_ + covered] - sums_[start_]);
    c.present = true;
    c.computed = static_cast<std::uint8_t>(0xFF - sum);
    c.received = protocol::HexPairToByte(reinterpret_cast<const char*>(bytes) + count - protocol::kTextCheckFromEnd);
    c.passed = c.received == c.computed;
    return;
  }
  if (count < protocol::kBinaryCheckBytes) return;
  const std::size_t payload = count - protocol::kBinaryCheckBytes;
  if (passed) {
    c.received = static_cast<std::uint16_t>((bytes[payload] << 8) | bytes[payload + 1]);
    c.computed = c.received;
    c.present = c.passed = true;
    return;
  }
  const std::uint16_t r = Register(bytes, bytes + payload);
  c.present = true;
  // The records' CRC keeps its two bytes exchanged: first line byte high.
  c.computed = static_cast<std::uint16_t>((r >> 8) | (r << 8));
  c.received = static_cast<std::uint16_t>((bytes[payload] << 8) | bytes[payload + 1]);
  c.passed = CrcStep(CrcStep(r, bytes[payload]), bytes[payload + 1]) == 0;
}

void FrameSplitter::Emit(PieceType type, std::size_t count, std::vector<Piece>& out, bool passed) {
  Piece& piece = out.emplace_back();
  piece.type = type;
  if (!spare_.empty()) {
    piece.bytes.swap(spare_.back());
    spare_.pop_back();
  }
  const std::uint8_t* const first = held_.data() + start_;
  if (count == 1) {  // a run of start bytes past kMaxFrame: a byte a piece
    piece.bytes.clear();
    piece.bytes.push_back(*first);
  } else {
    piece.bytes.assign(first, first + count);
  }
  if (type != PieceType::Unreadable) {
    protocol::FrameCheck& c = piece.check ? *piece.check : piece.check.emplace();
    if (count < protocol::kBinaryCheckBytes) {  // a byte a piece past kMaxFrame: no check, and no call
      c = {};
    } else {
      TakeCheck(c, type, count, passed);
    }
  } else {
    piece.check.reset();
  }
  base_ += count;
  start_ += count;
  // The feed that brought the last byte: the first whose end reaches past it.
  // arrivals_ from firstArrival_ on cover the bytes not yet reported.
  while (arrivals_[firstArrival_].end < base_) ++firstArrival_;
  piece.lastByte = arrivals_[firstArrival_].time;
  if (arrivals_[firstArrival_].end == base_) ++firstArrival_;
  Drop(base_);
  if (Held() == 0) Compact();
}

// Forgets the starts before `to`, reported now.
void FrameSplitter::Drop(std::uint64_t to) {
  while (orderFrom_ < order_.size()) {
    const std::int32_t i = order_[orderFrom_];
    Start& s = starts_[static_cast<std::size_t>(i)];
    if (s.pos >= to) break;
    if (s.searching) StopSearch(i);
    if (s.listed) Unlink(i);
    s.used = false;
    slot_[s.pos % kMaxFrame] = -1;
    free_.push_back(i);
    ++orderFrom_;
  }
  if (orderFrom_ == order_.size()) {
    order_.clear();
    orderFrom_ = 0;
  } else if (orderFrom_ >= kMaxFrame) {  // a run of start bytes: only those held stay
    order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(orderFrom_));
    orderFrom_ = 0;
  }
  while (textFrom_ < textOpen_.size() && starts_[static_cast<std::size_t>(textOpen_[textFrom_])].pos < to) {
    ++textFrom_;
  }
  // A long run of text starts without CR LF: the list keeps only those held.
  if (textFrom_ == textOpen_.size()) {
    textOpen_.clear();
    textFrom_ = 0;
  } else if (textFrom_ >= kMaxFrame) {
    textOpen_.erase(textOpen_.begin(), textOpen_.begin() + static_cast<std::ptrdiff_t>(textFrom_));
    textFrom_ = 0;
  }
}

void FrameSplitter::Compact() {
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(start_));
  // In a run the sums are made when it ends.
  sums_.erase(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(std::min(start_, sums_.size())));
  start_ = 0;
  arrivals_.erase(arrivals_.begin(), arrivals_.begin() + static_cast<std::ptrdiff_t>(firstArrival_));
  firstArrival_ = 0;
}

// A run: the held bytes are all one start byte, and so are the bytes that
// come. Every start in it is undecided (each waits for the one after it),
// and what each has found depends only on how far it is from the last byte,
// so a run keeps no starts: its bytes are only held, and at kMaxFrame each
// byte ends the frame at the front a byte long, as every start after it may
// still check. When another byte comes, or the input ends, the starts are
// made as following the bytes one by one would have left them.
bool FrameSplitter::RunGoesOn(const std::uint8_t* data, std::size_t coming) const {
  const std::uint8_t b = data[0];
  if (!IsStart(b)) return false;
  if (Held() == 0) return coming >= 2 && data[1] == b;
  return lastStart_ + 1 == Avail() && lastStartByte_ == b && runFrom_ <= base_;
}

void FrameSplitter::BeginRun(std::uint8_t b) {
  Drop(Avail());
  for (std::vector<Due>& due : firstEnds_) due.clear();
  keys_ = false;
  marks_ = 0;
  sums_.clear();
  if (Held() == 0) runFrom_ = base_;
  lastStartByte_ = b;
  run_ = b;
}

std::size_t FrameSplitter::RunBytes(const std::uint8_t* data, std::size_t count, std::vector<Piece>& out) {
  const PieceType type = run_ == kTextStart ? PieceType::TextFrame : PieceType::BinaryFrame;
  std::size_t n = 0;
  while (n < count && data[n] == run_) ++n;
  for (std::size_t k = 0; k < n; ++k) {
    held_.push_back(run_);
    if (Held() >= kMaxFrame) Emit(type, 1, out);
    if (start_ >= kMaxFrame) Compact();
  }
  lastStart_ = Avail() - 1;
  return n;
}

void FrameSplitter::EndRun() {
  const std::uint8_t b = run_;
  run_ = 0;
  sums_.assign(held_.size() + 1, 0);
  for (std::size_t k = start_; k < held_.size(); ++k) sums_[k + 1] = static_cast<std::uint8_t>(sums_[k] + held_[k]);
  const std::uint64_t avail = Avail();
  markBase_ = avail;
  marks_ = 0;
  if (b == kTextStart) {
    for (std::uint64_t pos = base_; pos < avail; ++pos) AddStart(pos, b);
    return;
  }
  // By length k from the last byte back: the register over those k bytes,
  // and the first length from kShortestOther on where it is 0 ("#" is a
  // type without a usual length).
  const std::size_t n = Held();
  runCrc_.resize(n + 1);
  runZero_.resize(n + 1);
  std::uint16_t r = 0xFFFF;
  std::uint16_t zero = 0;
  std::size_t active = 0;
  for (std::size_t k = 1; k <= n; ++k) {
    r = CrcStep(r, b);
    if (zero == 0 && k >= kShortestOther && r == 0) zero = static_cast<std::uint16_t>(k);
    runCrc_[k] = r;
    runZero_[k] = zero;
    if (k >= kShortestOther && zero == 0) ++active;
  }
  // Keyed with the origin here, where each register is its start's key (set
  // once the starts are made: a start that stops searching before the others
  // are made would end it).
  const bool keyed = active > kDirectSearches;
  if (keyed && keyHead_.Size() == 0) KeyTable(kFirstKeys);
  for (std::uint64_t pos = base_; pos < avail; ++pos) {
    const auto k = static_cast<std::size_t>(avail - pos);
    AddStart(pos, b);
    const std::int32_t i = last_;
    Start& s = starts_[static_cast<std::size_t>(i)];
    s.crc = runCrc_[k];
    if (k == 1) {  // its type comes next
      Mark(avail);
      continue;
    }
    s.firstEnd = static_cast<std::uint16_t>(kShortestOther);
    s.phase = Phase::General;
    if (k < kShortestOther) {
      firstEnds_[static_cast<std::size_t>((pos + kShortestOther) % kFirstEndSlots)].push_back({i, pos});
      Mark(pos + kShortestOther - 1);
    } else if (runZero_[k] != 0) {
      StopSearch(i);
      s.zero = runZero_[k];
    } else if (keyed) {
      Hash(i);
    } else {
      AddDirect(i);
    }
  }
  if (keyed) {
    keys_ = true;
    key_ = 0;
    keyStep_ = 0;
    keyColumns_ = Keys().columns.data();
    keyInitials_ = Keys().initials.data();
  }
}

void FrameSplitter::Feed(const std::uint8_t* data, std::size_t count, MonoTime now,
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
    if (run_ == 0 && RunGoesOn(data, count)) BeginRun(*data);
    if (run_ != 0) {
      const std::size_t n = RunBytes(data, count, out);
      data += n;
      count -= n;
      if (count == 0) break;
      EndRun();
    }
    const std::size_t room = kMaxFrame - Held();
    const std::size_t n = std::min(count, room);
    const std::size_t from = held_.size();
    if (n == 1) {  // a byte a time once kMaxFrame bytes are held
      held_.push_back(*data);
    } else {
      held_.insert(held_.end(), data, data + n);
    }
    Take(from);
    data += n;
    count -= n;
    Scan(false, out);
  }
}

// Kept: as many as the held bytes can make pieces, each small enough that
// what is kept stays a few hundred KiB at most.
void FrameSplitter::Recycle(std::vector<Piece>& used) {
  constexpr std::size_t kSpareBytes = 64;
  for (Piece& p : used) {
    if (spare_.size() >= kMaxFrame) break;
    if (p.bytes.capacity() == 0 || p.bytes.capacity() > kSpareBytes) continue;
    spare_.push_back(std::move(p.bytes));
  }
  used.clear();
}

void FrameSplitter::Poll(MonoTime now, std::vector<Piece>& out) {
  const auto deadline = Deadline();
  if (deadline && now >= *deadline) Flush(out);
}

void FrameSplitter::Flush(std::vector<Piece>& out) {
  if (run_ != 0) EndRun();
  Scan(true, out);
  Compact();
}

void FrameSplitter::Reset() {
  // Every start held leaves the tables (slots, key chains) as it found them.
  Drop(Avail() + 1);
  for (std::vector<Due>& due : firstEnds_) due.clear();
  starts_.clear();
  free_.clear();
  held_.clear();
  sums_.assign(1, 0);
  start_ = 0;
  base_ = 0;
  runScanned_ = 0;
  marks_ = 0;
  markBase_ = 0;
  order_.clear();
  orderFrom_ = 0;
  first_ = last_ = -1;
  textOpen_.clear();
  textFrom_ = 0;
  searching_ = 0;
  direct_.clear();
  directCrc_.clear();
  found_.clear();
  keys_ = false;
  key_ = 0;
  keyStep_ = 0;
  arrivals_.clear();
  firstArrival_ = 0;
  lastStart_ = ~std::uint64_t{0};
  lastStartByte_ = 0;
  runFrom_ = 0;
  run_ = 0;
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
