// Response parser against a recording view: the frames of both framings,
// their checks, and the bounds of the receive buffer.
#include "protocol/response_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "protocol/frame_checks.h"
#include "protocol/numbers.h"
#include "test_support.h"

namespace kova::protocol {
namespace {

using test::Ascii;
using test::AsString;
using test::Bytes;
using test::Hex;
using test::RecordingView;

constexpr std::size_t kReceiveBuffer = 4608;
const std::string kDeg = "\xA1\xC9";

// Closes a text body with its checksum digits (uppercase) and CR LF.
Bytes TextFrame(const std::string& body) {
  Bytes b = Ascii(body);
  const std::uint8_t sum = Checksum8(b.data(), static_cast<std::uint8_t>(b.size()));
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum);
  return Ascii(body + digits + "\r\n");
}

// Closes a binary body with its CRC, high-order byte first.
Bytes BinaryFrame(Bytes b) {
  const std::uint16_t crc = Crc16(b.data(), static_cast<std::uint16_t>(b.size()));
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  b.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return b;
}

void PutFloat(Bytes& b, float v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);  // the test machines are little-endian
  b.insert(b.end(), raw, raw + 4);
}

// A receive buffer of the program's size whose stale contents (what earlier
// frames left) are all digits to its very end, as the worst case for a reader.
class ParserTest : public ::testing::Test {
 protected:
  ParserTest() : buffer_(std::make_unique<std::uint8_t[]>(kReceiveBuffer)) {
    std::memset(buffer_.get(), '9', kReceiveBuffer);
  }

  void Text(const Bytes& frame) { Parse(frame, true); }
  void Binary(const Bytes& frame) { Parse(frame, false); }

  void Parse(const Bytes& frame, bool text) {
    std::copy(frame.begin(), frame.end(), buffer_.get());
    before_.assign(buffer_.get(), buffer_.get() + kReceiveBuffer);
    const auto length = static_cast<std::uint16_t>(frame.size());
    if (text) ParseAsciiFrame(view, buffer_.get(), length, kReceiveBuffer);
    else ParseBinaryFrame(view, buffer_.get(), length, kReceiveBuffer);
    lastLength_ = frame.size();
  }

  // Bytes of the buffer that the last parse changed, by offset.
  std::vector<std::size_t> ChangedOffsets() const {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < kReceiveBuffer; ++i) {
      if (buffer_[i] != before_[i]) changed.push_back(i);
    }
    return changed;
  }

  RecordingView view;
  std::unique_ptr<std::uint8_t[]> buffer_;
  Bytes before_;
  std::size_t lastLength_ = 0;
};

TEST_F(ParserTest, ShortTextDataFrame) {
  const Bytes frame = Ascii("$ 25.3 45.606\r\n");  // checksum digits 06
  ASSERT_EQ(frame.size(), 15u);
  Text(frame);
  EXPECT_EQ(view.raw, std::vector<std::string>{AsString(frame)});
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.parsed, std::vector<std::string>{"T=25.3" + kDeg + ", RH=45.6%RH"});
  EXPECT_TRUE(view.messages.empty());
  // The number stops where the checksum digits begin: RH is 45.6, not 45.606.
  EXPECT_EQ(view.readings.T, 25.3f);
  EXPECT_EQ(view.readings.RH, 45.6f);
  // Only the zero after the frame was written.
  EXPECT_EQ(ChangedOffsets(), std::vector<std::size_t>{15});
}

TEST_F(ParserTest, TextFrameWithWrongChecksumOnlyShowsRaw) {
  view.readings.T = 7.0f;
  Text(Ascii("$ 25.3 45.607\r\n"));
  EXPECT_EQ(view.raw, std::vector<std::string>{"$ 25.3 45.607\r\n"});
  EXPECT_EQ(view.turns, 0);
  EXPECT_TRUE(view.parsed.empty());
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.readings.T, 7.0f);
}

TEST_F(ParserTest, LongTextDataFrameWithEitherCaseOfDigits) {
  for (const char* frameText : {"$ 25.3 45.6 10.52  12.34  14.2B3\r\n",
                                "$ 25.3 45.6 10.52  12.34  14.2b3\r\n"}) {
    RecordingView fresh;
    view = fresh;
    const Bytes frame = Ascii(frameText);
    ASSERT_EQ(frame.size(), 34u);
    Text(frame);
    EXPECT_EQ(view.turns, 1) << frameText;
    EXPECT_EQ(view.parsed,
              std::vector<std::string>{"T=25.3" + kDeg + ", RH=45.6%RH, AH=10.52g/m^3, " +
                                       "TAH=12.34g/m^3, DEWP=14.2" + kDeg})
        << frameText;
    const DeviceReadings& r = view.readings;
    EXPECT_EQ(r.T, 25.3f);
    EXPECT_EQ(r.RH, 45.6f);
    EXPECT_EQ(r.AH, 10.52f);
    EXPECT_EQ(r.TAH, 12.34f);
    EXPECT_EQ(r.DEWP, 14.2f);
  }
}

// Below 25 bytes a data frame is short: T and RH only, AH, TAH and DEWP keep
// their values whatever follows offset 7; from 25 bytes on all five are read.
// A field that starts where the checksum digits start reads as 0 (DEWP of the
// 25-byte frame below), never the checksum digits or stale bytes after them.
TEST_F(ParserTest, ShortAndLongTextDataFrames) {
  const struct {
    const char* body;
    std::size_t length;
    const char* parsed;
    float T, RH, AH, TAH, DEWP;
  } cases[] = {
      {"$ 1.5  2.5  7.75   8", 24, "T=1.5~, RH=2.5%RH", 1.5f, 2.5f, -1, -1, -1},
      {"$ 1.5  2.5  7.75   8.", 25, "T=1.5~, RH=2.5%RH, AH=7.75g/m^3, TAH=8.00g/m^3, DEWP=0.0~",
       1.5f, 2.5f, 7.75f, 8.0f, 0.0f},
      {"$ 2.15 -0.04e1", 18, "T=2.2~, RH=-0.4%RH", 2.15f, -0.4f, -1, -1, -1},
      {"$ 5", 7, "T=5.0~, RH=0.0%RH", 5.0f, 0.0f, -1, -1, -1},  // RH after the payload
      {"$ 1e39  -1e39", 17, "T=inf~, RH=-inf%RH", std::numeric_limits<float>::infinity(),
       -std::numeric_limits<float>::infinity(), -1, -1, -1},
  };
  for (const auto& c : cases) {
    view = RecordingView{};
    view.readings.AH = view.readings.TAH = view.readings.DEWP = -1.0f;
    const Bytes frame = TextFrame(c.body);
    ASSERT_EQ(frame.size(), c.length) << c.body;
    Text(frame);
    std::string expected = c.parsed;
    for (std::size_t at; (at = expected.find('~')) != std::string::npos;) {
      expected.replace(at, 1, kDeg);
    }
    EXPECT_EQ(view.turns, 1) << c.body;
    EXPECT_EQ(view.parsed, std::vector<std::string>{expected}) << c.body;
    const DeviceReadings& r = view.readings;
    EXPECT_EQ(r.T, c.T) << c.body;
    EXPECT_EQ(r.RH, c.RH) << c.body;
    EXPECT_EQ(r.AH, c.AH) << c.body;
    EXPECT_EQ(r.TAH, c.TAH) << c.body;
    EXPECT_EQ(r.DEWP, c.DEWP) << c.body;
  }
  EXPECT_EQ(static_cast<double>(RoundToFloat(2.15)), 2.1500000953674316);
}

TEST_F(ParserTest, TextCommandReplies) {
  // The reply's values end where the checksum digits "68" begin: tah is 11.50.
  const Bytes reply = Ascii("$cmdb 25.0 50.0 11.5068\r\n");
  ASSERT_EQ(reply.size(), 25u);
  Text(reply);
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.messages, std::vector<std::string>{"b : tt=25.0, trh=50.0, tah=11.50"});
  EXPECT_EQ(view.readings.tt, 25.0f);
  EXPECT_EQ(view.readings.trh, 50.0f);
  EXPECT_EQ(view.readings.tah, 11.5f);
  EXPECT_TRUE(view.parsed.empty());

  Text(TextFrame("$cmdc -3.5 99.9 12.345"));
  EXPECT_EQ(view.messages.back(), "c : tt=-3.5, trh=99.9, tah=12.35");
  EXPECT_EQ(view.readings.tah, 12.345f);

  Text(TextFrame("$cmda 1.0 2.0 3.0"));  // after "a" nothing more is read
  EXPECT_EQ(view.messages.back(), "a : Mode change o.k");
  EXPECT_EQ(view.readings.tt, -3.5f);

  Text(TextFrame("$cmdb"));  // fields past the payload read as 0, not stale digits
  EXPECT_EQ(view.messages.back(), "b : tt=0.0, trh=0.0, tah=0.00");
  EXPECT_EQ(view.turns, 4);
  EXPECT_EQ(view.raw.size(), 4u);
}

// A frame that passes with an unknown letter turns the indicator and shows
// raw only; one whose byte 1 is neither a blank nor "c" shows raw only.
TEST_F(ParserTest, UnknownTextRepliesAndKinds) {
  view.readings.tt = 4.0f;
  Text(TextFrame("$cmdd 1.0 2.0 3.0"));
  EXPECT_EQ(view.turns, 1);
  Text(TextFrame("$cmdf"));  // a binary letter in a text frame
  EXPECT_EQ(view.turns, 2);
  Text(TextFrame("$x 25.3 45.6"));
  Text(TextFrame("$C 25.3 45.6"));
  EXPECT_EQ(view.turns, 2);
  EXPECT_EQ(view.raw.size(), 4u);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.parsed.empty());
  EXPECT_EQ(view.readings.tt, 4.0f);
}

// Two non-hexadecimal checksum characters decode to 0: such a frame passes
// exactly when the covered bytes' checksum is 0.
TEST_F(ParserTest, NonHexChecksumPassesOnlyWhenChecksumIsZero) {
  const Bytes zeroSum = Ascii("$ 1.0  2.0 <");
  ASSERT_EQ(Checksum8(zeroSum.data(), static_cast<std::uint8_t>(zeroSum.size())), 0);
  Text(Ascii("$ 1.0  2.0 <ZZ\r\n"));
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.parsed, std::vector<std::string>{"T=1.0" + kDeg + ", RH=2.0%RH"});
  Text(Ascii("$ 1.0  2.0 =ZZ\r\n"));  // checksum 0xFF: fails
  EXPECT_EQ(view.turns, 1);
  Text(Ascii("$ 1.0  2.0 <G0\r\n"));  // any invalid pair decodes to 0
  Text(Ascii("$ 1.0  2.0 <0G\r\n"));
  Text(Ascii("$ 1.0  2.0 <00\r\n"));
  EXPECT_EQ(view.turns, 4);
}

// From 260 bytes on, the checksum covers only (length - 4) mod 256 bytes.
TEST_F(ParserTest, LongTextFrameChecksumCoversLengthModulo256) {
  std::string body = "$ 12   34.5";
  body.resize(260, ' ');
  const Bytes all = Ascii(body);
  const std::uint8_t first4 = Checksum8(all.data(), 4);
  const std::uint8_t whole = Checksum8(all.data(), 255);
  ASSERT_NE(first4, whole);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", whole);
  Text(Ascii(body + digits + "\r\n"));
  EXPECT_EQ(view.turns, 0);
  std::snprintf(digits, sizeof digits, "%02X", first4);
  Text(Ascii(body + digits + "\r\n"));
  ASSERT_EQ(lastLength_, 264u);
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.readings.T, 12.0f);
  EXPECT_EQ(view.readings.RH, 34.5f);
  EXPECT_EQ(view.readings.AH, 0.0f);
}

TEST_F(ParserTest, TextFramesOfFewerThanFourBytesFail) {
  for (const char* frame : {"", "$", "$ ", "$ 1"}) {
    Text(Ascii(frame));
    EXPECT_EQ(view.raw.back(), frame);
  }
  EXPECT_EQ(view.turns, 0);
  EXPECT_TRUE(view.parsed.empty());
}

// Raw text stops at the first zero byte; the zero is written after the frame
// so the stale bytes behind it never show.
TEST_F(ParserTest, RawTextEndsAtFirstZero) {
  Text(Ascii("$ 25.3"));
  EXPECT_EQ(view.raw.back(), "$ 25.3");
  Bytes withZero = Ascii("$ 1");
  withZero.push_back(0);
  const Bytes rest = Ascii("   2.0");
  withZero.insert(withZero.end(), rest.begin(), rest.end());
  const Bytes frame = TextFrame(AsString(withZero));
  Text(frame);
  EXPECT_EQ(view.raw.back(), "$ 1");
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.readings.T, 1.0f);
  EXPECT_EQ(view.readings.RH, 2.0f);  // offset 7 lies after the zero but in the payload
}

const Bytes kBinaryData = Hex(
    "23 20 00 00 C8 41 00 00 48 42 00 00 38 41 00 00 44 41 00 00 60 41 24 8B");
const Bytes kBinaryReplyG = Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F");

TEST_F(ParserTest, BinaryDataFrame) {
  Binary(kBinaryData);
  EXPECT_EQ(view.raw, std::vector<std::string>{"# "});
  EXPECT_EQ(view.turns, 1);
  EXPECT_EQ(view.parsed, std::vector<std::string>{"T=25.0" + kDeg + ", RH=50.0%RH, " +
                                                  "AH=11.50g/m^3, TAH=12.25g/m^3, DEWP=14.0" +
                                                  kDeg});
  const DeviceReadings& r = view.readings;
  EXPECT_EQ(r.T, 25.0f);
  EXPECT_EQ(r.RH, 50.0f);
  EXPECT_EQ(r.AH, 11.5f);
  EXPECT_EQ(r.TAH, 12.25f);
  EXPECT_EQ(r.DEWP, 14.0f);
  EXPECT_EQ(ChangedOffsets(), std::vector<std::size_t>{24});
}

// A bad CRC leaves no trace: no pane, no indicator, no zero in the buffer.
TEST_F(ParserTest, BinaryFrameWithBadCrcLeavesNoTrace) {
  for (const Bytes& good : {kBinaryData, kBinaryReplyG}) {
    Bytes bad = good;
    bad.back() ^= 0x01;
    Binary(bad);
    EXPECT_TRUE(ChangedOffsets().empty());
  }
  Binary({});
  Binary(Hex("23"));
  EXPECT_TRUE(view.raw.empty());
  EXPECT_EQ(view.turns, 0);
  EXPECT_TRUE(view.parsed.empty());
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.readings.T, 0.0f);
}

TEST_F(ParserTest, BinaryCommandReplies) {
  Binary(kBinaryReplyG);
  EXPECT_EQ(view.raw, std::vector<std::string>{"#cmdg"});
  EXPECT_EQ(view.messages, std::vector<std::string>{"g : tt=25.0, trh=50.0, tah=11.50"});
  EXPECT_EQ(view.readings.tt, 25.0f);
  EXPECT_EQ(view.readings.trh, 50.0f);
  EXPECT_EQ(view.readings.tah, 11.5f);

  Bytes h = Ascii("#cmdh");
  PutFloat(h, -3.25f);
  PutFloat(h, 99.99f);
  PutFloat(h, 0.125f);
  Binary(BinaryFrame(h));
  EXPECT_EQ(view.messages.back(), "h : tt=-3.2, trh=100.0, tah=0.12");
  EXPECT_EQ(view.readings.trh, 99.99f);

  for (const char* tail : {"", "\x01", "whatever follows"}) {
    Binary(BinaryFrame(Ascii(std::string("#cmdf") + tail)));
    EXPECT_EQ(view.messages.back(), "f : Mode change o.k") << tail;
  }
  EXPECT_EQ(view.readings.tt, -3.25f);  // "f" reads no values
  EXPECT_EQ(view.turns, 5);
  EXPECT_TRUE(view.parsed.empty());
}

TEST_F(ParserTest, UnknownBinaryRepliesAndKinds) {
  const Bytes frames[] = {BinaryFrame(Ascii("#cmdb")),  // a text letter in a binary frame
                          BinaryFrame(Ascii("#cmdx123456789012")), BinaryFrame(Ascii("#X"))};
  Binary(frames[0]);
  Binary(frames[1]);
  EXPECT_EQ(view.turns, 2);
  Binary(frames[2]);
  EXPECT_EQ(view.turns, 2);
  // The raw pane shows each frame up to its first zero: here the CRC bytes too.
  ASSERT_EQ(view.raw.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view.raw[static_cast<std::size_t>(i)], AsString(frames[i]));
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.parsed.empty());
}

// A binary frame shorter than its values: a value whose four bytes do not all
// lie before the CRC reads as 0 (never the CRC or stale bytes after it).
TEST_F(ParserTest, BinaryValuesPastThePayloadReadAsZero) {
  Bytes data = Ascii("# ");
  PutFloat(data, 21.5f);
  PutFloat(data, 60.0f);
  data.push_back(0x41);  // three bytes of AH: not a whole value
  data.push_back(0x42);
  data.push_back(0x43);
  Binary(BinaryFrame(data));
  EXPECT_EQ(view.parsed.back(), "T=21.5" + kDeg + ", RH=60.0%RH, AH=0.00g/m^3, TAH=0.00g/m^3, " +
                                    "DEWP=0.0" + kDeg);
  EXPECT_EQ(view.readings.AH, 0.0f);

  Binary(BinaryFrame(Ascii("#cmdg")));
  EXPECT_EQ(view.messages.back(), "g : tt=0.0, trh=0.0, tah=0.00");
  Binary(BinaryFrame(Ascii("# ")));
  EXPECT_EQ(view.readings.T, 0.0f);
  EXPECT_EQ(view.turns, 3);
}

// Five values of the largest magnitude, all negative, give the longest text:
// 254 characters, which fits the 256-byte formatting buffer whole.
TEST_F(ParserTest, LongestTextFitsTheFormattingBuffer) {
  Bytes data = Ascii("# ");
  for (int i = 0; i < 5; ++i) PutFloat(data, -FLT_MAX);
  Binary(BinaryFrame(data));
  ASSERT_EQ(view.parsed.size(), 1u);
  const std::string& text = view.parsed.back();
  EXPECT_EQ(text.size(), 254u);
  const std::string big = "-340282346638528859811704183484516925440";
  EXPECT_EQ(text, "T=" + big + ".0" + kDeg + ", RH=" + big + ".0%RH, AH=" + big +
                      ".00g/m^3, TAH=" + big + ".00g/m^3, DEWP=" + big + ".0" + kDeg);

  Bytes specials = Ascii("# ");
  for (float v : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-45f}) {
    PutFloat(specials, v);
  }
  Binary(BinaryFrame(specials));
  EXPECT_EQ(view.parsed.back(), "T=inf" + kDeg + ", RH=-inf%RH, AH=nang/m^3, TAH=-0.00g/m^3, " +
                                    "DEWP=0.0" + kDeg);
}

// The parsers never touch a byte at or past `capacity`: frames at the very
// end of exactly-sized heap buffers (AddressSanitizer reports any overrun),
// and a length that leaves no room for the zero after the frame is dropped
// without any effect.
TEST(ParserBounds, NothingAtOrPastCapacity) {
  RecordingView view;
  auto parseIn = [&view](const Bytes& frame, std::size_t capacity, bool text) {
    auto buffer = std::make_unique<std::uint8_t[]>(capacity);
    std::memset(buffer.get(), '7', capacity);
    std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(frame.size(), capacity)),
              buffer.get());
    const auto length = static_cast<std::uint16_t>(frame.size());
    if (text) ParseAsciiFrame(view, buffer.get(), length, capacity);
    else ParseBinaryFrame(view, buffer.get(), length, capacity);
    return Bytes(buffer.get(), buffer.get() + capacity);
  };

  const Bytes longText = Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n");
  Bytes after = parseIn(longText, longText.size() + 1, true);
  EXPECT_EQ(after.back(), 0);
  EXPECT_EQ(view.turns, 1);
  parseIn(kBinaryData, kBinaryData.size() + 1, false);
  EXPECT_EQ(view.turns, 2);

  // length == capacity and length > capacity: nothing happens at all; the
  // buffer keeps the frame's bytes, no zero is written over its last byte.
  for (const auto& [frame, text] : {std::pair{longText, true}, std::pair{kBinaryData, false}}) {
    for (std::size_t capacity : {frame.size(), frame.size() - 10, std::size_t{1}}) {
      after = parseIn(frame, capacity, text);
      EXPECT_EQ(after, Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(capacity)))
          << (text ? "text, capacity " : "binary, capacity ") << capacity;
    }
  }
  parseIn({}, 0, true);
  parseIn({}, 0, false);
  EXPECT_EQ(view.raw.size(), 2u);
  EXPECT_EQ(view.turns, 2);
}

}  // namespace
}  // namespace kova::protocol
