// Icon 128 from the resource table as an image: RGBA bytes (portable, for
// the tests and the PNG written at build time) and a GdkPixbuf for windows.
#pragma once

#include <cstdint>
#include <vector>

#include "resources.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kova::gtkui {

// width * height * 4 bytes, row by row from the top; the transparent index
// gives alpha 0, every other pixel its palette colour with alpha 255. Empty
// when the pixel table is shorter than the image.
std::vector<std::uint8_t> IconRgba(const res::IconSpec& icon);

// A new pixbuf of the icon (the caller owns the reference), or null when no
// such icon exists.
GdkPixbuf* NewIconPixbuf(int iconId);

}  // namespace kova::gtkui
