// The frame splitter on the module's frames, run together: each pairing must
// come apart at the frames' boundaries, whole and byte by byte alike.
#include "stream/frame_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_frames.h"
#include "stream_support.h"

namespace kova::stream {
namespace {

using module::Frame;
using module::Framing;
using test::Ascii;
using test::BinaryFrame;
using test::Bytes;
using test::PieceShape;
using test::Shape;
using namespace std::chrono_literals;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<Piece> ByteByByte(const Bytes& stream) {
  FrameSplitter s;
  std::vector<Piece> out;
  for (std::uint8_t b : stream) s.Feed(&b, 1, MonoTime{}, out);
  s.Flush(out);
  return out;
}

std::string Describe(const std::vector<PieceShape>& pieces) {
  std::string d;
  for (const PieceShape& p : pieces) {
    d += p.type == PieceType::TextFrame ? "text:" : p.type == PieceType::BinaryFrame ? "bin:" : "unr:";
    d += module::Hex(p.bytes) + (ChecksAsOneFrame(p.bytes.data(), p.bytes.size()) ? "(ok) " : "(bad) ");
  }
  return d;
}

// The binary mode reply without its mode byte: "#cmdf" and the CRC, 7 bytes.
Frame ShortModeReply() { return BinaryFrame(Ascii("#cmdf")); }

struct Example {
  const char* name;
  Frame bytes;
};

std::vector<Example> Examples() {
  const module::Readings r{25.3f, 45.6f, 10.52f, 12.34f, 14.2f};
  const module::TargetSetting t{25.0f, 50.0f, 11.5f};
  return {
      {"short text data", module::BuildShortTextData(r, module::TextLayout::Tight)},
      {"long text data", module::BuildLongTextData(r, module::TextLayout::Tight)},
      {"binary data", module::BuildBinaryData(r)},
      {"text mode reply", module::BuildModeReply(Framing::Text, 1)},
      {"text read reply", module::BuildReadTargetReply(Framing::Text, t)},
      {"text write reply", module::BuildWriteTargetReply(Framing::Text, t)},
      {"binary mode reply", module::BuildModeReply(Framing::Binary, 2)},
      {"binary mode reply, 7 bytes", ShortModeReply()},
      {"binary read reply", module::BuildReadTargetReply(Framing::Binary, t)},
      {"binary write reply", module::BuildWriteTargetReply(Framing::Binary, t)},
  };
}

PieceType TypeOf(const Frame& f) {
  return f[0] == '$' ? PieceType::TextFrame : PieceType::BinaryFrame;
}

TEST(FrameSplitter, ExamplesAreTheFramesTheyClaimToBe) {
  for (const Example& e : Examples()) {
    ASSERT_TRUE(ChecksAsOneFrame(e.bytes.data(), e.bytes.size())) << e.name;
  }
  EXPECT_EQ(module::BuildModeReply(Framing::Binary, 2).size(), 8u);
  EXPECT_EQ(ShortModeReply().size(), 7u);
}

// Every ordered pairing, alone, back to back, with a run of stray bytes
// between, damaged first, and the first without its last bytes.
TEST(FrameSplitter, EveryPairingComesApartAtTheBoundaries) {
  const Bytes garbage = Ascii("\x01zz\x7f");
  const std::vector<Example> examples = Examples();
  for (const Example& a : examples) {
    for (const Example& b : examples) {
      Frame damaged = a.bytes;
      module::CorruptCheck(damaged);
      ASSERT_FALSE(ChecksAsOneFrame(damaged.data(), damaged.size()));
      // A text frame that lost its CR LF, a binary one that lost its last byte.
      const std::size_t cut = a.bytes[0] == '$' ? 2 : 1;
      const Bytes truncated(a.bytes.begin(), a.bytes.end() - static_cast<std::ptrdiff_t>(cut));
      struct Case {
        const char* what;
        Bytes stream;
        std::vector<PieceShape> pieces;
      };
      const Case cases[] = {
          {"alone", a.bytes, {{TypeOf(a.bytes), a.bytes}}},
          {"together", Cat({a.bytes, b.bytes}),
           {{TypeOf(a.bytes), a.bytes}, {TypeOf(b.bytes), b.bytes}}},
          {"garbage between", Cat({a.bytes, garbage, b.bytes}),
           {{TypeOf(a.bytes), a.bytes}, {PieceType::Unreadable, garbage}, {TypeOf(b.bytes), b.bytes}}},
          {"garbage first", Cat({garbage, a.bytes, b.bytes}),
           {{PieceType::Unreadable, garbage}, {TypeOf(a.bytes), a.bytes}, {TypeOf(b.bytes), b.bytes}}},
          {"damaged first", Cat({damaged, b.bytes}),
           {{TypeOf(a.bytes), damaged}, {TypeOf(b.bytes), b.bytes}}},
          {"truncated first", Cat({truncated, b.bytes}),
           {{TypeOf(a.bytes), truncated}, {TypeOf(b.bytes), b.bytes}}},
      };
      for (const Case& c : cases) {
        const auto whole = Shape(SplitBlock(c.stream.data(), c.stream.size()));
        EXPECT_EQ(whole, c.pieces) << a.name << " + " << b.name << ", " << c.what << ": "
                                   << Describe(whole);
        EXPECT_EQ(Shape(ByteByByte(c.stream)), whole) << a.name << " + " << b.name << ", " << c.what;
      }
    }
  }
}

// A silence inside a frame ends it as it stands; what follows is split anew.
TEST(FrameSplitter, SilenceEndsAFrameAsItStands) {
  for (const Example& a : Examples()) {
    for (const Example& b : Examples()) {
      FrameSplitter s;
      std::vector<Piece> out;
      const MonoTime t0{};
      const std::size_t half = a.bytes.size() / 2;
      s.Feed(a.bytes.data(), half, t0, out);
      EXPECT_TRUE(out.empty());
      ASSERT_EQ(s.Deadline(), t0 + kDefaultSilence);
      s.Poll(t0 + kDefaultSilence - 1ms, out);
      EXPECT_TRUE(out.empty()) << "ended before the silence";
      s.Poll(t0 + kDefaultSilence, out);
      ASSERT_EQ(out.size(), 1u) << a.name;
      EXPECT_EQ(out[0].type, TypeOf(a.bytes));
      EXPECT_EQ(out[0].bytes, Bytes(a.bytes.begin(), a.bytes.begin() + static_cast<std::ptrdiff_t>(half)));
      EXPECT_FALSE(ChecksAsOneFrame(out[0].bytes.data(), out[0].bytes.size()));
      EXPECT_FALSE(s.HasPartial());
      EXPECT_FALSE(s.Deadline());

      // The rest, then a good frame: every byte reported once, the good frame whole.
      const MonoTime t1 = t0 + 100ms;
      const Bytes rest(a.bytes.begin() + static_cast<std::ptrdiff_t>(half), a.bytes.end());
      const Bytes tail = Cat({rest, b.bytes});
      s.Feed(tail.data(), tail.size(), t1, out);
      s.Flush(out);
      Bytes all;
      for (const Piece& p : out) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
      EXPECT_EQ(all, Cat({a.bytes, b.bytes}));
      EXPECT_EQ(Shape(out).back(), (PieceShape{TypeOf(b.bytes), b.bytes})) << a.name << " + " << b.name
                                                                        << ": " << Describe(Shape(out));
    }
  }
}

TEST(FrameSplitter, FeedAfterASilenceEndsWhatWasHeldFirst) {
  const Frame a = module::BuildBinaryData({});
  FrameSplitter s;
  std::vector<Piece> out;
  s.Feed(a.data(), 10, MonoTime{}, out);
  s.Feed(a.data() + 10, a.size() - 10, MonoTime{} + 31ms, out);
  s.Flush(out);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].bytes, Bytes(a.begin(), a.begin() + 10));
  EXPECT_EQ(out[0].lastByte, MonoTime{});
}

TEST(FrameSplitter, PieceTimeIsTheFeedOfItsLastByte) {
  const Frame a = module::BuildShortTextData({});
  const Frame b = module::BuildBinaryData({});
  const Bytes stream = Cat({a, b});
  FrameSplitter s;
  std::vector<Piece> out;
  const MonoTime t0{};
  s.Feed(stream.data(), 3, t0, out);
  s.Feed(stream.data() + 3, a.size() - 3 + 5, t0 + 5ms, out);  // ends a, starts b
  s.Feed(stream.data() + a.size() + 5, b.size() - 5, t0 + 9ms, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].lastByte, t0 + 5ms);
  EXPECT_EQ(out[1].lastByte, t0 + 9ms);
  EXPECT_FALSE(s.HasPartial());
}

// "$"/"#" inside frames: in a frame that checks they are payload; inside a
// damaged one, the first that begins a frame of its own that checks ends it.
TEST(FrameSplitter, StartBytesInsideFrames) {
  // Binary data whose float bytes hold "#" and "$" (0x23, 0x24).
  const Frame data = module::BuildBinaryData({1.4e-17f, 3.6e-17f, 0, 0, 0});
  ASSERT_NE(std::find(data.begin() + 2, data.end(), '#'), data.end());
  const Frame text = module::BuildShortTextData({});
  const Bytes stray = Ascii("#x$y");
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<PieceShape> pieces;
  } cases[] = {
      {"payload start bytes", Cat({data, text}),
       {{PieceType::BinaryFrame, data}, {PieceType::TextFrame, text}}},
      {"stray start bytes before a frame", Cat({stray, text}),
       {{PieceType::BinaryFrame, stray}, {PieceType::TextFrame, text}}},
      {"text without its CR LF before binary", Cat({Ascii("$ 1.0"), data}),
       {{PieceType::TextFrame, Ascii("$ 1.0")}, {PieceType::BinaryFrame, data}}},
  };
  for (const Case& c : cases) {
    const auto whole = Shape(SplitBlock(c.stream.data(), c.stream.size()));
    EXPECT_EQ(whole, c.pieces) << c.what << ": " << Describe(whole);
    EXPECT_EQ(Shape(ByteByByte(c.stream)), whole) << c.what;
  }
}

// Nothing ends a frame of this many bytes but kMaxFrame.
TEST(FrameSplitter, LongestFrameIsCutAtTheLimit) {
  Bytes stream(kMaxFrame + 10, 'x');
  stream[0] = '$';
  const auto pieces = Shape(SplitBlock(stream.data(), stream.size()));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].type, PieceType::TextFrame);
  EXPECT_EQ(pieces[0].bytes.size(), kMaxFrame);
  EXPECT_EQ(pieces[1].type, PieceType::Unreadable);
  EXPECT_EQ(Shape(ByteByByte(stream)), pieces);

  // Fed in one call past the limit, then more: each piece keeps its feed's time.
  FrameSplitter s;
  std::vector<Piece> out;
  const MonoTime t0 = MonoTime{} + 1s;
  s.Feed(stream.data(), stream.size(), t0, out);
  const Frame good = module::BuildBinaryData({});
  s.Feed(good.data(), good.size(), t0 + 2ms, out);
  s.Flush(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].lastByte, t0);
  EXPECT_EQ(out[1].lastByte, t0);
  EXPECT_EQ(out[2].lastByte, t0 + 2ms);
  EXPECT_EQ(out[2].bytes, good);
}

// Pieces handed back after each feed lend their storage to the next ones:
// one-byte pieces past the limit, pieces too long to keep, frames between,
// each with its own bytes whatever piece had the storage before.
TEST(FrameSplitter, PiecesHandedBackGiveTheSamePieces) {
  const Frame data = module::BuildBinaryData({21.5f, 40.25f, 9.5f, 11.0f, 13.75f});
  const Frame text = module::BuildLongTextData({21.5f, 40.25f, 9.5f, 11.0f, 13.75f});
  const Bytes stream = Cat({Bytes(kMaxFrame + 300, '#'), data, Bytes(200, 'x'), text,
                            Bytes(kMaxFrame + 40, '$'), data, Bytes(3, 'y'), text});
  const auto want = Shape(SplitBlock(stream.data(), stream.size()));
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    FrameSplitter s;
    std::vector<Piece> out;
    std::vector<Piece> got;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      s.Feed(stream.data() + at, std::min(chunk, stream.size() - at), MonoTime{}, out);
      got.insert(got.end(), out.begin(), out.end());
      s.Recycle(out);
      EXPECT_TRUE(out.empty());
    }
    s.Flush(out);
    got.insert(got.end(), out.begin(), out.end());
    EXPECT_EQ(Shape(got), want) << "chunks of " << chunk;
  }
}

// A frame that may still check holds the damaged frame around it open only
// until kMaxFrame: then it ends where that frame begins, which goes on.
TEST(FrameSplitter, LimitEndsAnOpenFrameWhereAnOpenInnerOneBegins) {
  const Frame good = module::BuildShortTextData({});
  Bytes stream = Ascii("$?#x");              // a text frame without CR LF, a binary one of no type
  stream.resize(kMaxFrame - 2, 'y');         // neither ends
  stream.insert(stream.end(), good.begin(), good.end());  // a good frame across the limit
  const auto pieces = Shape(SplitBlock(stream.data(), stream.size()));
  ASSERT_EQ(pieces.size(), 3u) << Describe(pieces).substr(0, 400);
  EXPECT_EQ(pieces[0].bytes, Ascii("$?"));
  EXPECT_EQ(pieces[1].type, PieceType::BinaryFrame);
  EXPECT_EQ(pieces[2], (PieceShape{PieceType::TextFrame, good}));
  EXPECT_EQ(Shape(ByteByByte(stream)), pieces);
}

// Reset drops what is held unreported and splits on as a splitter just made:
// after frames, mid-frame, mid-run of start bytes and with the keyed CRC
// search under way (a run of "#" that another byte ended), each stream after
// it comes apart as it does alone.
TEST(FrameSplitter, ResetSplitsOnAsANewSplitter) {
  const Frame data = module::BuildBinaryData({21.5f, 40.25f, 9.5f, 11.0f, 13.75f});
  const Frame text = module::BuildLongTextData({21.5f, 40.25f, 9.5f, 11.0f, 13.75f});
  const struct {
    const char* what;
    Bytes before;
  } cases[] = {
      {"frames", Cat({data, text})},
      {"half a frame", Cat({data, Bytes(text.begin(), text.begin() + 9)})},
      {"a run of start bytes", Bytes(300, '$')},
      {"keyed search", Cat({Bytes(200, '#'), Ascii("\r\n# # #c"), Bytes(50, '#')})},
      {"past the limit", Cat({Bytes(kMaxFrame + 30, '#'), Ascii("x#")})},
  };
  const Bytes after = Cat({Ascii("##"), data, Bytes(40, '#'), Ascii("\r\n"), text, Ascii("$1.0$"), data});
  const auto want = Shape(SplitBlock(after.data(), after.size()));
  for (const auto& c : cases) {
    FrameSplitter s;
    std::vector<Piece> out;
    s.Feed(c.before.data(), c.before.size(), MonoTime{}, out);
    s.Reset();
    EXPECT_FALSE(s.HasPartial()) << c.what;
    EXPECT_FALSE(s.Deadline()) << c.what;
    out.clear();
    for (std::uint8_t b : after) s.Feed(&b, 1, MonoTime{}, out);
    s.Flush(out);
    EXPECT_EQ(Shape(out), want) << c.what;
  }
}

}  // namespace
}  // namespace kova::stream
