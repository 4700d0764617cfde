// Icon 128 as Windows stores icons, built from the pixel table of res/: the
// image (a 16-colour device-independent bitmap with its transparency mask)
// from which the backend makes the icon handle at run time, and the .ico
// file that the build links into the executable as its file icon. Portable:
// the build's icon generator runs it on the build machine.
#pragma once

#include <cstdint>
#include <vector>

#include "res_tables.h"

namespace kova::ui::win32 {

// BITMAPINFOHEADER, 16-entry palette, colour rows and mask rows (bottom-up),
// as CreateIconFromResourceEx takes it. Empty when the table is malformed.
std::vector<std::uint8_t> IconImage(const res::IconSpec& icon);

// ICONDIR with one entry, followed by IconImage.
std::vector<std::uint8_t> IcoFile(const res::IconSpec& icon);

}  // namespace kova::ui::win32
