// Frame records: kind, check and check values, and the values the response
// parser reads, over the frame examples of both framings.
#include "stream/frame_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/response_parser.h"
#include "stream_support.h"

namespace kova::stream {
namespace {

using protocol::test::RecordingView;
using test::Ascii;
using test::BinaryFrame;
using test::Bytes;
using test::Hex;
using test::PutFloat;
using test::RecordOf;
using test::TextFrame;

using F = std::optional<float>;

// These tests compare the records made from frames with two sources: a table of expected fields,
// and the values the response parser stores for the same bytes. Cases builds the table, and
// ExpectValue compares optional readings in presence as well as value. The parser test feeds one
// frame both to RecordOf and to the parser, whose results a RecordingView collects. The last tests
// build records straight from pieces and unreadable bytes, and convert a monotonic time to wall
// time.
struct Expected {
  const char* name;
  Bytes frame;
  Framing framing;
  Kind kind;
  Check check;
  const char* received;
  const char* computed;
  F T, RH, AH, TAH, DEWP;
  std::optional<char> command;
  F tt, trh, tah;
};

// The fields are little-endian floats after the two bytes "# ": 00 00 C8 41 is 25.0 and 00 00 48
// 42 is 50.0. The last two bytes, 24 8B, are the CRC.
Bytes SpecBinaryData() {
  return Hex("23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B");
}

std::vector<Expected> Cases() {
  // Only the last CRC byte changes, so this row receives 248C while the computed value stays 248B.
  Bytes badCrc = SpecBinaryData();
  badCrc.back() = 0x8C;
  // An empty value means the record must not carry the field at all, which differs from carrying
  // 0.
  const F no;
  // The text check is the complement of the byte sum: "$cmda" adds up to 441, which is B9 in its
  // low byte, and FF - B9 gives 46. Digits that are not hexadecimal are received as 00, and a
  // frame too short for a check leaves both texts empty. A failed check leaves every value empty,
  // even where the numbers could be read.
  return {
      {"short text data", Ascii("$ 25.3 45.606\r\n"), Framing::Text, Kind::Data, Check::Ok, "06",
       "06", 25.3f, 45.6f, no, no, no, {}, no, no, no},
      {"text data, wrong digits", Ascii("$ 25.3 45.607\r\n"), Framing::Text, Kind::Data,
       Check::Bad, "07", "06", no, no, no, no, no, {}, no, no, no},
      {"long text data, lowercase digits", Ascii("$ 25.3 45.6 10.52  12.34  14.2b3\r\n"),
       Framing::Text, Kind::Data, Check::Ok, "B3", "B3", 25.3f, 45.6f, 10.52f, 12.34f, 14.2f, {},
       no, no, no},
      {"text digits that are no hex digits", Ascii("$ 1.0zz\r\n"), Framing::Text, Kind::Data,
       Check::Bad, "00", "2C", no, no, no, no, no, {}, no, no, no},
      {"text read-target reply", Ascii("$cmdb 25.0 50.0 11.5068\r\n"), Framing::Text,
       Kind::Reply, Check::Ok, "68", "68", no, no, no, no, no, 'b', 25.0f, 50.0f, 11.5f},
      {"text mode-change reply", TextFrame("$cmda"), Framing::Text, Kind::Reply, Check::Ok, "46",
       "46", no, no, no, no, no, 'a', no, no, no},
      {"text reply, unknown letter", TextFrame("$cmdd"), Framing::Text, Kind::Reply, Check::Ok,
       "43", "43", no, no, no, no, no, 'd', no, no, no},
      {"text frame of another kind", TextFrame("$x 1.0"), Framing::Text, Kind::Other, Check::Ok,
       "B4", "B4", no, no, no, no, no, {}, no, no, no},
      {"text too short for a check", Ascii("$\r\n"), Framing::Text, Kind::Other, Check::Bad, "",
       "", no, no, no, no, no, {}, no, no, no},
      {"binary data", SpecBinaryData(), Framing::Binary, Kind::Data, Check::Ok, "248B", "248B",
       25.0f, 50.0f, 11.5f, 12.25f, 14.0f, {}, no, no, no},
      {"binary data, wrong CRC", badCrc, Framing::Binary, Kind::Data, Check::Bad, "248C", "248B",
       no, no, no, no, no, {}, no, no, no},
      {"binary read-target reply",
       Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F"), Framing::Binary,
       Kind::Reply, Check::Ok, "AF0F", "AF0F", no, no, no, no, no, 'g', 25.0f, 50.0f, 11.5f},
      {"binary mode-change reply", BinaryFrame(Ascii("#cmdf")), Framing::Binary, Kind::Reply,
       Check::Ok, "C4B4", "C4B4", no, no, no, no, no, 'f', no, no, no},
      {"binary lone start byte", Ascii("#"), Framing::Binary, Kind::Other, Check::Bad, "", "", no,
       no, no, no, no, {}, no, no, no},
  };
}

void ExpectValue(const char* name, const F& got, const F& want) {
  // A failed ASSERT leaves only this helper, which keeps the dereference below from touching an
  // empty value. The caller goes on to the next field.
  ASSERT_EQ(got.has_value(), want.has_value()) << name;
  if (want) {
    // Exact comparison is meant: the record must hold the same single precision value as the
    // literal, not one close to it.
    EXPECT_EQ(*got, *want) << name;
  }
}

TEST(FrameRecord, KindCheckAndValuesOfEachExample) {
  for (const Expected& e : Cases()) {
    SCOPED_TRACE(e.name);
    const FrameRecord r = RecordOf(e.frame);
    EXPECT_TRUE(r.IsFrame());
    EXPECT_EQ(r.framing, e.framing);
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.check, e.check);
    EXPECT_EQ(r.checkReceived, e.received);
    EXPECT_EQ(r.checkComputed, e.computed);
    EXPECT_EQ(r.raw, e.frame);
    ExpectValue("T", r.T, e.T);
    ExpectValue("RH", r.RH, e.RH);
    ExpectValue("AH", r.AH, e.AH);
    ExpectValue("TAH", r.TAH, e.TAH);
    ExpectValue("DEWP", r.DEWP, e.DEWP);
    EXPECT_EQ(r.command, e.command);
    ExpectValue("tt", r.tt, e.tt);
    ExpectValue("trh", r.trh, e.trh);
    ExpectValue("tah", r.tah, e.tah);
  }
}

// A passing binary frame's two check values are the same four digits, the
// CRC bytes in line order; a changed CRC byte shows in the received one only.
TEST(FrameRecord, BinaryCheckValuesInLineOrder) {
  const Bytes frame = BinaryFrame(Ascii("#cmdf"));
  const FrameRecord r = RecordOf(frame);
  char line[5];
  // The body is five bytes, so the CRC sits at 5 and 6. Two digits for each byte keep leading
  // zeros, and the array has room for four digits and the terminator.
  std::snprintf(line, sizeof line, "%02X%02X", frame[5], frame[6]);
  EXPECT_EQ(r.checkReceived, line);
  EXPECT_EQ(r.checkComputed, line);

  Bytes damaged = frame;
  // The body stays as it was, so the computed value must not move. Only the received one follows
  // the flipped bit.
  damaged[5] ^= 0x01;
  const FrameRecord bad = RecordOf(damaged);
  EXPECT_EQ(bad.check, Check::Bad);
  std::snprintf(line, sizeof line, "%02X%02X", damaged[5], damaged[6]);
  EXPECT_EQ(bad.checkReceived, line);
  EXPECT_EQ(bad.checkComputed, r.checkComputed);
  EXPECT_FALSE(bad.command);
}

// One decoder: every value a record carries is the value the parser stores
// for the same frame, including the readings of odd frames (a text number
// that single precision rounds, binary fields that reach into the CRC).
TEST(FrameRecord, ValuesAreThoseTheParserStores) {
  // The body is 2 + 3 * 4 = 14 bytes and the CRC takes 14 and 15. TAH would cover 14 to 17, half
  // of it past the end, and DEWP starts at 18.
  Bytes shortBinary = Ascii("# ");
  PutFloat(shortBinary, 21.5f);
  PutFloat(shortBinary, 40.25f);
  PutFloat(shortBinary, 9.0f);
  shortBinary = BinaryFrame(shortBinary);  // TAH and DEWP lie in the CRC or beyond it
  // Here tt covers 5 to 8 and the CRC 9 and 10, so trh begins on the CRC and tah at 13, past the
  // 11 bytes of the frame.
  Bytes targetCutShort = Ascii("#cmdh");
  PutFloat(targetCutShort, 30.5f);
  targetCutShort = BinaryFrame(targetCutShort);  // trh and tah start in the CRC or beyond
  // The text rows include 1e39, which is beyond single precision, an x where a number belongs, and
  // a target reply with one value out of three. The record has to treat each as the parser does.
  const std::vector<Bytes> frames = {
      Ascii("$ 2.15 45.608\r\n"),
      Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n"),
      TextFrame("$ 1e39 -7.25 3  x  .5"),
      TextFrame("$cmdc 19.95 60.0 8.125"),
      TextFrame("$cmdb 25.0"),
      SpecBinaryData(),
      shortBinary,
      targetCutShort,
  };
  for (const Bytes& frame : frames) {
    SCOPED_TRACE(std::string(frame.begin(), frame.end()));
    RecordingView view;
    // The bytes after the frame are the digit 7, so a text reader that ran past the end would pick
    // up extra digits instead of stopping at a zero.
    std::vector<std::uint8_t> buffer(4608, '7');
    std::copy(frame.begin(), frame.end(), buffer.begin());
    const auto n = static_cast<std::uint16_t>(frame.size());
    if (frame[0] == '$') protocol::ParseAsciiFrame(view, buffer.data(), n, buffer.size());
    else protocol::ParseBinaryFrame(view, buffer.data(), n, buffer.size());
    // If the parser refused the frame, the readings compared below would not come from it.
    ASSERT_EQ(view.turns, 1) << "the parser accepts the frame";

    const FrameRecord r = RecordOf(frame);
    ASSERT_TRUE(r.Passed());
    const protocol::DeviceReadings& d = view.readings;
    ASSERT_EQ(r.T.has_value(), r.kind == Kind::Data);
    if (r.T) {
      EXPECT_EQ(*r.T, d.T);
      EXPECT_EQ(*r.RH, d.RH);
      // The long set counts as read when the parser's first recorded text names AH. AH, TAH and
      // DEWP come together, so this one test guards all three dereferences below.
      EXPECT_EQ(r.AH.has_value(), !view.parsed.empty() && view.parsed[0].find("AH=") != std::string::npos);
      if (r.AH) {
        EXPECT_EQ(*r.AH, d.AH);
        EXPECT_EQ(*r.TAH, d.TAH);
        EXPECT_EQ(*r.DEWP, d.DEWP);
      }
    }
    // The three targets also come together: with tt present, trh and tah are read without a test
    // of their own.
    if (r.tt) {
      EXPECT_EQ(*r.tt, d.tt);
      EXPECT_EQ(*r.trh, d.trh);
      EXPECT_EQ(*r.tah, d.tah);
      ASSERT_EQ(view.messages.size(), 1u);
      EXPECT_EQ(view.messages[0][0], *r.command);
    }
  }
  // The rounding the parser's text shows: 2.15 is stored as 2.1500000953674316.
  EXPECT_EQ(*RecordOf(Ascii("$ 2.15 45.608\r\n")).T, 2.15f);
}

TEST(FrameRecord, UnreadableRunsAndPieces) {
  const Bytes junk = Ascii("xy\r\n");
  // A fixed time far from the running clock shows that the record keeps the time it is given.
  const MonoTime t = MonoTime{} + std::chrono::seconds(7);
  const FrameRecord u = MakeUnreadableRecord(junk.data(), junk.size(), t, test::Wall());
  EXPECT_FALSE(u.IsFrame());
  EXPECT_FALSE(u.Passed());
  EXPECT_EQ(u.kind, Kind::Unreadable);
  EXPECT_EQ(u.raw, junk);
  EXPECT_TRUE(u.checkReceived.empty());
  EXPECT_EQ(u.mono, t);

  // Pieces made by hand carry no check: the record makes it.
  Piece text{PieceType::TextFrame, Ascii("$ 25.3 45.606\r\n"), t, std::nullopt};
  // The monotonic time comes from the piece, while the wall time is the caller's argument.
  const FrameRecord fromText = MakeRecord(text, test::Wall(5));
  EXPECT_EQ(fromText.framing, Framing::Text);
  EXPECT_TRUE(fromText.Passed());
  EXPECT_EQ(fromText.mono, t);
  EXPECT_EQ(fromText.wall, test::Wall(5));

  Piece binary{PieceType::BinaryFrame, SpecBinaryData(), t, std::nullopt};
  EXPECT_EQ(MakeRecord(binary, test::Wall()).framing, Framing::Binary);
  EXPECT_TRUE(MakeRecord(binary, test::Wall()).Passed());

  Piece run{PieceType::Unreadable, junk, t, std::nullopt};
  const FrameRecord fromRun = MakeRecord(run, test::Wall());
  EXPECT_EQ(fromRun.kind, Kind::Unreadable);
  EXPECT_EQ(fromRun.raw, junk);
}

TEST(FrameRecord, WallTimeOfAnEarlierMonotonicTime) {
  const auto before = std::chrono::system_clock::now();
  const WallTime w = WallTimeOf(std::chrono::steady_clock::now() - std::chrono::seconds(5));
  const auto after = std::chrono::system_clock::now();
  // The conversion runs between the two clock readings, so the result lies between them less 5 s,
  // with 100 ms to spare on each side. With before at 100.000 s and after at 100.002 s, anything
  // from 94.900 to 95.102 passes.
  EXPECT_GE(w, before - std::chrono::seconds(5) - std::chrono::milliseconds(100));
  EXPECT_LE(w, after - std::chrono::seconds(5) + std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace kova::stream
