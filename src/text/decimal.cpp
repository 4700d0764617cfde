#include "text/decimal.h"

#include <charconv>

namespace kova::text {

std::string ShortestDecimal(float value) {
  char text[32];  // the longest float, "-1.17549435e-38", with room to spare
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace kova::text
