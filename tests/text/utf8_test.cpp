// The well-formed UTF-8 sequence length that the JSON writer and the
// workbook's cells both rest on.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::text {
namespace {

// Feeds each row's bytes to Utf8SequenceLength and compares the returned length with the row's.
// The rows expecting 0 show that empty input, ASCII and malformed or cut-off sequences share one
// answer, so 0 alone does not tell them apart.
struct Utf8Case {
  // Becomes part of the generated test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Built from a C literal, so a row with a NUL byte would be cut short there.
  std::string bytes;
  std::size_t length;
};

class Utf8SequenceLengthTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8SequenceLengthTest, LengthOfTheSequenceAtTheStart) {
  const Utf8Case& c = GetParam();
  const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
  EXPECT_EQ(Utf8SequenceLength(p, c.bytes.size()), c.length);
}

// The degree row splits its literal because C is a hex digit and would extend the escape before
// it. The overlong rows sit just below a lowest valid one: E0 9F BF would decode to U+07FF, which
// fits two bytes, while E0 A0 80 is U+0800.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8SequenceLengthTest,
    ::testing::Values(
        Utf8Case{"Empty", "", 0},
        Utf8Case{"Ascii", "A", 0},
        Utf8Case{"TwoBytesLowest", "\xC2\x80", 2},
        Utf8Case{"TwoBytesDegree", "\xC2\xB0" "C", 2},
        Utf8Case{"TwoBytesHighest", "\xDF\xBF", 2},
        Utf8Case{"ThreeBytesLowest", "\xE0\xA0\x80", 3},
        Utf8Case{"ThreeBytesEuro", "\xE2\x82\xAC", 3},
        Utf8Case{"ThreeBytesBelowSurrogates", "\xED\x9F\xBF", 3},
        Utf8Case{"ThreeBytesAboveSurrogates", "\xEE\x80\x80", 3},
        Utf8Case{"FourBytesLowest", "\xF0\x90\x80\x80", 4},
        Utf8Case{"FourBytesHighest", "\xF4\x8F\xBF\xBF", 4},
        Utf8Case{"LoneContinuation", "\x80", 0},
        Utf8Case{"OverlongTwoBytesC0", "\xC0\xAF", 0},
        Utf8Case{"OverlongTwoBytesC1", "\xC1\xBF", 0},
        Utf8Case{"OverlongThreeBytes", "\xE0\x9F\xBF", 0},
        Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0},
        Utf8Case{"SurrogateLowest", "\xED\xA0\x80", 0},
        Utf8Case{"SurrogateHighest", "\xED\xBF\xBF", 0},
        Utf8Case{"PastU10FFFF", "\xF4\x90\x80\x80", 0},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", 0},
        Utf8Case{"LeadFF", "\xFF", 0},
        Utf8Case{"TruncatedTwoBytes", "\xC2", 0},
        Utf8Case{"TruncatedThreeBytes", "\xE2\x82", 0},
        Utf8Case{"TruncatedFourBytes", "\xF0\x90\x80", 0},
        Utf8Case{"ContinuationMissing", "\xE2\x41\xAC", 0},
        Utf8Case{"LastContinuationMissing", "\xF0\x90\x80\x41", 0}),
    [](const ::testing::TestParamInfo<Utf8Case>& param) { return std::string(param.param.name); });

// The length given bounds the look: bytes past it are not read as part of
// the sequence even when they would complete it.
TEST(Utf8SequenceLength, LooksNoFurtherThanTheBytesLeft) {
  // One string with two lengths: only the count passed separates the cases.
  const std::string euro = "\xE2\x82\xAC";
  const auto* p = reinterpret_cast<const unsigned char*>(euro.data());
  EXPECT_EQ(Utf8SequenceLength(p, 2), 0u);
  EXPECT_EQ(Utf8SequenceLength(p, 3), 3u);
}

}  // namespace
}  // namespace kova::text
