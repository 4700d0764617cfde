// The module-side frames against the tool's own parsers and request builders:
// what the simulator sends must read back as exactly the values it meant, and
// every request the tool builds must be understood.
#include "module_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "module_model.h"
#include "protocol/request_frames.h"
#include "protocol/response_parser.h"

namespace kova::module {
namespace {

// Records what a parser reports through the FrameView callbacks. The strings stay empty and turns
// stays 0 until a callback comes, so the tests read turns 1 as one accepted frame and turns 0 as a
// refused one.
struct View : protocol::FrameView {
  void SetRawText(const char* t) override { raw = t; }
  void SetParsedText(const char* t) override { parsed = t; }
  void ShowMessage(const char* t) override { message = t; }
  void ActivityIndicator() override { ++turns; }
  protocol::DeviceReadings& Readings() override { return readings; }
  std::string raw, parsed, message;
  int turns = 0;
  protocol::DeviceReadings readings;
};

// Hands a frame to the parser its first byte selects, in a buffer as large as
// the channel's receive buffer.
View Parse(const Frame& f) {
  View v;
  // The filler is not zero, so a parser that runs past the n bytes of the frame meets 0xEE rather
  // than a convenient string end.
  std::vector<std::uint8_t> buf(4608, 0xEE);
  std::memcpy(buf.data(), f.data(), f.size());
  const auto n = static_cast<std::uint16_t>(f.size());
  // Reads the first byte without a check, so the frame must not be empty. Whatever does not start
  // with '$' goes to the binary parser.
  if (f[0] == '$') protocol::ParseAsciiFrame(v, buf.data(), n, buf.size());
  else protocol::ParseBinaryFrame(v, buf.data(), n, buf.size());
  return v;
}

std::string Text(const Frame& f) { return std::string(f.begin(), f.end()); }
// Widening a float to double is exact, so the printed and compared values are still those of the
// float.
double D(float v) { return static_cast<double>(v); }

// The expected text is made from the same floats the frame was built from. The bytes \xA1\xC9 are
// not valid UTF-8 and are compared raw; the comma or closing quote after them ends the hex escape.
std::string FiveValues(const Readings& r) {
  char t[256];
  std::snprintf(t, sizeof t, "T=%.1f\xA1\xC9, RH=%.1f%%RH, AH=%.2fg/m^3, TAH=%.2fg/m^3, DEWP=%.1f\xA1\xC9",
                D(r.T), D(r.RH), D(r.AH), D(r.TAH), D(r.DEWP));
  return t;
}

// The bare layout byte for byte (the 15- and 34-byte data frames and the
// 25-byte reply); the default one closes the last number with a blank, which
// the checksum covers (so it is the bare one's checksum less 0x20).
TEST(ModuleFrames, TextLayoutsPutEachFieldAtItsOffset) {
  const Readings r{25.3f, 45.6f, 10.52f, 12.34f, 14.2f};
  const TargetSetting s{25.0f, 50.0f, 11.5f};
  const auto tight = TextLayout::Tight;
  // The two digits are the inverted low byte of the sum from '$' to the last number. Here the sum
  // is 0x1F9, so 0xFF - 0xF9 gives 06. With the closing blank it is 0x219, which gives E6.
  EXPECT_EQ(Text(BuildShortTextData(r, tight)), "$ 25.3 45.606\r\n");
  EXPECT_EQ(Text(BuildLongTextData(r, tight)), "$ 25.3 45.6 10.52  12.34  14.2B3\r\n");
  EXPECT_EQ(Text(BuildReadTargetReply(Framing::Text, s, tight)), "$cmdb 25.0 50.0 11.5068\r\n");
  EXPECT_EQ(Text(BuildShortTextData(r)), "$ 25.3 45.6 E6\r\n");
  EXPECT_EQ(Text(BuildLongTextData(r)), "$ 25.3 45.6 10.52  12.34  14.2 93\r\n");
  EXPECT_EQ(Text(BuildReadTargetReply(Framing::Text, s)), "$cmdb 25.0 50.0 11.50 48\r\n");
  // Stops before the checksum: 22 characters cover the command, the three numbers and the closing
  // blank. The checksum of this reply is exercised by the read-back test below.
  EXPECT_EQ(Text(BuildWriteTargetReply(Framing::Text, s)).substr(0, 22), "$cmdc 25.0 50.0 11.50 ");
  // The mode digit 0 is followed directly by checksum 16 although this is the default layout: the
  // closing blank belongs to the layouts with decimal numbers.
  EXPECT_EQ(Text(BuildModeReply(Framing::Text, 0)), "$cmda016\r\n");
}

TEST(ModuleFrames, BinaryLayoutsMatchTheToolsExamples) {
  // All five values are exact in binary, so the bytes are certain. Each float is little-endian:
  // 25.0 is 0x41c80000 and appears as 0000c841. Two start bytes, five floats and two check bytes
  // make 24 bytes.
  const Frame data = BuildBinaryData({25.0f, 50.0f, 11.5f, 12.25f, 14.0f});
  EXPECT_EQ(Hex(data), "23200000c84100004842000038410000444100006041248b");
  const Frame g = BuildReadTargetReply(Framing::Binary, {25.0f, 50.0f, 11.5f});
  EXPECT_EQ(Hex(g), "23636d64670000c8410000484200003841af0f");
  EXPECT_EQ(Hex(BuildModeReply(Framing::Binary, 2)), "23636d6466023452");
}

// Every data frame and reply, in both layouts, reads back through the tool's
// parsers as exactly the values formatted. In the bare layout the checksum
// digits follow the last number, so a parser that let them continue it
// ("45.6" then "96" read as 45.696, shown 45.7; "E5" taken as an exponent)
// fails here.
TEST(ModuleFrames, ValuesReadBackExactlyThroughTheToolsParsers) {
  // The ends of the fields come first: -9.9 takes as many characters as 99.9, and -60.0 takes one
  // more than 14.2, yet each must fit its place and read back.
  std::vector<Readings> cases = {
      {-9.9f, 0.0f, 0.0f, 0.0f, -60.0f},
      {99.9f, 16.9f, 99.7f, 99.9f, 59.0f},
      {0.0f, 99.9f, 4.85f, 11.48f, 0.0f},
  };
  // Without fixed values the model drifts, which adds 400 ordinary readings to the three above.
  // The constant seed makes a failure repeat.
  Model model(42, std::nullopt, std::nullopt);
  TargetSetting target = MakeTarget(25.0f, 50.0f, {});
  for (int i = 0; i < 400; ++i) {
    model.Step(13.0);
    cases.push_back(model.Current(target));
  }
  for (const TextLayout layout : {TextLayout::Separated, TextLayout::Tight}) {
    for (const Readings& r : cases) {
      char two[96];
      std::snprintf(two, sizeof two, "T=%.1f\xA1\xC9, RH=%.1f%%RH", D(r.T), D(r.RH));
      View s = Parse(BuildShortTextData(r, layout));
      EXPECT_EQ(s.parsed, two);
      EXPECT_EQ(s.turns, 1);
      EXPECT_EQ(Parse(BuildLongTextData(r, layout)).parsed, FiveValues(r));
      View b = Parse(BuildBinaryData(r));
      EXPECT_EQ(b.parsed, FiveValues(r));
      // The binary frame carries the float itself, so exact equality is right here; the text above
      // only compares rounded decimals.
      EXPECT_EQ(b.readings.AH, r.AH);
    }
    for (float tt : {-9.9f, 25.0f, 99.9f}) {
      const TargetSetting s = MakeTarget(tt, 99.9f, {});
      char want[96];
      // Uses the fields of s, not tt and 99.9, because MakeTarget may lower a setting to what a
      // frame can carry.
      std::snprintf(want, sizeof want, "tt=%.1f, trh=%.1f, tah=%.2f", D(s.tt), D(s.trh), D(s.tah));
      EXPECT_EQ(Parse(BuildReadTargetReply(Framing::Text, s, layout)).message, std::string("b : ") + want);
      EXPECT_EQ(Parse(BuildWriteTargetReply(Framing::Text, s, layout)).message, std::string("c : ") + want);
      EXPECT_EQ(Parse(BuildReadTargetReply(Framing::Binary, s)).message, std::string("g : ") + want);
      EXPECT_EQ(Parse(BuildWriteTargetReply(Framing::Binary, s)).message, std::string("h : ") + want);
    }
  }
  EXPECT_EQ(Parse(BuildModeReply(Framing::Text, 1)).message, "a : Mode change o.k");
  EXPECT_EQ(Parse(BuildModeReply(Framing::Binary, 2)).message, "f : Mode change o.k");
}

TEST(ModuleFrames, CorruptedFramesFailTheToolsCheck) {
  const Readings r{21.0f, 40.0f, 7.3f, 11.48f, 7.0f};
  const TargetSetting s = MakeTarget(25.0f, 50.0f, {});
  // Taken by value: the elements of an initializer list are const, and CorruptCheck changes its
  // frame in place.
  for (Frame f : {BuildShortTextData(r), BuildLongTextData(r, TextLayout::Tight), BuildBinaryData(r),
                  BuildReadTargetReply(Framing::Text, s), BuildReadTargetReply(Framing::Binary, s),
                  BuildModeReply(Framing::Text, 0), BuildModeReply(Framing::Binary, 2)}) {
    const Frame good = f;
    CorruptCheck(f);
    // With the length unchanged, the parser has to refuse the frame for its content, not for its
    // size.
    EXPECT_EQ(f.size(), good.size());
    const View v = Parse(f);
    EXPECT_EQ(v.turns, 0) << Hex(f);
    EXPECT_EQ(v.parsed, "");
    EXPECT_EQ(v.message, "");
  }
}

TEST(ModuleFrames, GarbageStartsWithNeitherStartByte) {
  std::uint64_t x = 0;
  for (std::uint64_t first : {std::uint64_t{'$'}, std::uint64_t{'#'}, std::uint64_t{'A'}}) {
    x = first;
    // The source returns the same number on each draw, so BuildGarbage cannot get rid of a start
    // byte by drawing again until another comes; that would loop forever here.
    const Frame g = BuildGarbage(12, [&] { return x; });
    ASSERT_EQ(g.size(), 12u);
    EXPECT_NE(g[0], '$');
    EXPECT_NE(g[0], '#');
  }
}

// --- requests ---

Frame Bytes(const std::uint8_t* p, std::size_t n) { return Frame(p, p + n); }

// Builds a mode change (which 0), a read (1) or a write (2); t and h matter only for the write.
// Only the n bytes written are copied out of the uninitialised buffer. As the cases below show,
// modes 0 and 1 give text and 2 gives binary.
Frame ToolRequest(int which, std::uint8_t targetMode, float t = 0.0f, float h = 0.0f) {
  std::uint8_t out[protocol::kTransmitRoom];
  std::size_t n = 0;
  if (which == 0) n = protocol::BuildModeChangeRequest(targetMode, out);
  if (which == 1) n = protocol::BuildReadTargetRequest(targetMode, out);
  if (which == 2) n = protocol::BuildWriteTargetRequest(targetMode, t, h, out);
  return Bytes(out, n);
}

// Feeds the stream in pieces of chunk bytes, the last one shorter: 7 bytes by 3 go in as 3, 3 and
// 1. A chunk of 0 would never advance.
std::vector<Received> ReadAll(const Frame& stream, std::size_t chunk) {
  RequestReader reader;
  std::vector<Received> out;
  for (std::size_t i = 0; i < stream.size(); i += chunk) {
    reader.Feed(stream.data() + i, std::min(chunk, stream.size() - i), out);
  }
  // Marks the end of the stream: whether held bytes are an unfinished request can be decided only
  // once no more will follow.
  reader.Flush(out);
  return out;
}

TEST(RequestReader, UnderstandsEveryRequestTheToolBuilds) {
  struct Case {
    Frame bytes;
    RequestKind kind;
    Framing framing;
    int mode;
    float temp, humidity;
  };
  // Text carries one decimal, so 23.45f arrives as 23.5, while binary keeps 23.45f. The -3e38f row
  // checks that a very long number still reads back as the same float. In rows other than mode
  // changes, mode is a filler and is not compared.
  const Case cases[] = {
      {ToolRequest(0, 0), RequestKind::ModeChange, Framing::Text, 0, 0, 0},
      {ToolRequest(0, 1), RequestKind::ModeChange, Framing::Text, 1, 0, 0},
      {ToolRequest(0, 2), RequestKind::ModeChange, Framing::Binary, 2, 0, 0},
      {ToolRequest(0, 0xFF), RequestKind::ModeChange, Framing::Binary, 2, 0, 0},
      {ToolRequest(1, 0), RequestKind::ReadTarget, Framing::Text, 0, 0, 0},
      {ToolRequest(1, 2), RequestKind::ReadTarget, Framing::Binary, 0, 0, 0},
      {ToolRequest(2, 1, 23.45f, 45.2f), RequestKind::WriteTarget, Framing::Text, 0, 23.5f, 45.2f},
      {ToolRequest(2, 2, 23.45f, 45.2f), RequestKind::WriteTarget, Framing::Binary, 0, 23.45f, 45.2f},
      {ToolRequest(2, 0, -3e38f, -3e38f), RequestKind::WriteTarget, Framing::Text, 0, -3e38f, -3e38f},
  };
  for (const Case& c : cases) {
    // Whole, byte by byte and in threes: the result must not depend on where the reads split a
    // request.
    for (std::size_t chunk : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
      const auto got = ReadAll(c.bytes, chunk);
      ASSERT_EQ(got.size(), 1u) << Hex(c.bytes);
      ASSERT_EQ(got[0].kind, Received::Kind::Request) << Hex(c.bytes);
      EXPECT_EQ(got[0].bytes, c.bytes);
      const Request& q = got[0].request;
      EXPECT_EQ(q.kind, c.kind);
      EXPECT_EQ(q.framing, c.framing);
      if (c.kind == RequestKind::ModeChange) {
        EXPECT_EQ(q.mode, c.mode);
      }
      if (c.kind == RequestKind::WriteTarget) {
        EXPECT_EQ(q.temp, c.temp);
        EXPECT_EQ(q.humidity, c.humidity);
      }
    }
  }
}

TEST(RequestReader, SeparatesBadChecksGarbageAndRequests) {
  using K = Received::Kind;
  auto cat = [](std::initializer_list<Frame> parts) {
    Frame s;
    for (const Frame& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
  };
  auto txt = [](const char* s) { return Frame(s, s + std::strlen(s)); };
  Frame badCrc = ToolRequest(1, 2);
  // One flipped bit in the last byte leaves length and letter intact, so only the check can fail.
  badCrc.back() ^= 1;
  const Frame writeBinary = ToolRequest(2, 2);
  struct Case {
    const char* name;
    Frame stream;
    std::vector<K> kinds;
  };
  // The bytes of "$cmdb" sum to 0x1BA, so 45 is the right checksum and 44 a bad one. For "$cmdd"
  // the sum is 0x1BC and 43 is right, which leaves the unknown letter as the reason for Garbage.
  const Case cases[] = {
      {"bad checksum", txt("$cmdb44\r\n"), {K::BadCheck}},
      {"bad CRC", badCrc, {K::BadCheck}},
      {"garbage, then a request", cat({txt("xyz"), ToolRequest(1, 0)}), {K::Garbage, K::Request}},
      {"two requests back to back", cat({ToolRequest(0, 1), ToolRequest(1, 2)}), {K::Request, K::Request}},
      {"a cut text request, then a whole one", cat({txt("$cmdb"), ToolRequest(1, 0)}), {K::Garbage, K::Request}},
      {"unknown binary letter", cat({txt("#cmdz"), ToolRequest(1, 2)}), {K::Garbage, K::Request}},
      {"checksum right, letter unknown", txt("$cmdd43\r\n"), {K::Garbage}},
      {"incomplete binary request", Frame(writeBinary.begin(), writeBinary.begin() + 9), {K::Garbage}},
      {"text request without its end", txt("$cmdb45"), {K::Garbage}},
  };
  for (const Case& c : cases) {
    const auto got = ReadAll(c.stream, 2);
    std::vector<K> kinds;
    Frame covered;
    for (const auto& g : got) {
      // Garbage is reported as it comes, piece by piece: one kind per run.
      if (kinds.empty() || g.kind != K::Garbage || kinds.back() != K::Garbage) kinds.push_back(g.kind);
      // Joins the bytes of all reports, refused ones included, in order. Comparing them with the
      // stream catches lost, repeated and reordered bytes.
      covered.insert(covered.end(), g.bytes.begin(), g.bytes.end());
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(covered, c.stream) << c.name << ": every byte is accounted for once";
  }
}

// --- model ---

TEST(ModuleModel, TargetSettingIsClampedToWhatTheFramesCarry) {
  const TargetSetting start = MakeTarget(25.0f, 50.0f, {});
  EXPECT_NEAR(D(start.tah), AbsoluteHumidity(25.0, 50.0), 1e-4);
  const TargetSetting cold = MakeTarget(-3e38f, -3e38f, start);
  EXPECT_FLOAT_EQ(cold.tt, -9.9f);
  EXPECT_FLOAT_EQ(cold.trh, 0.0f);
  // Infinity is clamped like any number too large. Air this hot and humid would hold far more
  // water than the field can show, so tah is capped; the lower bound of 95 checks that it is not
  // cut further than needed.
  const TargetSetting hot = MakeTarget(std::numeric_limits<float>::infinity(), 99.9f, start);
  EXPECT_FLOAT_EQ(hot.tt, 99.9f);
  EXPECT_LE(D(hot.tah), kMaxAh);
  EXPECT_GT(D(hot.tah), 95.0);
  // NaN compares false with any limit, so plain clamping cannot handle it. The previous
  // temperature stays, while the valid humidity is still taken.
  const TargetSetting nan = MakeTarget(std::nanf(""), 60.0f, start);
  EXPECT_FLOAT_EQ(nan.tt, 25.0f);
  EXPECT_FLOAT_EQ(nan.trh, 60.0f);
}

TEST(ModuleModel, DriftStaysWithinTheFieldWidthsAndRepeatsPerSeed) {
  const TargetSetting target = MakeTarget(25.0f, 50.0f, {});
  for (std::uint64_t seed : {1u, 2u, 99u}) {
    // Two models with one seed step in lockstep; any difference in the values as sent shows at the
    // step where it first occurs.
    Model a(seed, std::nullopt, std::nullopt), b(seed, std::nullopt, std::nullopt);
    for (int i = 0; i < 20000; ++i) {
      a.Step(1.0);
      b.Step(1.0);
      const Readings r = a.Current(target);
      ASSERT_GE(D(r.T), kMinTemp);
      ASSERT_LE(D(r.T), kMaxTemp);
      ASSERT_GE(D(r.RH), 0.0);
      ASSERT_LE(D(r.RH), kMaxRh);
      // The limit is 99.995 rather than 100 because two decimals would round anything above it to
      // 100.00, one character too many for the field.
      ASSERT_LT(D(r.AH), 99.995);
      ASSERT_EQ(Hex(BuildLongTextData(r)), Hex(BuildLongTextData(b.Current(target))));
    }
  }
  // Fixed values: no drift; the humidity is lowered only where the absolute
  // humidity would not fit.
  Model fixed(5, 25.3, 45.6);
  fixed.Step(1000.0);
  EXPECT_FLOAT_EQ(fixed.Current(target).T, 25.3f);
  EXPECT_FLOAT_EQ(fixed.Current(target).RH, 45.6f);
  Model hot(5, 99.9, 99.9);
  EXPECT_LE(D(hot.Current(target).AH), kMaxAh);
  // At 100 % humidity the air is saturated, so the dew point equals the air temperature.
  EXPECT_NEAR(DewPoint(25.0, 100.0), 25.0, 1e-9);
}

}  // namespace
}  // namespace kova::module
