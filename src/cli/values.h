// Values typed on kova's command line. Numbers are read in the C locale's
// syntax whatever the process locale: an optional sign, digits with an
// optional "." and an optional exponent, nothing before or after.
#pragma once

#include <optional>
#include <string>

namespace kova::cli {

// A finite decimal that single precision can hold ("25", "-3.5", "1e3");
// nothing for "abc", "nan", "inf", "25,5", " 25", "1e39", "".
std::optional<float> ParseDecimal(const std::string& text);

// A whole number of decimal digits from 0 to `max` ("200"); nothing for
// "-1", "+3", "1.5", "0x10", "", or more than `max`.
std::optional<long long> ParseCount(const std::string& text, long long max);

}  // namespace kova::cli
