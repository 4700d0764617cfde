// The file of monitor --output: never overwritten; with append, written on
// after what it holds, and whether it already has content (a CSV header is
// written only into an empty or new file).
#pragma once

#include <cstdio>
#include <string>

namespace kova::cli {

struct OutputFile {
  std::FILE* file = nullptr;  // null on failure, with `error`
  bool hadContent = false;
  std::string error;
};

// Creates `path` (refused when it exists), or with `append` opens it at its
// end, creating it when missing. Binary: lines end in "\n" on every platform.
OutputFile OpenOutputFile(const std::string& path, bool append);

}  // namespace kova::cli
