// Icon pixels from the 16-colour table.
#include "icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace kova::gtkui {

namespace {
// Turns an icon stored as text, one hex digit per pixel, into RGBA bytes and then into a pixbuf.
// HexDigit gives the palette index, or -1 for other characters; IconRgba expands the indices, and
// NewIconPixbuf copies the resulting rows into the image. A missing icon or an empty result yields
// null.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::vector<std::uint8_t> IconRgba(const res::IconSpec& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.pixels == nullptr) return {};
  const auto count = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
  if (std::strlen(icon.pixels) < count) return {};
  std::vector<std::uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const int index = HexDigit(icon.pixels[i]);
    std::uint8_t* p = &rgba[i * 4];
    // A character that is no hex digit becomes transparent too, so -1 never indexes the palette.
    if (index < 0 || index == icon.transparent) {
      p[0] = p[1] = p[2] = p[3] = 0;
      continue;
    }
    const std::uint32_t colour = icon.palette[index];
    // Palette entries are read as 0xRRGGBB: 0x8040C0 gives 128, 64, 192.
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
    p[3] = 255;
  }
  return rgba;
}

GdkPixbuf* NewIconPixbuf(int iconId) {
  const res::IconSpec* icon = res::FindIcon(iconId);
  if (icon == nullptr) return nullptr;
  const std::vector<std::uint8_t> rgba = IconRgba(*icon);
  if (rgba.empty()) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height);
  if (pixbuf == nullptr) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  const auto rowBytes = static_cast<std::size_t>(icon->width) * 4;
  for (int y = 0; y < icon->height; ++y) {
    // The pixbuf may pad its rows, so each one is copied to its own stride offset.
    std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride,
                rgba.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  return pixbuf;
}

}  // namespace kova::gtkui
