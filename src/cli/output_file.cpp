// Output file (output_file.h): the exclusive create is open(O_CREAT|O_EXCL),
// which both the C library of POSIX and that of mingw offer.
#include "cli/output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
// Opens the output file through a low-level descriptor, because the flag that refuses an existing
// file belongs to open, and then wraps the descriptor in a stdio stream that passes to the caller.
// The platform differences sit in these macros and flag constants, so that OpenOutputFile is
// written once for both.
#define KOVA_OPEN ::_open
#define KOVA_FDOPEN ::_fdopen
#define KOVA_CLOSE ::_close
constexpr int kOpenFlags = _O_WRONLY | _O_CREAT | _O_BINARY;
constexpr int kExclusive = _O_EXCL;
constexpr int kAppend = _O_APPEND;
constexpr int kMode = 0x0080 | 0x0100;  // _S_IREAD | _S_IWRITE
#else
#include <unistd.h>
#define KOVA_OPEN ::open
#define KOVA_FDOPEN ::fdopen
#define KOVA_CLOSE ::close
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
constexpr int kExclusive = O_EXCL;
constexpr int kAppend = O_APPEND;
constexpr int kMode = 0666;
#endif

namespace kova::cli {

OutputFile OpenOutputFile(const std::string& path, bool append) {
  OutputFile out;
  // With the exclusive flag the existence check and the creation are one step, so a file that
  // another process makes just before is refused, not overwritten.
  const int fd = KOVA_OPEN(path.c_str(), kOpenFlags | (append ? kAppend : kExclusive), kMode);
  if (fd < 0) {
    out.error = errno == EEXIST ? path + " exists (give --append to write on after its content)"
                                : "cannot write " + path + ": " + std::strerror(errno);
    return out;
  }
  out.file = KOVA_FDOPEN(fd, append ? "ab" : "wb");
  if (out.file == nullptr) {
    out.error = "cannot write " + path + ": " + std::strerror(errno);
    // No stream owns the descriptor here, so it is closed by hand, and only after the message is
    // built, since closing may change errno.
    KOVA_CLOSE(fd);
    return out;
  }
  if (append) {
    // Before the first write, an append stream need not stand at the end; without the seek, ftell
    // could give 0 for a file with content.
    std::fseek(out.file, 0, SEEK_END);
    out.hadContent = std::ftell(out.file) > 0;
  }
  return out;
}

}  // namespace kova::cli
