// Command-line values: the syntax checked here, the conversion done by the
// protocol's own locale-independent reader.
#include "cli/values.h"

#include <cmath>

#include "protocol/numbers.h"

namespace kova::cli {
namespace {

// Checks the form of typed numbers by hand and gives no partial results: one wrong character
// refuses the whole text. ParseDecimal moves one index through sign, digits, fraction and
// exponent, with Digits advancing it, and converts only after the index has reached the end;
// ParseCount converts as it goes.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `i`; returns how many.
std::size_t Digits(const std::string& s, std::size_t& i) {
  const std::size_t start = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i - start;
}

}  // namespace

std::optional<float> ParseDecimal(const std::string& text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t whole = Digits(text, i);
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = Digits(text, i);
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (whole + fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (Digits(text, i) == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // "1e39" has the right form but exceeds single precision (about 3.4e38), so the finite test
  // below has to refuse it.
  const float value =
      protocol::RoundToFloat(protocol::ReadDecimal(text.data(), text.data() + text.size()));
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<long long> ParseCount(const std::string& text, long long max) {
  // Eighteen digits stay below 10^18, and a long long holds about 9.2 * 10^18, so the sum below
  // cannot overflow. Leading zeros count towards the 18.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long n = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > max) return std::nullopt;
  return n;
}

}  // namespace kova::cli
