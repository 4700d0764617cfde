// PNG: signature, IHDR, one IDAT of stored deflate blocks, IEND.
#include "monitor/png_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "monitor/file_error.h"

namespace kova::monitor {
namespace {

// CRC-32 (ISO 3309, as PNG's chunks carry it), by table.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  // Built on the first call and then shared. Entry n is what eight shift steps make of the byte n,
  // so the loop below takes a whole byte per lookup instead of a bit.
  static const std::array<std::uint32_t, 256> kTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverted on the way in and again on the way out. The default 0 thus starts the register at all
  // ones, and a returned value passed back as `crc` carries on over further bytes.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Most significant byte first, the order PNG wants for lengths, sizes and checksums; the Adler-32
// that ends the zlib stream uses it too.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends one chunk: length, type, data, CRC. The length counts the data alone while the CRC
// covers type and data, so `start` is taken after the length is written.
void Chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> PngBytes(int width, int height, const std::vector<std::uint8_t>& rgba) {
  // The signs are tested first because the casts would turn a negative size into a huge one. The
  // product is taken in size_t, not int, so large pictures do not overflow int.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return {};
  }
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filter 0, no interlace
  Chunk(out, "IHDR", header);

  // The scanlines, each after its filter byte (0: none).
  std::vector<std::uint8_t> raw;
  raw.reserve(h * (1 + 4 * w));
  for (std::size_t y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * 4 * w),
               rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * 4 * w));
  }
  // zlib: its header, stored blocks of at most 65535 bytes, Adler-32.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  // Adler-32 over the scanlines with their filter bytes, not over the stored blocks. Reducing at
  // each step keeps both sums below 65521, so each fits its 16-bit half of the final word.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  // Raw data of 70000 bytes gives a block of 65535 with flag 0 and one of 4465 with flag 1. A
  // reader stops at the flagged block, so exactly one may carry it, the last.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n & 0xFF));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    // The length again as its ones' complement, low byte first like the length itself; a reader
    // compares the two. The masks drop the high bits that ~ sets in a size_t.
    z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
    z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  Put32(z, (b << 16) | a);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

std::optional<std::string> WritePng(const std::string& path, int width, int height,
                                    const std::vector<std::uint8_t>& rgba) {
  const std::vector<std::uint8_t> bytes = PngBytes(width, height, rgba);
  if (bytes.empty()) return std::string("there is no picture to save");
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return FileProblemText(LastOpenError());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept before fclose, which may change errno.
  const int err = errno;
  // Closed even after a failed write, so the handle is released. Buffered bytes may reach the disk
  // only here, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return FileProblemText(OpenError{err != 0 ? err : EIO, 0});
  return std::nullopt;
}

}  // namespace kova::monitor
