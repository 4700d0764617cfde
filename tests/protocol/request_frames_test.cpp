// Request frames in both framings, byte for byte, and the typed-value rule.
#include "protocol/request_frames.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "protocol/frame_checks.h"
#include "test_support.h"

namespace kova::protocol {
namespace {

using test::Ascii;
using test::Bytes;
using test::Hex;

// Checks the request builders byte for byte in the text framing ("$", checksum digits, CR LF) and
// the binary one ("#", CRC), together with the reader of typed values and the limits of what a
// reply can carry back. Build picks the builder by request kind and returns just the frame, so a
// test can compare whole vectors. Several values pass through ReadTypedValue first, which ties the
// expected bytes to the float really stored rather than to the decimal typed.
enum class Request { kModeChange, kReadTarget, kWriteTarget };

// The buffer starts full of 0xEE, so a builder that writes beyond the length it returns disturbs
// the filler and fails the loop at the end. Only the write request uses temp and humidity, hence
// their defaults.
Bytes Build(Request request, std::uint8_t mode, float temp = 0.0f, float humidity = 0.0f) {
  Bytes out(kTransmitRoom, 0xEE);
  std::size_t n = 0;
  switch (request) {
    case Request::kModeChange: n = BuildModeChangeRequest(mode, out.data()); break;
    case Request::kReadTarget: n = BuildReadTargetRequest(mode, out.data()); break;
    case Request::kWriteTarget: n = BuildWriteTargetRequest(mode, temp, humidity, out.data()); break;
  }
  EXPECT_LE(n, kMaxRequestLength);
  // Nothing is written past the frame.
  for (std::size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
  // Cutting to the returned length makes a frame that is too short or too long fail the vector
  // comparison as well.
  out.resize(n);
  return out;
}

// Keeps the payload of an expected text frame readable while its end stays in hexadecimal: 37 43
// 0D 0A is "7C" and CR LF.
Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The mode selects the framing: 0 and 1 give text, 2, 3 and 0xFF binary. The text checksum is the
// inverted low byte of the sum: "$cmda0" adds up to 0x1E9, and E9 inverted is 16, sent as the
// characters 31 36. A read request does not carry the mode, so modes 0 and 1 must give identical
// bytes.
TEST(RequestFrames, EveryFrameOfBothFramings) {
  const float t2345 = ReadTypedValue("23.45");
  const float h452 = ReadTypedValue("45.2");
  const struct {
    const char* name;
    Request request;
    std::uint8_t mode;
    float temp, humidity;
    Bytes expected;
  } cases[] = {
      {"mode change, mode 0", Request::kModeChange, 0, 0, 0, Hex("24 63 6D 64 61 30 31 36 0D 0A")},
      {"mode change, mode 1", Request::kModeChange, 1, 0, 0, Hex("24 63 6D 64 61 31 31 35 0D 0A")},
      {"mode change, mode 2", Request::kModeChange, 2, 0, 0, Hex("23 63 6D 64 66 02 34 52")},
      {"mode change, no selection", Request::kModeChange, 0xFF, 0, 0,
       Hex("23 63 6D 64 66 FF F5 D3")},
      {"read target, text", Request::kReadTarget, 0, 0, 0, Hex("24 63 6D 64 62 34 35 0D 0A")},
      {"read target, text, mode 1", Request::kReadTarget, 1, 0, 0,
       Hex("24 63 6D 64 62 34 35 0D 0A")},
      {"read target, binary", Request::kReadTarget, 2, 0, 0, Hex("23 63 6D 64 67 05 74")},
      {"write 25/50, text", Request::kWriteTarget, 0, 25.0f, 50.0f,
       Concat(Ascii("$cmdc 25.0 50.0"), Hex("37 43 0D 0A"))},
      {"write 25/50, binary", Request::kWriteTarget, 2, 25.0f, 50.0f,
       Hex("23 63 6D 64 68 00 00 C8 41 00 00 48 42 2F BE")},
      {"write 23.45/45.2, text", Request::kWriteTarget, 1, t2345, h452,
       Concat(Ascii("$cmdc 23.5 45.2"), Hex("37 33 0D 0A"))},
      {"write 23.45/45.2, binary", Request::kWriteTarget, 3, t2345, h452,
       Hex("23 63 6D 64 68 9A 99 BB 41 CD CC 34 42 7A F4")},
      {"write 0/0, text", Request::kWriteTarget, 0, 0.0f, 0.0f,
       Concat(Ascii("$cmdc 0.0 0.0"), Hex("45 38 0D 0A"))},
      {"write 0/0, binary", Request::kWriteTarget, 2, 0.0f, 0.0f,
       Hex("23 63 6D 64 68 00 00 00 00 00 00 00 00 B5 C8")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Build(c.request, c.mode, c.temp, c.humidity), c.expected) << c.name;
  }
  // The stored float lies just above 23.45, which is why the text frame above shows 23.5, while
  // the binary frame carries the float's own four bytes, 9A 99 BB 41, low-order byte first.
  EXPECT_EQ(static_cast<double>(t2345), 23.450000762939453);
  EXPECT_EQ(static_cast<double>(h452), 45.20000076293945);
}

// -3e38 in both edits makes the longest request: a 91-character payload and
// a 95-byte frame, closed by a checksum that the parser's check accepts.
TEST(RequestFrames, LongestRequestAndSpecialValues) {
  const float v = ReadTypedValue("-3e38");
  const Bytes frame = Build(Request::kWriteTarget, 0, v, v);
  // Must stop the test on failure, since the fixed offsets below rely on it. Each number takes 42
  // characters (sign, 39 digits, ".0"), so the payload is 6 + 42 + 1 + 42 = 91, and two checksum
  // digits plus CR LF make 95.
  ASSERT_EQ(frame.size(), 95u);
  const std::string payload(frame.begin(), frame.end() - 4);
  EXPECT_EQ(payload.size(), 91u);
  EXPECT_EQ(payload, "$cmdc -300000000549775575777803994281145270272.0 "
                     "-300000000549775575777803994281145270272.0");
  EXPECT_EQ(HexPairToByte(reinterpret_cast<const char*>(frame.data()) + 91),
            Checksum8(frame.data(), 91));
  EXPECT_EQ(frame[93], '\r');
  EXPECT_EQ(frame[94], '\n');
  // The largest float magnitude also has 39 digits before the point, so it cannot make the frame
  // any longer.
  EXPECT_EQ(Build(Request::kWriteTarget, 0, -FLT_MAX, -FLT_MAX).size(), 95u);

  // Beyond the float range a typed value is an infinity, printed as "inf".
  const float inf = ReadTypedValue("1e39");
  EXPECT_EQ(inf, std::numeric_limits<float>::infinity());
  const Bytes text = Build(Request::kWriteTarget, 0, inf, -inf);
  EXPECT_EQ(std::string(text.begin(), text.end() - 4), "$cmdc inf -inf");
  const Bytes binary = Build(Request::kWriteTarget, 2, inf, -inf);
  // Five bytes of "#cmdh" and two of CRC are cut off, leaving the two floats; the infinities
  // differ only in the sign bit, 7F against FF in the last byte.
  EXPECT_EQ(Bytes(binary.begin() + 5, binary.end() - 2), Hex("00 00 80 7F 00 00 80 FF"));
  // Run over a whole frame, its own CRC included, the CRC comes out as 0.
  EXPECT_EQ(Crc16(binary.data(), static_cast<std::uint16_t>(binary.size())), 0);
}

// The target a text reply carries back: tt in 5 characters, trh in 4 and
// never negative, judged by the one-decimal text.
TEST(TargetFitsReply, BoundsOfTheReplyFields) {
  // Rounding comes before the width check: 99.94 prints as "99.9" and fits both fields, 99.96 as
  // "100.0" and fits only the temperature. The sign counts even when the digits are zero, so
  // -0.04, printed "-0.0", is refused as humidity. Infinity and NaN are refused although their
  // text would be short enough.
  const struct {
    float value;
    bool temp, humidity;
  } cases[] = {
      {25.0f, true, true},        {0.0f, true, true},         {99.9f, true, true},
      {99.94f, true, true},       {99.96f, true, false},      {100.0f, true, false},
      {999.9f, true, false},      {999.94f, true, false},     {999.95f, false, false},
      {1000.0f, false, false},    {-9.9f, true, false},       {-99.9f, true, false},
      {-99.94f, true, false},     {-99.96f, false, false},    {-100.0f, false, false},
      {-0.04f, true, false},      {-0.0f, true, false},       {0.04f, true, true},
      {std::numeric_limits<float>::infinity(), false, false},
      {std::numeric_limits<float>::quiet_NaN(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TargetTempFitsReply(c.value), c.temp);
    EXPECT_EQ(TargetHumidityFitsReply(c.value), c.humidity);
  }
}

// Reading stops at the first character that cannot continue a number, so "25,5" gives 25 and
// "0x1A" gives 0, without hexadecimal. The cut after nine characters comes first: "12345678e9"
// becomes "12345678e", whose exponent has no digits and is ignored.
TEST(ReadTypedValue, FirstNineCharactersAtofLike) {
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"", 0.0f},
      {"abc", 0.0f},
      {"  -12.5", -12.5f},
      {"+7", 7.0f},
      {"25,5", 25.0f},
      {"1e2x", 100.0f},
      {"123456789012", 123456789.0f},  // only the first nine digits count
      {"12345678.9", 12345678.0f},     // the ninth character is the point
      {"12345678e9", 12345678.0f},     // the exponent's digit is the tenth character
      {"        5", 5.0f},             // nine characters, the ninth a digit
      {"         5", 0.0f},            // the digit is the tenth
      {"-3e38", -3e38f},
      {"1e39", std::numeric_limits<float>::infinity()},
      {"-1e39", -std::numeric_limits<float>::infinity()},
      {"0x1A", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadTypedValue(c.text), c.expected) << c.text;
  // The stored value, not the typed digits, is what the text frame prints.
  const float nine = ReadTypedValue("123456789012");
  // Floats of this size are 8 apart, so 123456789 is stored as the nearest multiple of 8,
  // 123456792.
  EXPECT_EQ(static_cast<double>(nine), 123456792.0);
  const Bytes frame = Build(Request::kWriteTarget, 0, nine, 0.0f);
  EXPECT_EQ(std::string(frame.begin(), frame.end() - 4), "$cmdc 123456792.0 0.0");
}

}  // namespace
}  // namespace kova::protocol
