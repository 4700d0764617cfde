// The names the simulator publishes its pseudo-terminal under: symbolic links
// to the device (COMn in the ports folder, --link PATH).
//
// A link replaces an older link of the same name, never a file or folder that
// is not a link; it is made under a temporary name and renamed over the old
// one, so a tool looking the name up never finds it missing or half made. At
// the end (RemoveAll(), or destruction) a link is removed only while it still
// points at this device: a newer simulator that took the name over keeps it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kova::sim {

// Makes `folder` and every folder above it that is missing (as mkdir -p);
// false with `error` set to the system's reason when one cannot be made.
bool MakeFolders(const std::string& folder, std::string& error);

class PortLinks {
 public:
  explicit PortLinks(std::string device) : device_(std::move(device)) {}
  PortLinks(const PortLinks&) = delete;
  PortLinks& operator=(const PortLinks&) = delete;
  ~PortLinks() { RemoveAll(); }

  // Points the link `path` at the device; false with `error` ("PATH exists
  // and is not a symbolic link", "PATH: reason") when it cannot.
  bool Add(const std::string& path, std::string& error);
  void RemoveAll();

 private:
  std::string device_;
  std::vector<std::string> links_;
};

}  // namespace kova::sim
