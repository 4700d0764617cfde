// Frame records: the check exactly as the response parsers make it (the
// frame grammar's), computed once; the values through the parsers' own field
// readers, read once; the check values as the line carries them and as
// computed.
#include "stream/frame_record.h"

#include <algorithm>
#include <limits>

#include "protocol/frame_grammar.h"
#include "protocol/response_parser.h"
#include "text/hex.h"

namespace kova::stream {
namespace {

using protocol::FrameValues;

// The check values as the writers show them: two hex digits for a text
// checksum, four for the two CRC bytes in line order.
void TakeCheck(FrameRecord& r, const protocol::FrameCheck& c) {
  // The verdict is stored before the early return, so a frame with no check still gets one while
  // both hex strings stay empty.
  r.check = c.passed ? Check::Ok : Check::Bad;
  if (!c.present) return;
  const bool textFraming = r.framing == Framing::Text;
  const std::uint32_t mask = textFraming ? 0xFFu : 0xFFFFu;
  const int digits = textFraming ? 2 : 4;
  r.checkReceived = text::HexNumber(static_cast<std::uint32_t>(c.received) & mask, digits);
  r.checkComputed = text::HexNumber(static_cast<std::uint32_t>(c.computed) & mask, digits);
}

// Copies only what the frame carries, so the optionals left empty show what was absent. The cases
// fall through from the fuller set to the smaller: five readings also take T and RH, and a target
// reply also takes its letter.
void TakeValues(FrameRecord& r, const FrameValues& v, std::uint16_t length) {
  switch (v.carries) {
    case FrameValues::Carries::Nothing:
      return;
    case FrameValues::Carries::FiveReadings:
      r.AH = v.AH;
      r.TAH = v.TAH;
      r.DEWP = v.DEWP;
      [[fallthrough]];
    case FrameValues::Carries::TwoReadings:
      r.T = v.T;
      r.RH = v.RH;
      return;
    case FrameValues::Carries::Target:
      r.tt = v.tt;
      r.trh = v.trh;
      r.tah = v.tah;
      [[fallthrough]];
    case FrameValues::Carries::Letter:
      // A frame of 4 bytes ends at index 3, so its command stays empty.
      if (length > 4) r.command = v.letter;  // the letter is byte 4
      return;
  }
}

// The shared builder behind MakeRecord and both MakeFrameRecord overloads. It fills the record in
// stages, and each early return leaves a usable one: raw bytes and kind first, then the check,
// then the values if the check passed. A null known means the check is computed here.
FrameRecord MakeFrame(Framing framing, const std::uint8_t* bytes, std::size_t length,
                      const protocol::FrameCheck* known, MonoTime mono, WallTime wall) {
  FrameRecord r;
  r.mono = mono;
  r.wall = wall;
  r.framing = framing;
  r.raw.assign(bytes, bytes + length);
  if (length > protocol::kTypeOffset) {
    const std::uint8_t type = bytes[protocol::kTypeOffset];
    r.kind = type == protocol::kDataMark ? Kind::Data : type == protocol::kReplyMark ? Kind::Reply : Kind::Other;
  } else {
    // Set explicitly because the default kind is Unreadable: a lone start byte must still count as
    // a frame in IsFrame.
    r.kind = Kind::Other;
  }
  // The parsers take 16-bit lengths; a longer piece is no frame they accept.
  if (length > std::numeric_limits<std::uint16_t>::max()) return r;
  // Narrowed only after the limit test, since 65536 would become 0 here. An oversized frame has
  // already returned with its bytes and the default Bad check.
  const auto n = static_cast<std::uint16_t>(length);
  const bool text = framing == Framing::Text;
  TakeCheck(r, known != nullptr ? *known
                                : text ? protocol::CheckTextFrame(bytes, n) : protocol::CheckBinaryFrame(bytes, n));
  if (!r.Passed()) return r;
  r.values = text ? protocol::ReadAsciiValues(r.raw.data(), n) : protocol::ReadBinaryValues(r.raw.data(), n);
  TakeValues(r, r.values, n);
  return r;
}

}  // namespace

FrameRecord MakeRecord(const Piece& piece, WallTime wall) {
  const std::uint8_t* bytes = piece.bytes.data();
  const std::size_t n = piece.bytes.size();
  switch (piece.type) {
    case PieceType::TextFrame:
      // The splitter's check is lent by pointer for the call, which saves a second computation; a
      // piece without one passes null.
      return MakeFrame(Framing::Text, bytes, n, piece.check ? &*piece.check : nullptr, piece.lastByte, wall);
    case PieceType::BinaryFrame:
      return MakeFrame(Framing::Binary, bytes, n, piece.check ? &*piece.check : nullptr, piece.lastByte, wall);
    case PieceType::Unreadable:
      break;
  }
  return MakeUnreadableRecord(bytes, n, piece.lastByte, wall);
}

FrameRecord MakeFrameRecord(const std::uint8_t* frame, std::size_t length, MonoTime mono,
                            WallTime wall) {
  // Tested before frame[0] is read, so an empty block may come with a null pointer.
  if (length == 0) return MakeUnreadableRecord(frame, 0, mono, wall);
  return MakeFrame(frame[0] == protocol::kTextStart ? Framing::Text : Framing::Binary, frame, length,
                   nullptr, mono, wall);
}

// The given check is not recomputed: if it says passed, values are read, so it must belong to
// these same bytes.
FrameRecord MakeFrameRecord(const std::uint8_t* frame, std::size_t length,
                            const protocol::FrameCheck& check, MonoTime mono, WallTime wall) {
  if (length == 0) return MakeUnreadableRecord(frame, 0, mono, wall);
  return MakeFrame(frame[0] == protocol::kTextStart ? Framing::Text : Framing::Binary, frame, length,
                   &check, mono, wall);
}

FrameRecord MakeUnreadableRecord(const std::uint8_t* bytes, std::size_t length, MonoTime mono,
                                 WallTime wall) {
  FrameRecord r;
  r.mono = mono;
  r.wall = wall;
  r.kind = Kind::Unreadable;
  if (length > 0) r.raw.assign(bytes, bytes + length);
  return r;
}

void ParseRecord(protocol::FrameView& view, const FrameRecord& record, std::uint8_t* buffer,
                 std::size_t capacity) {
  // Equality is refused too, to leave room for the closing zero: a 256-byte buffer takes at most
  // 255 bytes. On refusal neither view nor buffer is touched.
  if (!record.IsFrame() || record.raw.size() >= capacity) return;
  std::copy(record.raw.begin(), record.raw.end(), buffer);
  const auto n = static_cast<std::uint16_t>(record.raw.size());  // capacity is below 65536 in use
  // A failed record hands over false with default values, as MakeFrame returned before reading
  // any.
  const protocol::CheckedFrame checked{record.Passed(), record.values};
  if (record.framing == Framing::Text) {
    protocol::ParseAsciiFrame(view, buffer, n, capacity, checked);
  } else {
    protocol::ParseBinaryFrame(view, buffer, n, capacity, checked);
  }
}

// Goes by age, as the two clocks have unrelated origins: a mono 200 ms old gives the system time
// now less 200 ms. A system clock that was reset since then shifts the result with it.
WallTime WallTimeOf(MonoTime mono) {
  const auto age = std::chrono::steady_clock::now() - mono;
  return std::chrono::system_clock::now() -
         std::chrono::duration_cast<std::chrono::system_clock::duration>(age);
}

const char* Name(Framing framing) { return framing == Framing::Text ? "text" : "binary"; }

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::Data:
      return "data";
    case Kind::Reply:
      return "reply";
    case Kind::Other:
      return "other";
    case Kind::Unreadable:
      break;
  }
  return "unreadable";
}

// Unreadable runs keep the default Bad and so read "bad" here; IsFrame tells them apart.
const char* Name(Check check) { return check == Check::Ok ? "ok" : "bad"; }

}  // namespace kova::stream
