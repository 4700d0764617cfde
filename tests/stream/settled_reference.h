// The reference for the program's settled reading (tests and the fuzz
// target share it): the splitter alone, fed the stretches of a byte stream
// with the time of the tick that first counted them, applying the one rule
// of settled reads to the reads the poll made: a read that checks as one
// whole frame, with nothing held before it, is that frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame_grammar.h"
#include "stream/frame_record.h"
#include "stream/frame_splitter.h"
#include "stream/link_stats.h"
#include "text/hex.h"

namespace kova::stream::test {

// `bytes` in the order they arrived, `arrivedBy` the time of the tick that
// first counted each, `reads` the sizes of the poll's reads in order (they
// cover all the bytes). Records with no wall time.
inline std::vector<FrameRecord> SettledReference(const std::string& bytes,
                                                 const std::vector<MonoTime>& arrivedBy,
                                                 const std::vector<std::size_t>& reads) {
  FrameSplitter splitter(kSettledSilence);
  std::vector<FrameRecord> records;
  std::vector<Piece> pieces;
  auto take = [&] {
    for (const Piece& p : pieces) records.push_back(MakeRecord(p, {}));
    pieces.clear();
  };
  std::size_t at = 0;
  for (const std::size_t n : reads) {
    if (n == 0 || at + n > bytes.size()) break;
    const auto* block = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
    splitter.Poll(arrivedBy[at], pieces);
    take();
    if (!splitter.HasPartial() && protocol::IsFrameStart(block[0]) && ChecksAsOneFrame(block, n)) {
      records.push_back(MakeFrameRecord(block, n, arrivedBy[at + n - 1], {}));
    } else {
      for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && arrivedBy[at + j] == arrivedBy[at + i]) ++j;
        splitter.Feed(block + i, j - i, arrivedBy[at + i], pieces);
        i = j;
      }
    }
    take();
    at += n;
  }
  splitter.Flush(pieces);
  take();
  return records;
}

// "ok 2420...", "bad ...", "run ...": what a record is and its bytes.
inline std::string Describe(const FrameRecord& r) {
  const char* what = !r.IsFrame() ? "run " : r.Passed() ? "ok " : "bad ";
  return what + text::HexBytes(r.raw);
}

}  // namespace kova::stream::test
