// Why a file could not be created, in the words of the person who asked
// for it: another program holds it (a spreadsheet that has the CSV open),
// no permission to write there, no such folder, or the system's own words
// for anything else.
#pragma once

#include <string>

namespace kova::monitor {

enum class FileProblem { InUse, NoPermission, NoFolder, Other };

// What the last failed fopen of this thread said: errno, and on Windows the
// system's error code beside it (the C runtime maps a file held by another
// program and a refused right both to EACCES).
struct OpenError {
  int err = 0;          // errno
  unsigned long system = 0;  // Windows: the system error code; 0 elsewhere
};
OpenError LastOpenError();

FileProblem ProblemOf(const OpenError& error);

// "another program is using it; close it there, or choose another name",
// "you have no permission to write there", "the folder does not exist",
// else the system's text ("No space left on device").
std::string FileProblemText(const OpenError& error);

}  // namespace kova::monitor
