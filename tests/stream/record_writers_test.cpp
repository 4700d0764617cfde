// Record writers: CSV rows, JSON lines and text lines of every kind of
// record, local times under several time zones, the shortest round-trip
// numbers, JSON string escapes, and the stream writer's header, flushing
// and failure.
#include "stream/record_writers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>

#include "writer_cases.h"

namespace kova::stream {
namespace {

using test::SetTimeZone;
using test::Wall;
using test::WriterCases;

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeZone("UTC0"); }
};

TEST_F(WriterTest, CsvHeader) {
  EXPECT_STREQ(CsvHeader(),
               "time,framing,kind,check,check_received,check_computed,T,RH,AH,TAH,DEWP,command,"
               "tt,trh,tah,raw");
}

TEST_F(WriterTest, EachFormatOfEachKindOfRecord) {
  for (const auto& c : WriterCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvRow(c.record), c.csv);
    EXPECT_EQ(JsonLine(c.record), c.json);
    EXPECT_EQ(TextLine(c.record), c.text);
  }
}

TEST_F(WriterTest, PortEvents) {
  const PortEvent lost{PortEvent::Type::Lost, MonoTime{}, Wall(), "COM3", "the device is gone"};
  const PortEvent back{PortEvent::Type::Back, MonoTime{}, Wall(), "COM3", ""};
  const PortEvent open{PortEvent::Type::Open, MonoTime{}, Wall(), "/dev/ttyUSB0", ""};
  const std::string t = "2026-12-31T00:15:02.123+00:00";
  EXPECT_EQ(JsonLine(lost), "{\"time\":\"" + t +
                                "\",\"event\":\"port-lost\",\"port\":\"COM3\","
                                "\"reason\":\"the device is gone\"}\n");
  EXPECT_EQ(JsonLine(back),
            "{\"time\":\"" + t + "\",\"event\":\"port-back\",\"port\":\"COM3\",\"reason\":\"\"}\n");
  EXPECT_EQ(JsonLine(open),
            "{\"time\":\"" + t + "\",\"event\":\"port-open\",\"port\":\"/dev/ttyUSB0\"}\n");
  EXPECT_EQ(TextLine(lost), t + " port-lost COM3: the device is gone\n");
  EXPECT_EQ(TextLine(back), t + " port-back COM3\n");
  EXPECT_EQ(TextLine(open), t + " port-open /dev/ttyUSB0\n");
}

TEST_F(WriterTest, LocalTimeWithItsOffsetAsTzSetsIt) {
  const WallTime july = WallTime{std::chrono::milliseconds{1782907200000LL}};  // 2026-07-01T12:00Z
  struct Zone {
    const char* tz;
    WallTime wall;
    const char* text;
  } zones[] = {
      {"UTC0", Wall(), "2026-12-31T00:15:02.123+00:00"},
      {"JST-9", Wall(), "2026-12-31T09:15:02.123+09:00"},
      {"IST-5:30", Wall(), "2026-12-31T05:45:02.123+05:30"},
      {"EST5", Wall(), "2026-12-30T19:15:02.123-05:00"},
      {"NST3:30", Wall(), "2026-12-30T20:45:02.123-03:30"},
      {"EST5EDT", Wall(), "2026-12-30T19:15:02.123-05:00"},
      {"EST5EDT", july, "2026-07-01T08:00:00.000-04:00"},
      // The year's last millisecond, carried into the next year by the offset.
      {"JST-9", WallTime{std::chrono::milliseconds{1798761599999LL}},
       "2027-01-01T08:59:59.999+09:00"},
      // Before 1970 (the millisecond is taken downwards, not towards zero).
      {"UTC0", WallTime{std::chrono::milliseconds{-1}}, "1969-12-31T23:59:59.999+00:00"},
      // Leap days: one before 1970, and one the offset carries a UTC evening into.
      {"UTC0", WallTime{std::chrono::milliseconds{-58015503211LL}}, "1968-02-29T12:34:56.789+00:00"},
      {"JST-9", WallTime{std::chrono::milliseconds{1835380800000LL}}, "2028-02-29T05:00:00.000+09:00"},
  };
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    SetTimeZone(z.tz);
    EXPECT_EQ(FormatTime(z.wall), z.text);
  }
  // Below a millisecond is cut, not rounded.
  SetTimeZone("UTC0");
  EXPECT_EQ(FormatTime(Wall() + std::chrono::microseconds(999)), "2026-12-31T00:15:02.123+00:00");
}

TEST_F(WriterTest, ShortestDecimalThatReadsBack) {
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
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value), c.text);

  // Across the whole range of bit patterns: each text reads back to the same
  // float.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 65521) {
    float v;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = FormatValue(v);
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

TEST_F(WriterTest, JsonStringsStayValid) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("\n\r\t\x01\x1F"), "\"\\n\\r\\t\\u0001\\u001F\"");
  EXPECT_EQ(JsonString("caf\xC3\xA9 \xE2\x84\x83 \xF0\x9F\x99\x82"),
            "\"caf\xC3\xA9 \xE2\x84\x83 \xF0\x9F\x99\x82\"");  // valid UTF-8 passes
  // Bytes that are no UTF-8 (code page 949's degree sign, a cut sequence, an
  // overlong form, a surrogate) are written as code points of their value.
  EXPECT_EQ(JsonString("\xA1\xC9"), "\"\\u00A1\\u00C9\"");
  EXPECT_EQ(JsonString("x\xE2\x84"), "\"x\\u00E2\\u0084\"");
  EXPECT_EQ(JsonString("\xC0\xAF"), "\"\\u00C0\\u00AF\"");
  EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\u00ED\\u00A0\\u0080\"");
  EXPECT_EQ(JsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StreamWriterTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    path_ = std::filesystem::temp_directory_path() /
            ("kova_writer_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    file_ = std::fopen(path_.string().c_str(), "wb");
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// Each row is in the file as soon as it is written (read through a second
// handle while the writer's stays open); the header comes once, first.
TEST_F(StreamWriterTest, CsvHeaderOnceAndEachRowFlushed) {
  const auto cases = WriterCases();
  StreamWriter w(file_, Format::Csv);
  std::string expected = std::string(CsvHeader()) + "\n";
  for (const auto& c : cases) {
    w.OnRecord(c.record);
    expected += c.csv;
    ASSERT_EQ(ReadFile(path_), expected) << c.name;
  }
  w.OnPortEvent(PortEvent{PortEvent::Type::Lost, MonoTime{}, Wall(), "COM3", "gone"});
  EXPECT_EQ(ReadFile(path_), expected);  // events are not rows
  EXPECT_TRUE(w.Good());
  EXPECT_EQ(w.Rows(), cases.size());
}

TEST_F(StreamWriterTest, CsvAppendedToAFileWithItsHeader) {
  const auto cases = WriterCases();
  StreamWriter w(file_, Format::Csv, /*headerWritten=*/true);
  w.OnRecord(cases[0].record);
  EXPECT_EQ(ReadFile(path_), cases[0].csv);
}

TEST_F(StreamWriterTest, JsonAndTextLinesWithEvents) {
  const auto cases = WriterCases();
  const PortEvent back{PortEvent::Type::Back, MonoTime{}, Wall(), "COM3", ""};
  {
    StreamWriter w(file_, Format::JsonLines);
    w.OnRecord(cases[0].record);
    w.OnPortEvent(back);
    w.OnRecord(cases[1].record);
    EXPECT_EQ(ReadFile(path_), cases[0].json + JsonLine(back) + cases[1].json);
    EXPECT_EQ(w.Rows(), 2u);
  }
  std::fclose(file_);
  file_ = std::fopen(path_.string().c_str(), "wb");
  ASSERT_NE(file_, nullptr);
  StreamWriter w(file_, Format::Text);
  w.OnPortEvent(back);
  w.OnRecord(cases[2].record);
  EXPECT_EQ(ReadFile(path_), TextLine(back) + cases[2].text);
}

TEST_F(StreamWriterTest, FailedWriteIsReported) {
  std::fclose(file_);
  file_ = std::fopen(path_.string().c_str(), "rb");  // a stream that cannot be written
  ASSERT_NE(file_, nullptr);
  StreamWriter w(file_, Format::JsonLines);
  EXPECT_TRUE(w.Good());
  w.OnRecord(WriterCases()[0].record);
  EXPECT_FALSE(w.Good());
  EXPECT_EQ(w.Rows(), 0u);

  StreamWriter none(nullptr, Format::Text);
  none.OnRecord(WriterCases()[0].record);
  EXPECT_FALSE(none.Good());
}

}  // namespace
}  // namespace kova::stream
