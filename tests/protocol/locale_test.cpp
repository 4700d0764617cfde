// Under a comma-decimal locale (as a toolkit's setlocale from the environment
// gives it) the parser and the request builders give the same texts, values
// and bytes as in the "C" locale. The locale must exist on the machine: the
// test fails, it does not skip, when it cannot be set.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/request_frames.h"
#include "protocol/response_parser.h"
#include "test_support.h"

namespace kova::protocol {
namespace {

using test::Ascii;
using test::Bytes;
using test::Hex;
using test::RecordingView;

#ifdef _WIN32
constexpr const char* kCommaLocales[] = {"de-DE", "German_Germany.1252", "German"};
#else
constexpr const char* kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8"};
#endif

class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kCommaLocales) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        active_ = name;
        break;
      }
    }
    ASSERT_FALSE(active_.empty())
        << "no comma-decimal locale (de_DE.UTF-8): run scripts/install-deps.sh";
    // The locale is in force: the C library itself now writes a comma.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << active_;
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  std::string active_;
};

TEST_F(CommaLocaleTest, ParserReadsAndWritesWithPoint) {
  RecordingView view;
  Bytes buffer(4608, '9');
  const Bytes text = Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n");
  std::copy(text.begin(), text.end(), buffer.begin());
  ParseAsciiFrame(view, buffer.data(), static_cast<std::uint16_t>(text.size()), buffer.size());
  const std::string deg = "\xA1\xC9";
  ASSERT_EQ(view.parsed.size(), 1u);
  EXPECT_EQ(view.parsed[0], "T=25.3" + deg + ", RH=45.6%RH, AH=10.52g/m^3, TAH=12.34g/m^3, " +
                                "DEWP=14.2" + deg);
  EXPECT_EQ(view.readings.AH, 10.52f);

  const Bytes reply = Ascii("$cmdb 25.0 50.0 11.5068\r\n");
  std::copy(reply.begin(), reply.end(), buffer.begin());
  ParseAsciiFrame(view, buffer.data(), static_cast<std::uint16_t>(reply.size()), buffer.size());
  EXPECT_EQ(view.messages, std::vector<std::string>{"b : tt=25.0, trh=50.0, tah=11.50"});

  const Bytes binary = Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F");
  std::copy(binary.begin(), binary.end(), buffer.begin());
  ParseBinaryFrame(view, buffer.data(), static_cast<std::uint16_t>(binary.size()), buffer.size());
  EXPECT_EQ(view.messages.back(), "g : tt=25.0, trh=50.0, tah=11.50");
}

TEST_F(CommaLocaleTest, RequestBuildersReadAndWriteWithPoint) {
  const float temp = ReadTypedValue("23.45");
  const float humidity = ReadTypedValue("45.2");
  EXPECT_EQ(temp, 23.45f);  // not 23, as a comma-decimal atof would read it
  EXPECT_EQ(humidity, 45.2f);
  std::uint8_t out[kTransmitRoom];
  std::size_t n = BuildWriteTargetRequest(0, temp, humidity, out);
  Bytes expected = Ascii("$cmdc 23.5 45.2");
  const Bytes tail = Hex("37 33 0D 0A");
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(Bytes(out, out + n), expected);
  n = BuildWriteTargetRequest(2, temp, humidity, out);
  EXPECT_EQ(Bytes(out, out + n), Hex("23 63 6D 64 68 9A 99 BB 41 CD CC 34 42 7A F4"));
}

}  // namespace
}  // namespace kova::protocol
