// libFuzzer target: the frame splitter gives the same pieces whatever the
// chunking, keeps every byte exactly once, never holds more than kMaxFrame
// bytes, and hands each frame on with the check of its bytes.
//
// Input: byte 0 chooses the chunk sizes (a sequence drawn from it of sizes
// from 1 up to 1 + byte 0 modulo 64: byte by byte when that is 0), byte 1
// where silences fall (none for 0, else after every byte 1 bytes); the rest
// is the stream, also fed whole between silences. scripts/fuzz.sh gives it
// inputs of at most 1024 bytes: dozens of the module's longest frames (34
// bytes) in any chunking, with runs of start bytes and lines without CR LF
// among them, at several times the executions a second of 4096-byte inputs.
// The cut at kMaxFrame, which no input of either size reaches, is the
// reference tests' (tests/stream/frame_splitter_reference_test.cpp).
//
// Each execution costs little beyond the splitting: both splitters are kept
// from one input to the next (Reset keeps their storage), the chunked run's
// pieces are compared with the whole run's as they come and handed back, and
// bytes are compared by memcmp.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

bool SamePiece(const Piece& a, const Piece& b) {
  return a.type == b.type && a.bytes.size() == b.bytes.size() &&
         std::memcmp(a.bytes.data(), b.bytes.data(), a.bytes.size()) == 0;
}

// Feeds `stream` in chunks of `next()` bytes (never across a silence point).
// `take` gets the pieces after each Feed, Poll and the Flush.
template <class Next, class Take>
void Run(FrameSplitter& splitter, std::vector<Piece>& out, const std::uint8_t* stream, std::size_t size,
         std::size_t silenceEvery, Next&& next, Take&& take) {
  splitter.Reset();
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
  static FrameSplitter wholeSplitter;
  static FrameSplitter chunkedSplitter;
  static std::vector<Piece> whole;
  static std::vector<Piece> out;
  if (size < 2) return 0;
  const std::uint8_t chunkSeed = data[0];
  const std::size_t silenceEvery = data[1];
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;

  // The whole run never hands its pieces back, so its pieces are made
  // without Recycle's storage; the chunked run hands back each feed's.
  whole.clear();
  Run(wholeSplitter, whole, stream, length, silenceEvery, [] { return std::size_t{1} << 30; }, [] {});
  std::uint32_t state = chunkSeed;
  std::size_t compared = 0;
  out.clear();
  Run(chunkedSplitter, out, stream, length, silenceEvery,
      [&] {
        state = state * 1103515245u + 12345u;
        return std::size_t{1} + (state >> 16) % (1u + chunkSeed % 64u);
      },
      [&] {
        for (const Piece& p : out) {
          Require(compared < whole.size() && SamePiece(p, whole[compared]));
          ++compared;
        }
        chunkedSplitter.Recycle(out);
      });
  Require(compared == whole.size());

  // Every byte in exactly one piece, in order; no piece empty or over the
  // limit; each frame carries the check of its bytes.
  std::size_t at = 0;
  for (const Piece& p : whole) {
    Require(!p.bytes.empty() && p.bytes.size() <= kMaxFrame);
    Require(CarriesItsCheck(p));
    Require(at + p.bytes.size() <= length);
    Require(std::memcmp(p.bytes.data(), stream + at, p.bytes.size()) == 0);
    at += p.bytes.size();
  }
  Require(at == length);
  return 0;
}
