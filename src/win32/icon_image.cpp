// Icon images from the res/ pixel table (portable).
#include "icon_image.h"

namespace kova::ui::win32 {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFFu));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFFu));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> IconImage(const res::IconSpec& icon) {
  const int w = icon.width;
  const int h = icon.height;
  if (w % 8 != 0 || w > 256 || h > 256) return {};
  const std::vector<std::uint8_t> indices = res::IconIndices(icon);
  if (indices.empty()) return {};
  const auto colourRow = static_cast<std::size_t>(((w * 4 + 31) / 32) * 4);
  const auto maskRow = static_cast<std::size_t>(((w + 31) / 32) * 4);
  const auto uw = static_cast<std::uint32_t>(w);
  const auto uh = static_cast<std::uint32_t>(h);

  std::vector<std::uint8_t> out;
  // BITMAPINFOHEADER: the height covers colour and mask rows together.
  Put32(out, 40);
  Put32(out, uw);
  Put32(out, uh * 2);
  Put16(out, 1);   // planes
  Put16(out, 4);   // bits per pixel
  Put32(out, 0);   // BI_RGB
  Put32(out, static_cast<std::uint32_t>((colourRow + maskRow) * static_cast<std::size_t>(h)));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 16);  // colours used
  Put32(out, 0);
  // Palette as RGBQUAD (blue, green, red, 0). The transparent entry is black,
  // so that the screen shows through where the mask is set.
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t rgb = i == icon.transparent ? 0u : icon.palette[i];
    out.push_back(static_cast<std::uint8_t>(rgb & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((rgb >> 8) & 0xFFu));
    out.push_back(static_cast<std::uint8_t>((rgb >> 16) & 0xFFu));
    out.push_back(0);
  }
  auto pixel = [&](int x, int y) {
    return indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                   static_cast<std::size_t>(x)];
  };
  // Colour rows, bottom-up, two pixels a byte (high nibble first).
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(colourRow, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t index = pixel(x, y);
      row[static_cast<std::size_t>(x / 2)] |=
          static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // Mask rows, bottom-up: 1 where the pixel is transparent.
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRow, 0);
    for (int x = 0; x < w; ++x) {
      if (pixel(x, y) == icon.transparent) {
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<std::uint8_t> IcoFile(const res::IconSpec& icon) {
  const std::vector<std::uint8_t> image = IconImage(icon);
  if (image.empty()) return {};
  std::vector<std::uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // type: icon
  Put16(out, 1);  // one image
  out.push_back(static_cast<std::uint8_t>(icon.width == 256 ? 0 : icon.width));
  out.push_back(static_cast<std::uint8_t>(icon.height == 256 ? 0 : icon.height));
  out.push_back(16);  // colours
  out.push_back(0);
  Put16(out, 1);      // planes
  Put16(out, 4);      // bits per pixel
  Put32(out, static_cast<std::uint32_t>(image.size()));
  Put32(out, 6 + 16);  // offset of the image
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace kova::ui::win32
