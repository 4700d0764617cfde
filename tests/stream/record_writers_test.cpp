// Record writers: CSV rows, JSON lines and text lines of every kind of
// record, local times under several time zones, and the stream writer's
// header, flushing and failure. Numbers and JSON strings are text's
// (tests/text).
#include "stream/record_writers.h"

#include <gtest/gtest.h>

#include <cerrno>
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
               "tt,trh,tah,raw,port,device,reason");
}

TEST_F(WriterTest, EachFormatOfEachKindOfRecord) {
  for (const auto& c : WriterCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvRow(c.record), c.csv);
    EXPECT_EQ(JsonLine(c.record), c.json);
    EXPECT_EQ(TextLine(c.record), c.text);
  }
}

// Every event in every format: the port as named, the device when known,
// the reason only when there is one; a CSV event row has its name in the
// kind column and no value, and one cell per header column.
TEST_F(WriterTest, PortEvents) {
  const std::string t = "2026-12-31T00:15:02.123+00:00";
  const struct {
    const char* name;
    PortEvent event;
    std::string csv, json, text;
  } cases[] = {
      {"lost", {PortEvent::Type::Lost, MonoTime{}, Wall(), "COM3", "the device is gone", "/dev/ttyUSB0"},
       t + ",,port-lost,,,,,,,,,,,,,,COM3,/dev/ttyUSB0,the device is gone\n",
       "{\"time\":\"" + t +
           "\",\"event\":\"port-lost\",\"port\":\"COM3\",\"device\":\"/dev/ttyUSB0\","
           "\"reason\":\"the device is gone\"}\n",
       t + " port-lost COM3 on /dev/ttyUSB0: the device is gone\n"},
      {"back on another device", {PortEvent::Type::Back, MonoTime{}, Wall(), "COM3", "", "/dev/ttyUSB1"},
       t + ",,port-back,,,,,,,,,,,,,,COM3,/dev/ttyUSB1,\n",
       "{\"time\":\"" + t + "\",\"event\":\"port-back\",\"port\":\"COM3\",\"device\":\"/dev/ttyUSB1\"}\n",
       t + " port-back COM3 on /dev/ttyUSB1\n"},
      {"open, nothing more known", {PortEvent::Type::Open, MonoTime{}, Wall(), "/dev/ttyUSB0", "", ""},
       t + ",,port-open,,,,,,,,,,,,,,/dev/ttyUSB0,,\n",
       "{\"time\":\"" + t + "\",\"event\":\"port-open\",\"port\":\"/dev/ttyUSB0\"}\n",
       t + " port-open /dev/ttyUSB0\n"},
      {"refused, a comma quoted in CSV",
       {PortEvent::Type::Refused, MonoTime{}, Wall(), "COM3", "another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1",
        "\\\\.\\COM3"},
       t + ",,port-refused,,,,,,,,,,,,,,COM3,\\\\.\\COM3,\"another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1\"\n",
       "{\"time\":\"" + t +
           "\",\"event\":\"port-refused\",\"port\":\"COM3\",\"device\":\"\\\\\\\\.\\\\COM3\","
           "\"reason\":\"another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1\"}\n",
       t + " port-refused COM3 on \\\\.\\COM3: another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1\n"},
  };
  const auto cells = [](const std::string& row) {
    std::size_t n = 1;
    bool quoted = false;
    for (char c : row) {
      if (c == '"') quoted = !quoted;
      if (c == ',' && !quoted) ++n;
    }
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvRow(c.event), c.csv);
    EXPECT_EQ(cells(c.csv), cells(CsvHeader()));
    EXPECT_EQ(JsonLine(c.event), c.json);
    EXPECT_EQ(TextLine(c.event), c.text);
  }
  for (const auto& c : WriterCases()) EXPECT_EQ(cells(CsvRow(c.record)), cells(CsvHeader())) << c.name;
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
// handle while the writer's stays open); the header comes once, first, and
// is there before any row; events are rows of their own, not counted.
TEST_F(StreamWriterTest, CsvHeaderOnceAndEachRowFlushed) {
  const auto cases = WriterCases();
  StreamWriter w(file_, Format::Csv);
  std::string expected = std::string(CsvHeader()) + "\n";
  EXPECT_EQ(ReadFile(path_), expected) << "a file without rows has its header";
  for (const auto& c : cases) {
    w.OnRecord(c.record);
    expected += c.csv;
    ASSERT_EQ(ReadFile(path_), expected) << c.name;
  }
  const PortEvent lost{PortEvent::Type::Lost, MonoTime{}, Wall(), "COM3", "gone", "/dev/ttyUSB0"};
  w.OnPortEvent(lost);
  EXPECT_EQ(ReadFile(path_), expected + CsvRow(lost));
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
  const PortEvent back{PortEvent::Type::Back, MonoTime{}, Wall(), "COM3", "", "/dev/ttyUSB0"};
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
  EXPECT_FALSE(w.Error().empty()) << "the reason is kept";
  EXPECT_EQ(w.Rows(), 0u);

  StreamWriter none(nullptr, Format::Text);
  none.OnRecord(WriterCases()[0].record);
  EXPECT_FALSE(none.Good());
}

#ifndef _WIN32
// A full disk (/dev/full fails every write with ENOSPC): the system's reason,
// and for CSV already at the header.
TEST_F(StreamWriterTest, FullDiskNamesItsReason) {
  for (const Format format : {Format::Csv, Format::JsonLines, Format::Text}) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    StreamWriter w(full, format);
    w.OnRecord(WriterCases()[0].record);
    EXPECT_FALSE(w.Good());
    EXPECT_EQ(w.Error(), std::strerror(ENOSPC));
    EXPECT_EQ(w.Rows(), 0u);
    std::fclose(full);
  }
}
#endif

}  // namespace
}  // namespace kova::stream
