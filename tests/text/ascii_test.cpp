// ASCII case: only A-Z and a-z change, whatever the byte values around them
// (UTF-8 and code page 949 bytes stand for themselves), in compares, prefixes,
// suffixes and the unsigned sort order.
#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::text {
namespace {

TEST(Ascii, LowerAndUpperChangeOnlyLetters) {
  EXPECT_EQ(LowerAscii("COM7 Port_@[`{Z"), "com7 port_@[`{z");
  EXPECT_EQ(UpperAscii("com7 port_@[`{z"), "COM7 PORT_@[`{Z");
  const std::string high = "\xC3\x89\xB0\xC0\xE0\xFF";  // É, and bytes a Latin-1 locale would fold
  EXPECT_EQ(LowerAscii(high), high);
  EXPECT_EQ(UpperAscii(high), high);
  for (int c = 0; c < 256; ++c) {
    const auto ch = static_cast<char>(c);
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(AsciiLower(ch), upper ? static_cast<char>(c + 32) : ch) << c;
    EXPECT_EQ(AsciiUpper(ch), lower ? static_cast<char>(c - 32) : ch) << c;
  }
}

TEST(Ascii, ComparesIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal, aStartsWithB, aEndsWithB;
  } cases[] = {
      {"COM7", "com7", true, true, true},
      {"USB", "usb", true, true, true},
      {"", "", true, true, true},
      {"recording.XLSX", ".xlsx", false, false, true},
      {"Consolas", "CONS", false, true, false},
      {"com", "COM7", false, false, false},
      {"\xC3\xA9", "\xC3\x89", false, false, false},  // é and É are not ASCII
      {"[", "{", false, false, false},                 // 0x5B and 0x7B are no letters
      {"@", "`", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal);
    EXPECT_EQ(StartsWithIgnoringCase(c.a, c.b), c.aStartsWithB);
    EXPECT_EQ(EndsWithIgnoringCase(c.a, c.b), c.aEndsWithB);
  }
}

TEST(Ascii, SortsIgnoringCaseWithBytesUnsigned) {
  const struct {
    const char* a;
    const char* b;
    bool less;
  } cases[] = {
      {"apple", "Banana", true},  {"Banana", "apple", false}, {"COM1", "com1", false},
      {"com1", "COM10", true},    {"Z", "\xB0", true},         // 0xB0 after every ASCII byte
      {"\xB0", "z", false},       {"", "a", true},             {"a", "", false},
      {"_", "a", true},           // '_' (0x5F) before 'a', though after 'A'
  };
  for (const auto& c : cases) EXPECT_EQ(LessIgnoringCase(c.a, c.b), c.less) << c.a << " < " << c.b;
}

}  // namespace
}  // namespace kova::text
