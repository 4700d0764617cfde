// Locale-independent number reading and writing: our own scanner of the atof
// syntax picks out the span of the number, std::from_chars converts it, and
// std::to_chars writes fixed-point text. None of these look at the C locale.
#include "protocol/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace kova::protocol {
namespace {

constexpr bool IsSpace(char c) {
  // isspace in the "C" locale.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal order of magnitude of a mantissa span and an exponent, saturated:
// positive when the value is at least 1. Used only to tell an overflow from
// an underflow when from_chars reports the value out of range.
long long DecimalMagnitude(const char* digitsBegin, const char* digitsEnd, long long exponent) {
  long long position = 0;  // digits before the point, counted from the first nonzero one
  bool seenPoint = false;
  bool seenNonzero = false;
  long long leadingFractionZeros = 0;
  for (const char* p = digitsBegin; p < digitsEnd; ++p) {
    if (*p == '.') {
      seenPoint = true;
      continue;
    }
    if (!seenNonzero && *p != '0') seenNonzero = true;
    if (!seenPoint) {
      if (seenNonzero) ++position;
    } else if (!seenNonzero) {
      ++leadingFractionZeros;
    }
  }
  const long long magnitude = position > 0 ? position : -leadingFractionZeros;
  return magnitude + exponent;
}

}  // namespace

double ReadDecimal(const char* text, const char* end) {
  const char* p = text;
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* const mantissa = p;
  std::size_t digits = 0;
  while (p < end && IsDigit(*p)) {
    ++p;
    ++digits;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) {
      ++p;
      ++digits;
    }
  }
  if (digits == 0) return 0.0;  // no number: "", "-", ".", "+.e5", letters
  const char* const mantissaEnd = p;

  // An exponent counts only when at least one digit follows "e" and its sign.
  long long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q < end && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) {
        if (exponent < 1000000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (negativeExponent) exponent = -exponent;
      p = q;
    }
  }

  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(mantissa, p, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = DecimalMagnitude(mantissa, mantissaEnd, exponent) > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (ec != std::errc() || ptr != p) {
    // The span was scanned to the atof syntax, which from_chars accepts in
    // full; anything else would be a fault of the scanner.
    value = 0.0;
  }
  return negative ? -value : value;
}

float RoundToFloat(double value) {
  // 2^128 - 2^103: halfway between FLT_MAX and the next power of two. From
  // there up, round-to-nearest-even gives infinity; below it, FLT_MAX.
  constexpr double kOverflowThreshold = 0x1.ffffffp127;
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (std::isnan(value)) {
    return std::copysign(std::numeric_limits<float>::quiet_NaN(), std::signbit(value) ? -1.0f : 1.0f);
  }
  const double magnitude = std::fabs(value);
  if (magnitude >= kOverflowThreshold) return std::signbit(value) ? -kInf : kInf;
  if (magnitude > static_cast<double>(kMax)) return std::signbit(value) ? -kMax : kMax;
  return static_cast<float>(value);
}

char* FormatFixed(char* first, char* last, double value, int precision) {
  // %.17f of the largest double is 309 + 1 + 17 digits and a sign.
  std::array<char, 400> text;
  const int p = std::clamp(precision, 0, 17);
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, p);
  const std::size_t produced = result.ec == std::errc()
                                   ? static_cast<std::size_t>(result.ptr - text.data())
                                   : 0;
  const std::size_t room = last > first ? static_cast<std::size_t>(last - first) : 0;
  const std::size_t n = std::min(produced, room);
  std::copy_n(text.data(), n, first);
  return first + n;
}

void AppendFixed(std::string& out, double value, int precision) {
  std::array<char, 400> text;
  char* const end = FormatFixed(text.data(), text.data() + text.size(), value, precision);
  out.append(text.data(), end);
}

}  // namespace kova::protocol
