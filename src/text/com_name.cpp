/*
 * Builds and parses port names; parsing admits at most three digits, so the sum cannot overflow,
 * and 0 can mean failure because a leading zero is refused.
 */
#include "text/com_name.h"

#include "text/ascii.h"

namespace kova::text {

std::string ComName(int number) { return "COM" + std::to_string(number); }

int ComNumber(std::string_view name) {
  if (!StartsWithIgnoringCase(name, "COM")) return 0;
  const std::string_view digits = name.substr(3);
  if (digits.empty() || digits.size() > 3 || digits[0] < '1' || digits[0] > '9') return 0;
  int n = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') return 0;
    n = n * 10 + (d - '0');
  }
  return n;
}

}  // namespace kova::text
