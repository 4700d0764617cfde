// kova-icon-png OUT.png [SIZE]: writes icon 128 from the resource table as a
// PNG, scaled to SIZE pixels (nearest neighbour, default 32): the installed
// application icon is made at build time from the one source.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

#include "icon_image.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kova-icon-png OUT.png [SIZE]\n");
    return 2;
  }
  const int size = argc > 2 ? std::atoi(argv[2]) : 32;
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "kova-icon-png: size must be 1 to 1024\n");
    return 2;
  }
  GdkPixbuf* icon = kova::gtkui::NewIconPixbuf(kova::res::IDR_MAINFRAME);
  if (icon == nullptr) {
    std::fprintf(stderr, "kova-icon-png: no icon 128\n");
    return 1;
  }
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(icon, size, size, GDK_INTERP_NEAREST);
  g_object_unref(icon);
  GError* error = nullptr;
  const gboolean ok = scaled != nullptr && gdk_pixbuf_save(scaled, argv[1], "png", &error, nullptr);
  if (scaled != nullptr) g_object_unref(scaled);
  if (!ok) {
    std::fprintf(stderr, "kova-icon-png: %s\n", error != nullptr ? error->message : "cannot scale");
    if (error != nullptr) g_error_free(error);
    return 1;
  }
  return 0;
}
