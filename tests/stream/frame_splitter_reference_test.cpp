// The splitter against the reference splitter (reference_splitter.h), which
// carries out the same rules the plain way: on streams made to be hard (runs
// of start bytes, frames of every type closed with their checks, frames whose
// CRC stays 0 over the zero bytes after them, near misses, lines without
// CR LF, streams past kMaxFrame), fed whole, byte by byte and in random
// chunks, with silences polled or noticed by the next Feed, both give the
// same pieces with the same times; each frame the splitter gives carries the
// check of its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "module_frames.h"
#include "protocol/frame_grammar.h"
#include "reference_splitter.h"
#include "stream/frame_splitter.h"
#include "stream_support.h"

namespace kova::stream {
namespace {

using test::Ascii;
using test::Bytes;
using namespace std::chrono_literals;

struct Part {
  Bytes bytes;
  bool silenceBefore = false;
};

class HardStream {
 public:
  explicit HardStream(std::uint32_t seed) : rng_(seed) {}

  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }

  // Bytes that the rules look at: start bytes, type bytes, letters, CR, LF,
  // hex digits, zero.
  std::uint8_t Telling() {
    static constexpr std::uint8_t kBytes[] = {'#', '$', '#', '$', ' ', 'c', 'f', 'g', 'h', '\r',
                                              '\n', '0', '9', 'A', 'F', 0x00, 0xFF, 'x'};
    return Below(4) == 0 ? Byte() : kBytes[Below(sizeof kBytes)];
  }

  Bytes Run(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

  Bytes Part() {
    const module::Readings r{1.5f, 2.25f, static_cast<float>(Below(100)), 0.5f, 3.0f};
    const module::TargetSetting t{25.0f, 50.0f, 11.5f};
    const module::Framing framing = Below(2) == 0 ? module::Framing::Text : module::Framing::Binary;
    Bytes b;
    switch (Below(16)) {
      case 0: b = module::BuildBinaryData(r); break;
      case 1: b = module::BuildShortTextData(r); break;
      case 2: b = module::BuildModeReply(framing, static_cast<int>(Below(3))); break;
      case 3: b = module::BuildReadTargetReply(framing, t); break;
      case 4: {  // a binary frame of any type and length, closed with its CRC
        b = {'#', Telling()};
        if (b[1] == 'c') {
          b.push_back(Telling());
          b.push_back(Telling());
          b.push_back(Telling());
        }
        for (std::size_t n = Below(12); n > 0; --n) b.push_back(Telling());
        b = test::BinaryFrame(b);
        break;
      }
      case 5: {  // a text line closed with its checksum, start bytes and all
        std::string body = "$";
        for (std::size_t n = Below(20); n > 0; --n) body.push_back(static_cast<char>(Telling()));
        b = test::TextFrame(body);
        break;
      }
      case 6: {  // a closed binary frame and zero bytes: its CRC stays 0 over them
        b = test::BinaryFrame({'#', 'z', Byte(), Byte()});
        b.resize(b.size() + Below(40), 0x00);
        break;
      }
      case 7: b = Run('#', 1 + Below(Below(8) == 0 ? 600 : 40)); break;
      case 8: b = Run('$', 1 + Below(Below(8) == 0 ? 600 : 40)); break;
      case 9: {  // "# " pairs: data frames begin everywhere
        for (std::size_t n = 1 + Below(60); n > 0; --n) {
          b.push_back('#');
          b.push_back(' ');
        }
        break;
      }
      case 10: {  // "#c..f" and "#c..g" again and again: replies begin everywhere
        for (std::size_t n = 1 + Below(40); n > 0; --n) {
          const Bytes reply = Ascii(Below(2) == 0 ? "#cccf" : "#c##g");
          b.insert(b.end(), reply.begin(), reply.end());
        }
        break;
      }
      case 11: {  // a good frame one byte off
        b = Below(2) == 0 ? module::BuildBinaryData(r) : module::BuildLongTextData(r);
        b[1 + Below(b.size() - 1)] = Telling();
        break;
      }
      case 12: b = Run('\r', 1 + Below(3)); break;
      default:
        for (std::size_t n = 1 + Below(30); n > 0; --n) b.push_back(Telling());
        break;
    }
    return b;
  }

  std::vector<struct Part> Stream(std::size_t parts, bool silences) {
    std::vector<struct Part> stream;
    for (std::size_t i = 0; i < parts; ++i) {
      stream.push_back({Part(), silences && i > 0 && Below(10) == 0});
    }
    return stream;
  }

 private:
  std::mt19937 rng_;
};

struct Fed {
  PieceType type;
  Bytes bytes;
  MonoTime lastByte;
  bool operator==(const Fed&) const = default;
};

void ExpectCarriedCheck(const Piece& p) {
  if (p.type == PieceType::Unreadable) {
    EXPECT_FALSE(p.check.has_value());
    return;
  }
  ASSERT_TRUE(p.check.has_value()) << module::Hex(p.bytes);
  const protocol::FrameCheck want = p.type == PieceType::TextFrame
                                        ? protocol::CheckTextFrame(p.bytes.data(), p.bytes.size())
                                        : protocol::CheckBinaryFrame(p.bytes.data(), p.bytes.size());
  EXPECT_EQ(p.check->passed, want.passed) << module::Hex(p.bytes);
  EXPECT_EQ(p.check->present, want.present) << module::Hex(p.bytes);
  EXPECT_EQ(p.check->received, want.received) << module::Hex(p.bytes);
  EXPECT_EQ(p.check->computed, want.computed) << module::Hex(p.bytes);
}

// Feeds the parts in chunks of chunk() bytes (a chunk spans parts, never a
// silence); at a silence the clock moves past it, noticed by Poll or by the
// next Feed.
template <class Splitter, class Chunk>
std::vector<Fed> Run(const std::vector<Part>& parts, Chunk&& chunk, bool pollSilences) {
  Splitter splitter;
  std::vector<Piece> out;
  MonoTime now{};
  std::vector<Bytes> spans;
  for (const Part& p : parts) {
    if (spans.empty() || p.silenceBefore) spans.emplace_back();
    spans.back().insert(spans.back().end(), p.bytes.begin(), p.bytes.end());
  }
  for (std::size_t s = 0; s < spans.size(); ++s) {
    if (s > 0) {
      now += kDefaultSilence + 5ms;
      if (pollSilences) splitter.Poll(now, out);
    }
    for (std::size_t at = 0; at < spans[s].size();) {
      const std::size_t n = std::min(chunk(), spans[s].size() - at);
      splitter.Feed(spans[s].data() + at, n, now, out);
      EXPECT_LE(splitter.Held(), kMaxFrame);
      at += n;
      now += 1ms;
    }
  }
  splitter.Flush(out);
  EXPECT_FALSE(splitter.HasPartial());
  if constexpr (std::is_same_v<Splitter, FrameSplitter>) {
    // Each frame carries its check, the very check of its bytes.
    for (const Piece& p : out) ExpectCarriedCheck(p);
  }
  std::vector<Fed> fed;
  for (const Piece& p : out) fed.push_back({p.type, p.bytes, p.lastByte});
  return fed;
}

std::string Difference(const std::vector<Fed>& got, const std::vector<Fed>& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto show = [](const std::vector<Fed>& v, std::size_t k) {
    if (k >= v.size()) return std::string("(none)");
    const std::string hex = module::Hex(v[k].bytes);
    return std::to_string(static_cast<int>(v[k].type)) + " " + hex.substr(0, 200);
  };
  return "first difference at piece " + std::to_string(i) + ": got " + show(got, i) + ", reference " +
         show(want, i);
}

void Compare(const std::vector<Part>& parts, std::uint32_t seed) {
  Bytes all;
  for (const Part& p : parts) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
  const std::string stream = all.size() <= 2000 ? "\n  stream " + module::Hex(all) : "";
  std::mt19937 rng(seed * 7919u);
  auto whole = [] { return std::size_t{1} << 30; };
  auto one = [] { return std::size_t{1}; };
  auto small = [&] { return std::size_t{1} + rng() % 7; };
  auto large = [&] { return std::size_t{1} + rng() % 600; };
  struct Way {
    const char* name;
    std::function<std::size_t()> chunk;
    bool poll;
  } ways[] = {{"whole", whole, true}, {"byte by byte", one, true}, {"small chunks", small, false},
              {"large chunks", large, true}};
  for (const Way& way : ways) {
    std::mt19937 saved = rng;
    const auto want = Run<test::ReferenceSplitter>(parts, way.chunk, way.poll);
    rng = saved;  // the same chunks for both
    const auto got = Run<FrameSplitter>(parts, way.chunk, way.poll);
    ASSERT_EQ(got.size(), want.size()) << "seed " << seed << ", " << way.name << ": " << Difference(got, want)
                                      << stream;
    ASSERT_TRUE(got == want) << "seed " << seed << ", " << way.name << ": " << Difference(got, want)
                             << stream;
  }
}

TEST(FrameSplitterReference, HardStreamsGiveTheReferencePieces) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    HardStream gen(seed);
    Compare(gen.Stream(30, seed % 2 == 0), seed);
    if (HasFatalFailure()) return;
  }
}

// Past kMaxFrame: long runs of start bytes with frames inside and after them,
// where frames are cut at the limit and the keyed CRC search carries on.
TEST(FrameSplitterReference, LongRunsGiveTheReferencePieces) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    HardStream gen(1000 + seed);
    std::vector<Part> parts;
    const std::uint8_t run = seed % 3 == 0 ? '$' : '#';
    parts.push_back({gen.Run(run, kMaxFrame - 50 + gen.Below(200))});
    for (const Part& p : gen.Stream(20, false)) parts.push_back(p);
    parts.push_back({gen.Run('#', 300 + gen.Below(kMaxFrame)), seed % 4 == 0});
    for (const Part& p : gen.Stream(20, false)) parts.push_back(p);
    Compare(parts, 1000 + seed);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kova::stream
