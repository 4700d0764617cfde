// Decimal numbers as every writer of ours prints them: the shortest text
// that reads back to the same single-precision value, with "." whatever the
// locale (std::to_chars never consults it): 25.3, 1e+10, -0, inf, nan.
#pragma once

#include <string>

namespace kova::text {

std::string ShortestDecimal(float value);

}  // namespace kova::text
