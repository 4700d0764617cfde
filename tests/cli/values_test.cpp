// Command-line numbers: the C locale's decimal syntax, finite, within single
// precision; counts as plain digits.
#include <gtest/gtest.h>

#include <clocale>

#include "cli/values.h"

namespace kova::cli {
namespace {

// Checks ParseDecimal and ParseCount through the optional each returns: good text must give an
// exact value, bad text an empty optional.
TEST(Values, DecimalsInTheCLocalesSyntaxThatAFloatHolds) {
  const struct {
    const char* text;
    float value;
  } good[] = {{"25", 25.0f}, {"25.5", 25.5f}, {"-3", -3.0f}, {"+4.", 4.0f},
              {".5", 0.5f},  {"1e3", 1000.0f}, {"2.5E-1", 0.25f}, {"3.4e38", 3.4e38f}};
  for (const auto& g : good) {
    const auto v = ParseDecimal(g.text);
    ASSERT_TRUE(v.has_value()) << g.text;
    EXPECT_EQ(*v, g.value) << g.text;
  }
  // The largest finite float is about 3.4028e38, so 3.4e38 above passes and 3.5e38 here does not.
  for (const char* bad : {"", "abc", "nan", "NAN", "inf", "-inf", "infinity", "25,5", " 25", "25 ",
                          "25a", "1e39", "-1e39", "1e", "e5", ".", "-", "0x10", "1.2.3", "3.5e38"}) {
    EXPECT_FALSE(ParseDecimal(bad).has_value()) << bad;
  }
}

TEST(Values, DecimalsDoNotFollowTheProcessLocale) {
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string it returned.
  const std::string before = had != nullptr ? had : "C";
  // A failed setlocale changes nothing, so the skip has no locale to restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale on this machine";
  }
  // EXPECT, unlike ASSERT, carries on after a failure, so the locale is still put back below.
  EXPECT_EQ(ParseDecimal("25.5"), 25.5f);
  EXPECT_FALSE(ParseDecimal("25,5").has_value());
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(Values, CountsAreDigitsUpToTheirLimit) {
  EXPECT_EQ(ParseCount("0", 10), 0);
  EXPECT_EQ(ParseCount("200", 1000), 200);
  EXPECT_EQ(ParseCount("1000", 1000), 1000);
  // The limit is inclusive: 1000 passes, 1001 fails. The twenty nines exceed 64 bits and must not
  // wrap into range.
  for (const char* bad : {"", "-1", "+3", "1.5", "0x10", "1e3", "1001", " 5", "99999999999999999999"}) {
    EXPECT_FALSE(ParseCount(bad, 1000).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kova::cli
