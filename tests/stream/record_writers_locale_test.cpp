// Under a comma-decimal locale (as a toolkit's setlocale from the environment
// gives it) the writers give exactly the lines of the "C" locale. A process
// of its own, since it changes the process locale; it fails, it does not
// skip, when the locale cannot be set.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "stream/record_writers.h"
#include "text/decimal.h"
#include "writer_cases.h"

namespace kova::stream {
namespace {

#ifdef _WIN32
constexpr const char* kCommaLocales[] = {"de-DE", "German_Germany.1252", "German"};
#else
constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8"};
#endif

TEST(WritersUnderCommaLocale, SameLinesAsInTheCLocale) {
  test::SetTimeZone("UTC0");
  std::string active;
  for (const char* name : kCommaLocales) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      active = name;
      break;
    }
  }
  ASSERT_FALSE(active.empty()) << "no comma-decimal locale (de_DE.UTF-8): run scripts/install-deps.sh";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << active;

  for (const auto& c : test::WriterCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvRow(c.record), c.csv);
    EXPECT_EQ(JsonLine(c.record), c.json);
    EXPECT_EQ(TextLine(c.record), c.text);
  }
  EXPECT_EQ(text::ShortestDecimal(-1234.5f), "-1234.5");
  test::SetTimeZone("IST-5:30");
  EXPECT_EQ(FormatTime(test::Wall()), "2026-12-31T05:45:02.123+05:30");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kova::stream
