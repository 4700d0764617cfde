// libFuzzer target: the frame splitter gives the same pieces whatever the
// chunking, keeps every byte exactly once, never holds more than kMaxFrame
// bytes, and hands each frame on with the check of its bytes.
//
// Input: byte 0 chooses the chunk sizes (a sequence drawn from it of sizes
// from 1 up to 1 + byte 0 modulo 64: byte by byte when that is 0), byte 1
// where silences fall (none for 0, else after every byte 1 bytes); the rest
// is the stream, also fed whole between silences.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/frame_grammar.h"
#include "stream/frame_splitter.h"

namespace {

using kova::stream::FrameSplitter;
using kova::stream::kMaxFrame;
using kova::stream::MonoTime;
using kova::stream::Piece;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Feeds `stream` in chunks of `next()` bytes (never across a silence point)
// and returns the pieces. `handBack`: each feed's pieces are copied out and
// handed back, as the frame stream does, so that their storage goes to the
// pieces that follow.
template <class Next>
std::vector<Piece> Run(const std::uint8_t* stream, std::size_t size, std::size_t silenceEvery,
                       bool handBack, Next&& next) {
  FrameSplitter splitter;
  std::vector<Piece> out;
  std::vector<Piece> all;
  auto take = [&] {
    if (!handBack) return;
    all.insert(all.end(), out.begin(), out.end());
    splitter.Recycle(out);
  };
  MonoTime now{};
  std::size_t at = 0;
  while (at < size) {
    std::size_t n = std::min(next(), size - at);
    if (silenceEvery != 0) {
      const std::size_t toSilence = silenceEvery - at % silenceEvery;
      n = std::min(n, toSilence);
    }
    splitter.Feed(stream + at, n, now, out);
    take();
    Require(splitter.Held() <= kMaxFrame);
    at += n;
    now += std::chrono::milliseconds(1);
    if (silenceEvery != 0 && at % silenceEvery == 0) {
      now += splitter.Silence();
      splitter.Poll(now, out);
      take();
      Require(!splitter.HasPartial());
    }
  }
  splitter.Flush(out);
  take();
  Require(!splitter.HasPartial() && !splitter.Deadline());
  return handBack ? all : out;
}

bool SamePieces(const std::vector<Piece>& a, const std::vector<Piece>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].bytes != b[i].bytes) return false;
  }
  return true;
}

bool CarriesItsCheck(const Piece& p) {
  if (p.type == kova::stream::PieceType::Unreadable) return !p.check.has_value();
  if (!p.check) return false;
  const kova::protocol::FrameCheck want = p.type == kova::stream::PieceType::TextFrame
                                              ? kova::protocol::CheckTextFrame(p.bytes.data(), p.bytes.size())
                                              : kova::protocol::CheckBinaryFrame(p.bytes.data(), p.bytes.size());
  return p.check->passed == want.passed && p.check->present == want.present &&
         p.check->received == want.received && p.check->computed == want.computed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t chunkSeed = data[0];
  const std::size_t silenceEvery = data[1];
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;

  const auto whole = Run(stream, length, silenceEvery, false, [] { return std::size_t{1} << 30; });
  std::uint32_t state = chunkSeed;
  const auto chunked = Run(stream, length, silenceEvery, true, [&] {
    state = state * 1103515245u + 12345u;
    return std::size_t{1} + (state >> 16) % (1u + chunkSeed % 64u);
  });
  Require(SamePieces(whole, chunked));

  // Every byte in exactly one piece, in order; no piece empty or over the
  // limit; each frame carries the check of its bytes.
  std::size_t at = 0;
  for (const Piece& p : whole) {
    Require(!p.bytes.empty() && p.bytes.size() <= kMaxFrame);
    Require(CarriesItsCheck(p));
    Require(at + p.bytes.size() <= length);
    for (std::uint8_t b : p.bytes) Require(b == stream[at++]);
  }
  Require(at == length);
  return 0;
}
