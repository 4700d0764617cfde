// Build-machine tool: writes icon 128 of res/ as an .ico file, the
// executable's file icon. Usage: make_ico OUTPUT.ico
#include <cstdio>

#include "icon_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_ico OUTPUT.ico\n");
    return 2;
  }
  const kova::res::IconSpec* icon = kova::res::FindIcon(kova::res::IDR_MAINFRAME);
  if (icon == nullptr) return 1;
  const auto bytes = kova::ui::win32::IcoFile(*icon);
  if (bytes.empty()) {
    std::fprintf(stderr, "make_ico: icon %d is malformed\n", icon->id);
    return 1;
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
