// Random streams of good, damaged and truncated frames and stray bytes, fed
// whole, byte by byte and in random chunks, with and without silences at
// fixed points: the pieces never depend on the chunking, hold every byte
// once, and every good frame that stands alone comes out whole.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "module_frames.h"
#include "stream/frame_splitter.h"
#include "stream_support.h"

namespace kova::stream {
namespace {

using module::Frame;
using module::Framing;
using test::Bytes;
using test::PieceShape;
using test::Shape;
using namespace std::chrono_literals;

enum class ItemKind { Good, Damaged, Truncated, Garbage };

struct Item {
  ItemKind kind;
  Bytes bytes;
  bool silenceBefore = false;
  std::size_t offset = 0;
};

bool IsStart(std::uint8_t b) { return b == '$' || b == '#'; }

bool HasStartAfterFirst(const Bytes& b) {
  for (std::size_t i = 1; i < b.size(); ++i) {
    if (IsStart(b[i])) return true;
  }
  return false;
}

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::uint32_t Next() { return static_cast<std::uint32_t>(rng_()); }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

  float Value() {
    // Mostly plausible readings; some raw bit patterns, whose bytes are
    // often "$" or "#" in binary frames.
    if (Below(3) == 0) return std::bit_cast<float>(Next());
    return static_cast<float>(static_cast<int>(Below(2000)) - 400) / 10.0f;
  }

  Frame GoodFrame() {
    const module::Readings r{Value(), Value(), Value(), Value(), Value()};
    const module::TargetSetting t{Value(), Value(), Value()};
    const auto layout = Below(2) == 0 ? module::TextLayout::Tight : module::TextLayout::Separated;
    const Framing framing = Below(2) == 0 ? Framing::Text : Framing::Binary;
    switch (Below(6)) {
      case 0: return module::BuildShortTextData(r, layout);
      case 1: return module::BuildLongTextData(r, layout);
      case 2: return module::BuildBinaryData(r);
      case 3: return module::BuildModeReply(framing, static_cast<int>(Below(3)));
      case 4: return module::BuildReadTargetReply(framing, t, layout);
      default: return module::BuildWriteTargetReply(framing, t, layout);
    }
  }

  std::vector<Item> Stream(std::size_t items, bool silences) {
    std::vector<Item> stream;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < items; ++i) {
      Item item{ItemKind::Good, {}};
      const std::size_t pick = Below(10);
      if (pick < 5) {
        item.bytes = GoodFrame();
      } else if (pick < 7) {
        item.kind = ItemKind::Damaged;
        item.bytes = GoodFrame();
        module::CorruptCheck(item.bytes);
      } else if (pick < 8) {
        item.kind = ItemKind::Truncated;
        item.bytes = GoodFrame();
        item.bytes.resize(1 + Below(item.bytes.size() - 1));
      } else {
        item.kind = ItemKind::Garbage;
        item.bytes = module::BuildGarbage(1 + Below(12), [this] { return Next(); });
      }
      item.silenceBefore = silences && i > 0 && Below(8) == 0;
      item.offset = offset;
      offset += item.bytes.size();
      stream.push_back(std::move(item));
    }
    return stream;
  }

 private:
  std::mt19937 rng_;
};

// Feeds the stream cut into chunks by `chunk` (a size for each call). At
// each silence point the clock moves on by more than the silence, noticed by
// Poll or, when `pollSilences` is false, by the next Feed.
template <class Chunk>
std::vector<PieceShape> Run(const std::vector<Item>& items, Chunk&& chunk, bool pollSilences) {
  FrameSplitter splitter;
  std::vector<Piece> out;
  MonoTime now{};
  for (const Item& item : items) {
    if (item.silenceBefore) {
      now += kDefaultSilence + 5ms;
      if (pollSilences) splitter.Poll(now, out);
    }
    std::size_t at = 0;
    while (at < item.bytes.size()) {
      const std::size_t n = std::min(chunk(), item.bytes.size() - at);
      splitter.Feed(item.bytes.data() + at, n, now, out);
      at += n;
      now += 1ms;
    }
  }
  splitter.Flush(out);
  EXPECT_FALSE(splitter.HasPartial());
  return Shape(out);
}

// Items between silences are fed in one call each; a chunk may span items.
std::vector<PieceShape> RunWhole(const std::vector<Item>& items) {
  std::vector<Item> merged;
  for (const Item& item : items) {
    if (merged.empty() || item.silenceBefore) {
      merged.push_back(item);
    } else {
      merged.back().bytes.insert(merged.back().bytes.end(), item.bytes.begin(), item.bytes.end());
    }
  }
  return Run(merged, [] { return std::size_t{1} << 30; }, true);
}

std::string Dump(const std::vector<PieceShape>& pieces) {
  std::string d;
  for (const PieceShape& p : pieces) {
    d += "\n  " + std::to_string(static_cast<int>(p.type)) + " " + module::Hex(p.bytes);
  }
  return d;
}

void CheckStream(const std::vector<Item>& items, std::uint32_t seed, std::size_t& strictTotal,
                 std::size_t& looseFound, std::size_t& looseTotal) {
  const std::vector<PieceShape> whole = RunWhole(items);

  Bytes input, output;
  for (const Item& i : items) input.insert(input.end(), i.bytes.begin(), i.bytes.end());
  for (const PieceShape& s : whole) output.insert(output.end(), s.bytes.begin(), s.bytes.end());
  ASSERT_EQ(output, input) << "seed " << seed << ": bytes lost or reported twice";

  std::mt19937 rng(seed ^ 0x5bd1e995u);
  EXPECT_EQ(Run(items, [] { return std::size_t{1}; }, true), whole) << "seed " << seed << ", byte by byte";
  EXPECT_EQ(Run(items, [&] { return std::size_t{1} + rng() % 7; }, true), whole)
      << "seed " << seed << ", small chunks";
  EXPECT_EQ(Run(items, [&] { return std::size_t{1} + rng() % 64; }, false), whole)
      << "seed " << seed << ", large chunks, silences noticed by Feed";

  // Where each piece starts in the input, to find the good frames.
  std::vector<std::pair<std::size_t, const PieceShape*>> at;
  std::size_t offset = 0;
  for (const PieceShape& s : whole) {
    at.push_back({offset, &s});
    offset += s.bytes.size();
  }
  auto foundWhole = [&](const Item& item) {
    for (const auto& [o, s] : at) {
      if (o == item.offset) return s->bytes == item.bytes;
    }
    return false;
  };
  // A good frame is sure to stand alone when nothing before it can still be
  // open: at the stream's start or a silence, or after a good frame that
  // checks where it should end (not a mode reply with start bytes in its
  // CRC) or a damaged text frame (ended by its CR LF), with at most stray
  // bytes without start bytes between. After anything else it is lost only
  // when the open frame before it happens to check across it (about 1 in 256
  // for text).
  bool closed = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.silenceBefore) closed = true;
    const bool sure = closed;
    switch (item.kind) {
      case ItemKind::Good: closed = item.bytes.size() != 8 || !HasStartAfterFirst(item.bytes); break;
      case ItemKind::Garbage: closed = closed && !HasStartAfterFirst(item.bytes); break;
      case ItemKind::Damaged: closed = item.bytes[0] == '$'; break;
      case ItemKind::Truncated: closed = false; break;
    }
    if (item.kind != ItemKind::Good) continue;
    if (sure) {
      EXPECT_TRUE(foundWhole(item)) << "seed " << seed << ": good frame at " << item.offset
                                    << " lost: " << module::Hex(item.bytes) << " after "
                                    << (i > 0 ? module::Hex(items[i - 1].bytes) : std::string("stream start"))
                                    << Dump(whole);
      ++strictTotal;
    } else {
      ++looseTotal;
      if (foundWhole(item)) ++looseFound;
    }
  }
}

TEST(FrameSplitterProperty, ChunkingNeverChangesThePiecesAndNoByteIsLost) {
  std::size_t strictTotal = 0, looseFound = 0, looseTotal = 0;
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    Generator gen(seed);
    for (bool silences : {false, true}) {
      CheckStream(gen.Stream(40, silences), seed, strictTotal, looseFound, looseTotal);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(strictTotal, 3000u);
  ASSERT_GT(looseTotal, 500u);
  // Good frames after something left open are lost only by chance checks.
  EXPECT_GE(static_cast<double>(looseFound), 0.97 * static_cast<double>(looseTotal))
      << looseFound << " of " << looseTotal;
}

}  // namespace
}  // namespace kova::stream
