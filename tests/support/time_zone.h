// Sets TZ for this process and has the C library read it again, for tests of
// local time under chosen zones (POSIX TZ strings, which the Windows C
// runtime reads as well for a fixed offset and US daylight-saving rules).
#pragma once

#include <cstdlib>
#include <ctime>

namespace kova::test {

inline void SetTimeZone(const char* tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz);
  _tzset();
#else
  setenv("TZ", tz, 1);
  tzset();
#endif
}

}  // namespace kova::test
