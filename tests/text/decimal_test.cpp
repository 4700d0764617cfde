// Decimals as every writer prints them: the shortest text that reads back to
// the same float, checked over a sweep of bit patterns.
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace kova::text {
namespace {

TEST(ShortestDecimal, ReadsBackToTheSameFloat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {25.3f, "25.3"},   {0.1f, "0.1"},        {2.15f, "2.15"},          {-7.25f, "-7.25"},
      {25.0f, "25"},     {-0.0f, "-0"},        {16777216.0f, "16777216"}, {1e-7f, "1e-07"},
      {3.4028235e38f, "3.4028235e+38"},        {1.4e-45f, "1e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortestDecimal(c.value), c.text);

  // Across the whole range of bit patterns: each text reads back to the same
  // float.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521) {
    float v;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = ShortestDecimal(v);
    float back = 0.0f;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    std::uint32_t backBits;
    std::memcpy(&backBits, &back, sizeof back);
    ASSERT_EQ(backBits, b) << text;
    // Never longer than nine significant digits in scientific form, which
    // always reads back.
    char nine[32];
    const auto n = std::to_chars(nine, nine + sizeof nine, v, std::chars_format::scientific, 8);
    ASSERT_LE(text.size(), static_cast<std::size_t>(n.ptr - nine)) << text;
  }
}

}  // namespace
}  // namespace kova::text
