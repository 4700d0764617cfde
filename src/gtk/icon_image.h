// Icon 128 from the resource table as a GdkPixbuf for windows and the PNG
// written at build time.
#pragma once

#include "resources.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace kova::gtkui {

// A new pixbuf of the icon (the caller owns the reference), or null when no
// such icon exists or its table is malformed.
GdkPixbuf* NewIconPixbuf(int iconId);

}  // namespace kova::gtkui
