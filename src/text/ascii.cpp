/*
 * Copies or compares text byte by byte through AsciiLower and AsciiUpper, so lengths never change;
 * the equality and suffix tests both reduce to the prefix test once the sizes allow it.
 */
#include "text/ascii.h"

#include <algorithm>

namespace kova::text {

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // Keeps text[i] in range below; an empty prefix matches any text.
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test must come first: the unsigned subtraction would otherwise wrap and substr would
  // throw.
  return suffix.size() <= text.size() && StartsWithIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool LessIgnoringCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

}  // namespace kova::text
