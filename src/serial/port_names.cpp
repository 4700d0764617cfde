// COM port names: the part that is the same on every platform.
#include "serial/port_names.h"

#include <cctype>

namespace kova::serial {

int PortNumberOf(const char* name) {
  if (name == nullptr) return 0;
  static constexpr char kCom[] = "COM";
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != kCom[i]) return 0;
  }
  const char* d = name + 3;
  if (d[0] < '1' || d[0] > '9') return 0;
  int n = 0;
  for (int digits = 0; *d != '\0'; ++d, ++digits) {
    if (*d < '0' || *d > '9' || digits == 3) return 0;
    n = n * 10 + (*d - '0');
  }
  return n;
}

}  // namespace kova::serial
