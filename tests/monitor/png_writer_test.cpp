// The PNG writer: read back by a small reader of its own here, which checks
// every chunk's CRC bit by bit, the stored blocks and Adler-32, and gives the
// pixels again.
#include "monitor/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kova::monitor {
namespace {

// Reads four bytes, most significant first, as PNG and the Adler-32 trailer store them: 00 00 03
// 3E gives 830. Nothing is bounds-checked here, so callers make sure that at + 4 is within the
// buffer. The casts keep a high first byte from being shifted into the sign bit of an int.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// CRC-32 in its reflected form, worked out one bit at a time without a table, so that it shares no
// lookup data with the writer.
std::uint32_t BitwiseCrc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
  }
  return ~crc;
}

// An empty error means the whole file was accepted; otherwise it names the first check that failed
// and the other fields are blank.
struct Read {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
};

// Works in three passes: the chunks are checked and their IDAT data joined, the stored blocks are
// unpacked into raw rows, then each row loses its filter byte.
Read ReadPng(const std::vector<std::uint8_t>& b) {
  Read r;
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 8 || !std::equal(signature.begin(), signature.end(), b.begin())) return {0, 0, {}, "signature"};
  std::vector<std::uint8_t> z;
  std::vector<std::string> types;
  // A chunk takes 12 bytes besides its data: length, type and CRC, four each.
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t length = Get32(b, at);
    const std::string type(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (at + 12 + length > b.size()) return {0, 0, {}, "chunk past the end"};
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // at + 4.
    if (BitwiseCrc(b.data() + at + 4, length + 4) != Get32(b, at + 8 + length)) return {0, 0, {}, "crc of " + type};
    types.push_back(type);
    if (type == "IHDR") {
      r.width = static_cast<int>(Get32(b, at + 8));
      r.height = static_cast<int>(Get32(b, at + 12));
      // Bit depth and colour type follow the two sizes in IHDR; 6 is RGB with alpha.
      if (b[at + 16] != 8 || b[at + 17] != 6) return {0, 0, {}, "not 8-bit RGBA"};
    } else if (type == "IDAT") {
      // IDAT chunks form one zlib stream that may be cut anywhere, so it is parsed only after all
      // are joined.
      z.insert(z.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  if (types.empty() || types.front() != "IHDR" || types.back() != "IEND") return {0, 0, {}, "chunk order"};
  // zlib of stored blocks.
  if (z.size() < 6 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[0] & 0x0F) != 8) return {0, 0, {}, "zlib header"};
  std::vector<std::uint8_t> raw;
  std::size_t at = 2;
  for (bool last = false; !last;) {
    if (at + 5 > z.size()) return {0, 0, {}, "block past the end"};
    last = (z[at] & 1) != 0;
    // Bits 1 and 2 hold the block type, 0 for stored. The rest of the byte is padding, expected to
    // be zero.
    if ((z[at] >> 1) != 0) return {0, 0, {}, "not a stored block"};
    const unsigned n = unsigned{z[at + 1]} | (unsigned{z[at + 2]} << 8);
    const unsigned nn = unsigned{z[at + 3]} | (unsigned{z[at + 4]} << 8);
    // The length is followed by its complement, so 65535 comes with 0 and the two XOR to FFFF.
    if ((n ^ nn) != 0xFFFF) return {0, 0, {}, "block length"};
    raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(at + 5), z.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
    at += 5 + n;
  }
  std::uint32_t a = 1, s = 0;
  // The comma keeps the order: s adds the a just updated. For the 1x1 pattern the raw bytes 0, 0,
  // 0, 0, 255 give a = 256 and s = 260.
  for (std::uint8_t byte : raw) a = (a + byte) % 65521, s = (s + a) % 65521;
  if (at + 4 != z.size() || Get32(z, at) != ((s << 16) | a)) return {0, 0, {}, "adler"};
  // Each row is one filter byte and four bytes per pixel: 830 pixels take 3321 bytes, and 240 rows
  // 797,040, so at least 13 stored blocks.
  const std::size_t stride = 1 + 4 * static_cast<std::size_t>(r.width);
  if (raw.size() != stride * static_cast<std::size_t>(r.height)) return {0, 0, {}, "image size"};
  for (std::size_t y = 0; y < static_cast<std::size_t>(r.height); ++y) {
    // Filter 0 leaves the bytes as they are, so rows can be copied without undoing anything.
    if (raw[y * stride] != 0) return {0, 0, {}, "filter"};
    r.rgba.insert(r.rgba.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * stride + 1),
                  raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * stride));
  }
  return r;
}

// The colour bytes change from pixel to pixel, so shifted rows or swapped channels would show in
// the comparison.
std::vector<std::uint8_t> Pattern(int w, int h) {
  std::vector<std::uint8_t> p;
  for (int i = 0; i < w * h; ++i) {
    p.insert(p.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i * 7), 255});
  }
  return p;
}

TEST(PngWriter, ReadsBackAsWrittenSmallAndAcrossManyBlocks) {
  // One pixel; a row; an image larger than one stored block (65535 bytes).
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 1}, std::pair{830, 240}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<std::uint8_t> pixels = Pattern(w, h);
    const Read r = ReadPng(PngBytes(w, h, pixels));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.rgba, pixels);
  }
}

TEST(PngWriter, SizesThatDoNotMatchThePixelsGiveNothing) {
  EXPECT_TRUE(PngBytes(0, 5, {}).empty());
  EXPECT_TRUE(PngBytes(2, 2, std::vector<std::uint8_t>(15)).empty());
  // The product of -1 and -1 is 1, which matches four bytes, so only a check of the signs can
  // refuse this size.
  EXPECT_TRUE(PngBytes(-1, -1, std::vector<std::uint8_t>(4)).empty());
  // Both calls name the same absent folder; the empty picture is reported ahead of it.
  EXPECT_EQ(WritePng("/nonexistent-folder-kova/x.png", 0, 0, {}), std::string("there is no picture to save"));
  EXPECT_EQ(WritePng("/nonexistent-folder-kova/x.png", 1, 1, {1, 2, 3, 4}), std::string("the folder does not exist"));
}

}  // namespace
}  // namespace kova::monitor
