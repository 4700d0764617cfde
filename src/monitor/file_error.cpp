// File errors in the person's words.
#include "monitor/file_error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kova::monitor {
namespace {

// Windows system error codes (winerror.h) that the C runtime folds into
// errno values that say less.
constexpr unsigned long kWinFileNotFound = 2;
constexpr unsigned long kWinPathNotFound = 3;
constexpr unsigned long kWinAccessDenied = 5;
constexpr unsigned long kWinSharingViolation = 32;
constexpr unsigned long kWinLockViolation = 33;
constexpr unsigned long kWinInvalidName = 123;

}  // namespace

OpenError LastOpenError() {
  OpenError e;
  e.err = errno;
#ifdef _WIN32
  // The code the runtime's failed CreateFile left, before errno's mapping.
  e.system = _doserrno;
#endif
  return e;
}

FileProblem ProblemOf(const OpenError& error) {
  switch (error.system) {
    case kWinSharingViolation:
    case kWinLockViolation: return FileProblem::InUse;
    case kWinAccessDenied: return FileProblem::NoPermission;
    case kWinFileNotFound:
    case kWinPathNotFound:
    case kWinInvalidName: return FileProblem::NoFolder;
    default: break;
  }
  switch (error.err) {
    case ETXTBSY:
    case EBUSY: return FileProblem::InUse;
    case EACCES:
    case EPERM:
    case EROFS: return FileProblem::NoPermission;
    case ENOENT:
    case ENOTDIR: return FileProblem::NoFolder;
    default: return FileProblem::Other;
  }
}

std::string FileProblemText(const OpenError& error) {
  switch (ProblemOf(error)) {
    case FileProblem::InUse: return "another program is using it; close it there, or choose another name";
    case FileProblem::NoPermission: return "you have no permission to write there";
    case FileProblem::NoFolder: return "the folder does not exist";
    case FileProblem::Other: break;
  }
  return error.err != 0 ? std::string(std::strerror(error.err)) : std::string("the file could not be opened");
}

}  // namespace kova::monitor
