// Number reading (atof syntax, bounded by an end pointer), rounding to single
// precision at the range's edge, and fixed-point formatting.
#include "protocol/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace kova::protocol {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double Read(const std::string& s) { return ReadDecimal(s.data(), s.data() + s.size()); }

struct ReadCase {
  const char* text;
  double expected;
};

TEST(ReadDecimal, AtofSyntax) {
  const ReadCase cases[] = {
      {" 25.3", 25.3},        {"\t\n\v\f\r 1", 1.0},  {"+5", 5.0},         {"-5", -5.0},
      {"5.", 5.0},            {".5", 0.5},            {"-.5e1", -5.0},     {"1e3", 1000.0},
      {"1E+3", 1000.0},       {"25e-1x", 2.5},        {"007.50", 7.5},     {"45.606\r\n", 45.606},
      // An exponent without digits is not part of the number.
      {"1e", 1.0},            {"1e+", 1.0},           {"1.5e-x", 1.5},     {"2E 3", 2.0},
      // Reading stops at the first byte that cannot continue the number.
      {"12,5", 12.0},         {"1.2.3", 1.2},         {"3-4", 3.0},        {"14.2B3", 14.2},
      // No number: 0.
      {"", 0.0},              {"-", 0.0},             {".", 0.0},          {"+.e1", 0.0},
      {"- 5", 0.0},           {"abc", 0.0},           {"e5", 0.0},         {"\xA1\xC9" "5", 0.0},
      // Only decimal numbers: hexadecimal, inf and nan read as their leading "0" or nothing.
      {"0x10", 0.0},          {"inf", 0.0},           {"nan", 0.0},        {"-infinity", 0.0},
      // Beyond the double range: infinity of the sign; below it: zero.
      {"1e400", kInf},        {"-1e400", -kInf},      {"1e99999999999999999999", kInf},
      {"0.0001e320", kInf},   {"1e-400", 0.0},        {"0e99999", 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_TRUE(std::signbit(Read("-1e-400")));
  EXPECT_TRUE(std::signbit(Read("-0")));
  EXPECT_EQ(Read("4e-320"), 4e-320);  // subnormal, as strtod gives it
}

// The same numbers as the C library's strtod in the "C" locale (the tests run
// in it), for the syntax both accept.
TEST(ReadDecimal, AgreesWithStrtod) {
  const char* cases[] = {
      "0.1", "2.15", "23.45", "45.2", "-3e38", "3.4028234663852886e38", "340282356779733661637539395458142568448",
      "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324", "123456789012",
      "0.30000000000000004", "9007199254740993", "1e23", "8.589973e9", "  -0.000001234e+5 ",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.000000000000000111022302462515654042363166809082031250001",
  };
  for (const char* s : cases) {
    EXPECT_EQ(Read(s), std::strtod(s, nullptr)) << s;
  }
}

// Nothing at or past `end` is read: a run of 4096 digits with no terminator,
// exactly allocated, is read whole without a read past it (AddressSanitizer
// would report one), and an end inside a number cuts it there.
TEST(ReadDecimal, NeverReadsAtOrPastEnd) {
  constexpr std::size_t n = 4096;
  auto digits = std::make_unique<char[]>(n);
  std::memset(digits.get(), '9', n);
  EXPECT_EQ(ReadDecimal(digits.get(), digits.get() + n), kInf);
  digits[0] = '1';
  digits[1] = '.';
  EXPECT_EQ(ReadDecimal(digits.get(), digits.get() + 2), 1.0);
  const std::string text = "123456 1e5";
  EXPECT_EQ(ReadDecimal(text.data(), text.data() + 3), 123.0);
  EXPECT_EQ(ReadDecimal(text.data() + 7, text.data() + 9), 1.0);  // "1e" then end
  EXPECT_EQ(ReadDecimal(text.data(), text.data()), 0.0);
}

TEST(RoundToFloat, NearestFloatAndInfinityBeyondRange) {
  constexpr float fmax = std::numeric_limits<float>::max();
  constexpr float finf = std::numeric_limits<float>::infinity();
  constexpr double halfway = 0x1.ffffffp127;  // between FLT_MAX and 2^128
  const struct {
    double value;
    float expected;
  } cases[] = {
      {2.15, 2.15f},
      {23.45, 23.45f},
      {0.0, 0.0f},
      {1.0 + 0x1p-24, 1.0f},                   // tie, to even
      {1.0 + 3 * 0x1p-24, 1.0f + 0x1p-22f},    // tie, to even (up)
      {static_cast<double>(fmax), fmax},
      {std::nextafter(halfway, 0.0), fmax},    // just below the boundary
      {-std::nextafter(halfway, 0.0), -fmax},
      {halfway, finf},                         // exactly at the boundary
      {-halfway, -finf},
      {3e38, 3e38f},
      {1e39, finf},
      {-1e300, -finf},
      {kInf, finf},
      {-kInf, -finf},
      {1e-50, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundToFloat(c.value), c.expected) << c.value;
  EXPECT_TRUE(std::signbit(RoundToFloat(-1e-50)));
  EXPECT_TRUE(std::isnan(RoundToFloat(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(static_cast<double>(RoundToFloat(2.15)), 2.1500000953674316);
}

TEST(AppendFixed, PrintfFixedWithPoint) {
  const struct {
    double value;
    int precision;
    const char* expected;
  } cases[] = {
      {static_cast<double>(2.15f), 1, "2.2"},
      {0.25, 1, "0.2"},  // exact tie: to even, as printf
      {0.35, 1, "0.3"},  // 0.34999999999999997779...
      {11.5, 2, "11.50"},
      {-3.0, 1, "-3.0"},
      {-0.0, 1, "-0.0"},
      {-0.04, 1, "-0.0"},
      {static_cast<double>(-std::numeric_limits<float>::max()), 1,
       "-340282346638528859811704183484516925440.0"},
      {kInf, 1, "inf"},
      {-kInf, 2, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), 1, "-nan"},
  };
  for (const auto& c : cases) {
    std::string out = "x=";
    AppendFixed(out, c.value, c.precision);
    EXPECT_EQ(out, std::string("x=") + c.expected) << c.expected;
  }
}

#ifndef _WIN32
// glibc's printf is the model of the texts (the Windows C runtime writes
// infinities differently, so this comparison is made on Linux only).
TEST(AppendFixed, AgreesWithPrintfInTheCLocale) {
  const double values[] = {0.05, 0.15, 0.125, 2.675, 1e22, 1.7976931348623157e308, -1e-300,
                           static_cast<double>(45.606f), 12345.678, -kInf};
  for (double v : values) {
    for (int precision : {1, 2}) {
      char expected[400];
      std::snprintf(expected, sizeof expected, "%.*f", precision, v);
      std::string out;
      AppendFixed(out, v, precision);
      EXPECT_EQ(out, expected) << v << " %." << precision << "f";
    }
  }
}
#endif

TEST(FormatFixed, CutToFitWithoutTerminator) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  char* end = FormatFixed(buffer, buffer + 3, 25.0, 1);
  EXPECT_EQ(end, buffer + 3);
  EXPECT_EQ(std::string(buffer, 4), "25.#");
  end = FormatFixed(buffer, buffer, 25.0, 1);
  EXPECT_EQ(end, buffer);
}

}  // namespace
}  // namespace kova::protocol
