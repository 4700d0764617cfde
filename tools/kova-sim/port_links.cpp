// The simulator's symbolic links: made atomically, removed only while ours.
#include "port_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace kova::sim {
namespace {

// Publishes the device under chosen path names and takes those names back later. Add() builds a
// link beside the destination, renames it into place and records the path only on success;
// RemoveAll() walks that record and compares each link's text with the device path. A failed read
// yields an empty string.
std::string ReadLink(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

bool MakeFolders(const std::string& folder, std::string& error) {
  std::string part;
  std::stringstream ss(folder);
  std::string item;
  if (!folder.empty() && folder[0] == '/') part = "/";
  while (std::getline(ss, item, '/')) {
    if (item.empty()) continue;
    part += item;
    // An existing component is the normal case, so EEXIST lets the walk continue downwards.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
    part += "/";
  }
  return true;
}

bool PortLinks::Add(const std::string& path, std::string& error) {
  struct stat st{};
  // lstat() examines the link itself, so a dangling link can still be replaced.
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = path + " exists and is not a symbolic link";
    return false;
  }
  const std::string tmp = path + ".kova-sim." + std::to_string(getpid());
  // symlink() refuses an existing name, so a leftover temporary must go first.
  unlink(tmp.c_str());
  if (symlink(device_.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  links_.push_back(path);
  return true;
}

void PortLinks::RemoveAll() {
  for (const std::string& l : links_) {
    if (ReadLink(l) == device_) unlink(l.c_str());
  }
  links_.clear();
}

}  // namespace kova::sim
