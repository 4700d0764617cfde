// ASCII letter case. Only the 26 letters A-Z and a-z change or compare
// alike; every other byte (digits, punctuation, UTF-8 and code page 949
// bytes of 0x80 and up) stands for itself. No locale is consulted, so the
// results are the same under any setlocale.
#pragma once

#include <string>
#include <string_view>

namespace kova::text {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);
// Whether `a` sorts before `b` with ASCII case ignored, bytes compared as
// unsigned (so bytes of 0x80 and up sort after ASCII whatever the
// signedness of char).
bool LessIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kova::text
