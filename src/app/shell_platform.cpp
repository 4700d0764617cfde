// The current shell platform (the native one unless a test installed its
// fake) and the portable rule of FindExeDirectory.
#include "app/shell_platform.h"

namespace kova::app {
namespace {

ShellPlatform*& Installed() {
  static ShellPlatform* installed = nullptr;
  return installed;
}

}  // namespace

ShellPlatform& CurrentShellPlatform() {
  ShellPlatform* p = Installed();
  return p != nullptr ? *p : NativeShellPlatform();
}

void InstallShellPlatform(ShellPlatform* p) { Installed() = p; }

std::string ExeDirectoryFromPath(const std::string& path) {
  // From the index of the terminator down to 1: the terminator is never a
  // backslash, and index 0 is not examined.
  for (std::size_t i = path.size(); i >= 1; --i) {
    if (i < path.size() && path[i] == '\\') return path.substr(0, i + 1);
  }
  return path;
}

}  // namespace kova::app
