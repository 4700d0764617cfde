// Frame records: what one piece of the stream was, in the terms every front
// end shows (the monitor window, kova's output, MQTT, the CSV recorder).
// Values are read with the response parser's own field readers, so a record
// and the dialog never disagree on a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame_grammar.h"
#include "protocol/response_parser.h"
#include "stream/frame_splitter.h"

namespace kova::stream {

enum class Framing { Text, Binary };
// data: byte 1 blank; reply: byte 1 "c"; other: any other byte 1;
// unreadable: a run outside frames. A frame whose check failed keeps the kind
// its byte 1 gives.
enum class Kind { Data, Reply, Other, Unreadable };
enum class Check { Ok, Bad };

struct FrameRecord {
  MonoTime mono{};  // the time of its last byte
  WallTime wall{};
  Kind kind = Kind::Unreadable;
  Framing framing = Framing::Text;  // not meaningful for unreadable runs
  Check check = Check::Bad;         // not meaningful for unreadable runs
  // The check as received and as computed over the bytes before it, in
  // uppercase hex: two digits for a text checksum (the value the two digits
  // on the line stand for), four for the two CRC bytes in line order. Empty
  // for unreadable runs and for frames too short to hold a check.
  std::string checkReceived;
  std::string checkComputed;
  // Values, present only in frames that passed their check, as the response
  // parser reads them: T and RH from every data frame, AH, TAH and DEWP from
  // the long ones; a reply's command letter, and tt, trh, tah from target
  // replies.
  std::optional<float> T, RH, AH, TAH, DEWP;
  std::optional<char> command;
  std::optional<float> tt, trh, tah;
  // The same values as the parsers' field readers gave them, for the dialog's
  // panes (which show them without reading the frame again).
  protocol::FrameValues values;
  std::vector<std::uint8_t> raw;

  bool IsFrame() const { return kind != Kind::Unreadable; }
  bool Passed() const { return IsFrame() && check == Check::Ok; }
};

// A record of one piece; `wall` is the wall-clock time of its last byte.
FrameRecord MakeRecord(const Piece& piece, WallTime wall);
// A record of a frame taken whole (the dialog's settled block), framing from
// its first byte ("$" text, anything else binary).
FrameRecord MakeFrameRecord(const std::uint8_t* frame, std::size_t length, MonoTime mono,
                            WallTime wall);
// The same, for a frame whose check is already known (the settled block
// that checked whole).
FrameRecord MakeFrameRecord(const std::uint8_t* frame, std::size_t length,
                            const protocol::FrameCheck& check, MonoTime mono, WallTime wall);
FrameRecord MakeUnreadableRecord(const std::uint8_t* bytes, std::size_t length, MonoTime mono,
                                 WallTime wall);

// Shows a frame's record as the response parsers show that frame, from the
// check and values the record carries: its bytes are put at the start of
// `buffer` (`capacity` bytes, more than the frame: the parser writes a zero
// after it), then ParseAsciiFrame or ParseBinaryFrame, by its framing, runs
// on `view`. An unreadable run shows nothing.
void ParseRecord(protocol::FrameView& view, const FrameRecord& record, std::uint8_t* buffer,
                 std::size_t capacity);

// The wall-clock time that corresponds to `mono`, from one reading of both
// clocks now.
WallTime WallTimeOf(MonoTime mono);

// Names as the writers give them: "text"/"binary", "data"/"reply"/"other"/
// "unreadable", "ok"/"bad".
const char* Name(Framing framing);
const char* Name(Kind kind);
const char* Name(Check check);

}  // namespace kova::stream
