// Frame records: the check exactly as the response parsers make it, the
// values through the parsers' own field readers, the check values as the
// line carries them and as computed.
#include "stream/frame_record.h"

#include <limits>

#include "protocol/frame_checks.h"
#include "protocol/response_parser.h"

namespace kova::stream {
namespace {

using protocol::FrameValues;

// Text: the byte the two digits before CR LF stand for, and Checksum8 over
// what precedes them (with the parser's 8-bit count).
void CheckText(FrameRecord& r, std::uint16_t length) {
  const std::uint8_t* frame = r.raw.data();
  if (length < 4) return;  // too short to hold a check: fails, as in the parser
  const std::uint8_t received = protocol::HexPairToByte(reinterpret_cast<const char*>(frame) + length - 4);
  const std::uint8_t computed =
      protocol::Checksum8(frame, static_cast<std::uint8_t>(length - 4));
  r.checkReceived = HexUpper(&received, 1);
  r.checkComputed = HexUpper(&computed, 1);
  r.check = received == computed ? Check::Ok : Check::Bad;
}

// Binary: the two CRC bytes in line order, and the CRC of what precedes them
// in the same order (high-order byte of Crc16 first). The verdict is the
// parser's own test, the CRC over the whole frame being 0.
void CheckBinary(FrameRecord& r, std::uint16_t length) {
  const std::uint8_t* frame = r.raw.data();
  r.check = protocol::Crc16(frame, length) == 0 ? Check::Ok : Check::Bad;
  if (length < 2) return;
  const std::uint16_t computed = protocol::Crc16(frame, static_cast<std::uint16_t>(length - 2));
  const std::uint8_t line[] = {static_cast<std::uint8_t>(computed >> 8),
                               static_cast<std::uint8_t>(computed & 0xFF)};
  r.checkReceived = HexUpper(frame + length - 2, 2);
  r.checkComputed = HexUpper(line, 2);
}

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
      if (length > 4) r.command = v.letter;  // the letter is byte 4
      return;
  }
}

FrameRecord MakeFrame(Framing framing, const std::uint8_t* bytes, std::size_t length,
                      MonoTime mono, WallTime wall) {
  FrameRecord r;
  r.mono = mono;
  r.wall = wall;
  r.framing = framing;
  r.raw.assign(bytes, bytes + length);
  if (length >= 2) {
    r.kind = bytes[1] == 0x20 ? Kind::Data : bytes[1] == 'c' ? Kind::Reply : Kind::Other;
  } else {
    r.kind = Kind::Other;
  }
  // The parsers take 16-bit lengths; a longer piece is no frame they accept.
  if (length > std::numeric_limits<std::uint16_t>::max()) return r;
  const auto n = static_cast<std::uint16_t>(length);
  if (framing == Framing::Text) {
    CheckText(r, n);
    if (r.Passed()) TakeValues(r, protocol::ReadAsciiValues(r.raw.data(), n), n);
  } else {
    CheckBinary(r, n);
    if (r.Passed()) TakeValues(r, protocol::ReadBinaryValues(r.raw.data(), n), n);
  }
  return r;
}

}  // namespace

FrameRecord MakeRecord(const Piece& piece, WallTime wall) {
  const std::uint8_t* bytes = piece.bytes.data();
  const std::size_t n = piece.bytes.size();
  switch (piece.type) {
    case PieceType::TextFrame:
      return MakeFrame(Framing::Text, bytes, n, piece.lastByte, wall);
    case PieceType::BinaryFrame:
      return MakeFrame(Framing::Binary, bytes, n, piece.lastByte, wall);
    case PieceType::Unreadable:
      break;
  }
  return MakeUnreadableRecord(bytes, n, piece.lastByte, wall);
}

FrameRecord MakeFrameRecord(const std::uint8_t* frame, std::size_t length, MonoTime mono,
                            WallTime wall) {
  if (length == 0) return MakeUnreadableRecord(frame, 0, mono, wall);
  return MakeFrame(frame[0] == '$' ? Framing::Text : Framing::Binary, frame, length, mono, wall);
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

std::string HexUpper(const std::uint8_t* bytes, std::size_t count) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string HexUpper(const std::vector<std::uint8_t>& bytes) { return HexUpper(bytes.data(), bytes.size()); }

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

const char* Name(Check check) { return check == Check::Ok ? "ok" : "bad"; }

}  // namespace kova::stream
