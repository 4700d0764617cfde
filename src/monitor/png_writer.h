// A PNG file of an RGBA image, written without a compression library: the
// image data goes in stored (uncompressed) deflate blocks, which every PNG
// reader takes; a plot's picture is a few hundred kilobytes that way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova::monitor {

// The bytes of a PNG file of `width` x `height` pixels (red, green, blue,
// alpha per pixel, the top row first); empty when the sizes do not match.
std::vector<std::uint8_t> PngBytes(int width, int height, const std::vector<std::uint8_t>& rgba);

// Writes them to `path`; the reason in the person's words when it cannot
// (file_error.h).
std::optional<std::string> WritePng(const std::string& path, int width, int height,
                                    const std::vector<std::uint8_t>& rgba);

}  // namespace kova::monitor
