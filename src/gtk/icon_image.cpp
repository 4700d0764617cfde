// Icon pixels from the 16-colour table.
#include "icon_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kova::gtkui {

// Looks the icon up in the resource table, decodes it to RGBA bytes and copies those into a new
// 8-bit pixbuf with alpha.
GdkPixbuf* NewIconPixbuf(int iconId) {
  const res::IconSpec* icon = res::FindIcon(iconId);
  if (icon == nullptr) return nullptr;
  const std::vector<std::uint8_t> rgba = res::IconRgba(*icon);
  if (rgba.empty()) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height);
  if (pixbuf == nullptr) return nullptr;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  const auto rowBytes = static_cast<std::size_t>(icon->width) * 4;
  for (int y = 0; y < icon->height; ++y) {
    // Copied row by row because GdkPixbuf may pad its rows: the stride can exceed width * 4, while
    // the source rows are packed.
    std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * stride,
                rgba.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  return pixbuf;
}

}  // namespace kova::gtkui
