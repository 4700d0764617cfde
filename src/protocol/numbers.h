// Reading and writing the numbers of text frames and typed values with "." as
// the decimal point whatever the process locale (a toolkit may call setlocale
// from the environment), and rounding to single precision without undefined
// behaviour for values beyond its range.
#pragma once

#include <cstddef>
#include <string>

namespace kova::protocol {

// Reads a number the way atof does, from `text` up to `end` (exclusive):
// leading white space, an optional sign, digits with an optional "." and an
// optional exponent; stops at the first byte that cannot continue the number.
// No number gives 0.0. Never reads at or past `end`. Only decimal numbers are
// read (no hexadecimal, "inf" or "nan" forms). A value beyond the double
// range gives an infinity of its sign; one below it a zero of its sign.
double ReadDecimal(const char* text, const char* end);

// Rounds a double to the nearest float; beyond the float range an infinity of
// its sign (no float-cast overflow). A value exactly halfway between FLT_MAX
// and 2^128 rounds to the infinity, as round-to-nearest-even does.
float RoundToFloat(double value);

// printf-style "%.<precision>f" of `value` with "." as the decimal point,
// appended to `out`. Infinities and NaNs as printf writes them ("inf", "-nan").
void AppendFixed(std::string& out, double value, int precision);

// The same text written into [first, last), cut to fit like snprintf's
// output (no terminator is written). Returns the end of what was written.
// `precision` is 0 to 17.
char* FormatFixed(char* first, char* last, double value, int precision);

}  // namespace kova::protocol
