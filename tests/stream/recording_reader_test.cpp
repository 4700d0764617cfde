// The recording reader against the writers' own lines: every kind of record
// and event reads back as written, in CSV and JSON lines; bad lines are
// counted with their numbers and reasons while the rows around them are
// read; a cut last line, an over-long line and files of other programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "stream/record_writers.h"
#include "stream/recording_reader.h"
#include "stream_support.h"
#include "writer_cases.h"

namespace kova::stream {
namespace {

using test::Ascii;
using test::RecordOf;
using test::SetTimeZone;
using test::Wall;

// The outcome of one whole read, copied out of the reader, so a test can look at it after the
// reader is gone. The rows and the bad lines are held apart, and both carry the line number they
// came from.
struct ReadBack {
  RecordingReader::Result end = RecordingReader::Result::End;
  std::vector<RecordingRow> rows;
  RecordingCounts counts;
  std::vector<BadLine> bad;
  bool cutShort = false;
  RecordingFormat format = RecordingFormat::Unknown;
  std::string error;
};

// Calls Next until it gives something other than a row. End and Error both stop the loop, so a
// test has to look at `end` to tell a finished file from a refused one. The counts, bad lines and
// the cut-short mark are taken after the loop, because they build up while lines are read.
ReadBack Drain(RecordingReader& reader) {
  ReadBack out;
  RecordingRow row;
  for (;;) {
    out.end = reader.Next(row);
    if (out.end != RecordingReader::Result::Row) break;
    out.rows.push_back(row);
  }
  out.counts = reader.Counts();
  out.bad = reader.BadLines();
  out.cutShort = reader.CutShort();
  out.format = reader.Format();
  out.error = reader.Error();
  return out;
}

// The reader gets a pointer and a length, so `text` has to stay alive while it is drained. It
// does: the reader ends with this function and what is returned are copies.
ReadBack ReadText(const std::string& text) {
  RecordingReader reader;
  reader.OpenMemory(text.data(), text.size());
  return Drain(reader);
}

// Equal as the writers see records: same lines in every format.
void ExpectSameRecord(const FrameRecord& want, const FrameRecord& got, const std::string& what) {
  // Records are compared by the lines written from them, not field by field: a NaN is unequal to
  // itself, but its written form can be compared. JSON is left to the caller, since an infinity
  // does not survive it.
  SCOPED_TRACE(what);
  EXPECT_EQ(CsvRow(want), CsvRow(got));
  EXPECT_EQ(TextLine(want), TextLine(got));
  // The wanted time is cut to the millisecond, as the writers cut it. The time read back is
  // compared as it is, so a stray fraction of a millisecond in it would fail here.
  EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(want.wall), got.wall);
}

// Puts the header before the rows and joins them unchanged. The header comes without a line end
// and gets one here, while the rows must bring their own, as those from CsvRow do.
std::string CsvFile(const std::vector<std::string>& rows) {
  std::string text = std::string(CsvHeader()) + "\n";
  for (const std::string& r : rows) text += r;
  return text;
}

class RecordingReaderTest : public ::testing::Test {
 protected:
  // The writers put the local offset into each time, so a zone left over from another test would
  // change the lines made here.
  void SetUp() override { SetTimeZone("UTC0"); }
};

TEST_F(RecordingReaderTest, EveryKindOfRecordReadsBackInBothFormats) {
  const auto cases = test::WriterCases();
  std::string csv = std::string(CsvHeader()) + "\n", json;
  for (const auto& c : cases) {
    csv += CsvRow(c.record);
    json += JsonLine(c.record);
  }
  for (const auto& [format, text] : {std::pair{RecordingFormat::Csv, csv}, std::pair{RecordingFormat::JsonLines, json}}) {
    SCOPED_TRACE(Name(format));
    const ReadBack r = ReadText(text);
    EXPECT_EQ(r.end, RecordingReader::Result::End) << r.error;
    EXPECT_EQ(r.format, format);
    EXPECT_EQ(r.counts.badLines, 0u) << (r.bad.empty() ? "" : r.bad[0].reason);
    ASSERT_EQ(r.rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(r.rows[i].type, RecordingRow::Type::Frame);
      EXPECT_EQ(r.rows[i].line, i + (format == RecordingFormat::Csv ? 2 : 1));
      // A copy, because its infinities are replaced below while the case itself is needed
      // unchanged for the JSON comparison.
      FrameRecord want = cases[i].record;
      // JSON has no infinities: they come back as values that are not numbers.
      if (format == RecordingFormat::JsonLines) {
        for (auto* v : {&want.tt, &want.trh, &want.tah}) {
          // The first `*` gives the optional value and the second the number in it, so a value
          // that is absent stays absent and is not turned into a NaN.
          if (*v && !std::isfinite(**v)) *v = std::numeric_limits<float>::quiet_NaN();
        }
      }
      ExpectSameRecord(want, r.rows[i].record, cases[i].name);
      if (format == RecordingFormat::JsonLines) {
        // Compares with the case as first written, not with `want`: an infinity and the NaN it
        // comes back as must give the same JSON line.
        EXPECT_EQ(JsonLine(cases[i].record), JsonLine(r.rows[i].record));
      }
    }
    // These totals belong to the list in WriterCases, so a case added there may change them. The
    // unreadable run is counted in two ways: once as a run, and by its 4 bytes.
    EXPECT_EQ(r.counts.passed, 6u);
    EXPECT_EQ(r.counts.failed, 2u);
    EXPECT_EQ(r.counts.unreadableRuns, 1u);
    EXPECT_EQ(r.counts.unreadableBytes, 4u);
  }
}

TEST_F(RecordingReaderTest, TimesKeepTheirOffsetAndMillisecond) {
  // The same instant written in three zones reads back as one instant, each
  // with the offset its line shows.
  const WallTime wall = Wall(987);
  // Offsets are in seconds east of UTC, while a TZ string has the opposite sign. IST-5:30 is
  // +05:30, 5 * 3600 + 30 * 60 = 19800, and NST3:30 is -03:30, which gives -12600.
  const struct {
    const char* tz;
    int offset;
  } zones[] = {{"UTC0", 0}, {"IST-5:30", 19800}, {"NST3:30", -12600}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.tz);
    // Has to come before the lines are made below: the record holds an instant, and the offset
    // enters when the line is written.
    SetTimeZone(z.tz);
    const FrameRecord record = RecordOf(Ascii("$ 25.3 45.606\r\n"), wall);
    for (const std::string& text : {JsonLine(record), CsvFile({CsvRow(record)})}) {
      const ReadBack r = ReadText(text);
      ASSERT_EQ(r.rows.size(), 1u);
      EXPECT_EQ(r.rows[0].utcOffset, z.offset);
      EXPECT_EQ(r.rows[0].record.wall, std::chrono::floor<std::chrono::milliseconds>(wall));
    }
  }
  // Leaves the last zone of the loop behind, for later tests that do not set one themselves.
  SetTimeZone("UTC0");
}

TEST_F(RecordingReaderTest, EventsInBothFormats) {
  // The comma and the quotes in this reason make the CSV cell need quoting and the JSON string
  // need escapes, so the reader has to undo both.
  PortEvent lost{PortEvent::Type::Lost, {}, Wall(1000), "COM3", "the device was removed, \"gone\"", "/dev/ttyUSB0"};
  PortEvent refused{PortEvent::Type::Refused, {}, Wall(1800), "COM3",
                    "another converter (usb:1a86:7523@1-2), not usb:0403:6001:A1B2C3", "/dev/ttyUSB2"};
  PortEvent back{PortEvent::Type::Back, {}, Wall(2000), "COM3", "", "/dev/ttyUSB1"};
  PortEvent open{PortEvent::Type::Open, {}, Wall(), "/dev/ttyUSB0", ""};
  const FrameRecord frame = RecordOf(Ascii("$ 25.3 45.606\r\n"), Wall(1500));
  const std::string json = JsonLine(open) + JsonLine(lost) + JsonLine(frame) + JsonLine(refused) + JsonLine(back);
  // CSV event rows as the writer makes them, under a header with a column
  // no one here knows, which is passed over.
  const auto withNote = [](const std::string& row, const std::string& note) {
    // Takes off the row's line end, adds one cell and puts the line end back: "a,b\n" with the
    // note "x" becomes "a,b,x\n". An empty note still adds its comma, or the row would have 19
    // cells under a header of 20.
    return row.substr(0, row.size() - 1) + "," + note + "\n";
  };
  const std::string csv = std::string(CsvHeader()) + ",note\n" + withNote(CsvRow(open), "x") +
                          withNote(CsvRow(lost), "") + withNote(CsvRow(frame), "") +
                          withNote(CsvRow(refused), "") + withNote(CsvRow(back), "");
  for (const std::string& text : {json, csv}) {
    const ReadBack r = ReadText(text);
    ASSERT_EQ(r.rows.size(), 5u) << (r.bad.empty() ? r.error : r.bad[0].reason);
    EXPECT_EQ(r.counts.events, 4u);
    EXPECT_EQ(r.counts.passed, 1u);
    // In the order in which the lines were joined above. The null pointer stands where the frame
    // is, so a frame read out of its place among the events fails too.
    const PortEvent* want[] = {&open, &lost, nullptr, &refused, &back};
    for (std::size_t i = 0; i < 5; ++i) {
      if (want[i] == nullptr) {
        ASSERT_EQ(r.rows[i].type, RecordingRow::Type::Frame);
        ExpectSameRecord(frame, r.rows[i].record, "frame between events");
        continue;
      }
      ASSERT_EQ(r.rows[i].type, RecordingRow::Type::Event) << i;
      EXPECT_EQ(JsonLine(*want[i]), JsonLine(r.rows[i].event));
      EXPECT_EQ(CsvRow(*want[i]), CsvRow(r.rows[i].event));
      // Compared without cutting, so the times given to the events above must be whole
      // milliseconds.
      EXPECT_EQ(r.rows[i].Wall(), want[i]->wall);
    }
  }
  // A header of the record's columns alone, without the event's (events
  // with only their kind).
  std::string recordHeader;
  // Joins the names with commas and puts none before the first. That makes 16 columns, and the
  // event line below matches them: time, empty framing and kind are three cells, and the 13 commas
  // after them add 13 more.
  for (int c = 0; c < kColumnCount; ++c) recordHeader += std::string(c == 0 ? "" : ",") + Columns()[c].name;
  const ReadBack plain =
      ReadText(recordHeader + "\n2026-12-31T00:15:03.123+00:00,,port-lost" + std::string(13, ',') + "\n");
  ASSERT_EQ(plain.rows.size(), 1u);
  EXPECT_EQ(plain.rows[0].type, RecordingRow::Type::Event);
  EXPECT_EQ(plain.rows[0].event.type, PortEvent::Type::Lost);
  // With no port column the port stays empty, and the line still counts as an event, not as a bad
  // line.
  EXPECT_EQ(plain.rows[0].event.port, "");
}

// One line that must be refused. A CSV line stops at its raw column, because the test adds the
// event's cells, and `reason` is searched for within the reader's message, so the words around it
// may change.
struct BadLineCase {
  const char* name;
  RecordingFormat format;
  std::string line;    // without its line end
  const char* reason;  // a part of the reason given
};

std::vector<BadLineCase> BadLineCases() {
  const std::string t = "2026-12-31T00:15:02.123+00:00";
  const auto csv = RecordingFormat::Csv;
  const auto json = RecordingFormat::JsonLines;
  // Some lines are well formed and fail by their value alone: 30 February has the right shape but
  // is no date, and 1e39 is a number but lies above the largest float, about 3.4e38. A new case
  // should be wrong in one place, or another reason may be reported first.
  return {
      {"csv: time of another form", csv, "2026-12-31 00:15:02,text,data,ok,06,06,25.3,45.6,,,,,,,,2420", "the time is not in the form"},
      {"csv: 13th month", csv, "2026-13-31T00:15:02.123+00:00,text,data,ok,06,06,25.3,45.6,,,,,,,,2420", "the time"},
      {"csv: 30 February", csv, "2026-02-30T00:15:02.123+00:00,text,data,ok,06,06,,,,,,,,,,2420", "the time"},
      {"csv: no time", csv, ",text,data,ok,06,06,25.3,45.6,,,,,,,,2420", "no time"},
      {"csv: a comma decimal", csv, t + ",text,data,ok,06,06,\"25,3\",45.6,,,,,,,,2420", "T is not a number"},
      {"csv: a word for a value", csv, t + ",text,data,ok,06,06,25.3,high,,,,,,,,2420", "RH is not a number"},
      {"csv: beyond single precision", csv, t + ",text,data,ok,06,06,1e39,45.6,,,,,,,,2420", "T is not a number"},
      {"csv: unknown kind", csv, t + ",text,status,ok,06,06,,,,,,,,,,2420", "the kind is not"},
      {"csv: a frame without framing", csv, t + ",,data,ok,06,06,,,,,,,,,,2420", "without its framing"},
      {"csv: a check that is neither", csv, t + ",text,data,maybe,06,06,,,,,,,,,,2420", "the check is not"},
      {"csv: check value not hex", csv, t + ",text,data,bad,0G,06,,,,,,,,,,2420", "check_received is not"},
      {"csv: raw of odd length", csv, t + ",text,data,bad,07,06,,,,,,,,,,242", "raw is not"},
      {"csv: long command", csv, t + ",text,reply,ok,46,46,,,,,,ab,,,,2420", "the command is not"},
      {"csv: fewer cells", csv, t + ",text,data,ok,06,06,25.3,45.6", "11 cells where the header has 19"},
      {"csv: more cells", csv, t + ",text,data,ok,06,06,25.3,45.6,,,,,,,,2420,extra", "more cells than"},
      {"csv: unclosed quote", csv, t + ",text,reply,ok,46,46,,,,,,\",,,,,2420", "without its closing quote"},
      {"json: not an object", json, "[1,2,3]", "not a JSON object"},
      {"json: nested", json, "{\"time\":\"" + t + "\",\"kind\":{\"a\":1}}", "nested"},
      {"json: bad escape", json, "{\"time\":\"" + t + "\",\"kind\":\"da\\qta\"}", "bad escape"},
      {"json: no closing brace", json, "{\"time\":\"" + t + "\",\"kind\":\"data\"", "not a JSON object"},
      {"json: text after", json, "{\"time\":\"" + t + "\",\"kind\":\"unreadable\",\"raw\":\"41\"} x", "text after"},
      {"json: a bare word", json, "{\"time\":\"" + t + "\",\"kind\":\"data\",\"T\":warm}", "no string, number"},
      {"json: a number JSON does not write", json, "{\"time\":\"" + t + "\",\"framing\":\"text\",\"kind\":\"data\",\"check\":\"ok\",\"T\":.5}", "no string, number"},
      {"json: unknown event", json, "{\"time\":\"" + t + "\",\"event\":\"port-gone\",\"port\":\"COM3\"}", "an event that is not"},
      {"json: no time", json, "{\"framing\":\"text\",\"kind\":\"data\",\"check\":\"ok\"}", "no time"},
      {"json: no kind", json, "{\"time\":\"" + t + "\",\"framing\":\"text\",\"check\":\"ok\"}", "no kind"},
  };
}

// Sets each bad line between two good rows. The second good row shows that the reader finds its
// way back to the next line, even after a quote that was not closed.
TEST_F(RecordingReaderTest, BadLinesAreCountedWithTheirNumberAndTheRestIsRead) {
  const FrameRecord good = RecordOf(Ascii("$ 25.3 45.606\r\n"));
  for (const BadLineCase& c : BadLineCases()) {
    SCOPED_TRACE(c.name);
    const bool csv = c.format == RecordingFormat::Csv;
    const std::string row = csv ? CsvRow(good) : JsonLine(good);
    // A CSV line has the event's three cells too, empty.
    const std::string line = csv ? c.line + ",,," : c.line;
    const std::string text = (csv ? std::string(CsvHeader()) + "\n" : "") + row + line + "\n" + row;
    const ReadBack r = ReadText(text);
    EXPECT_EQ(r.end, RecordingReader::Result::End) << r.error;
    EXPECT_EQ(r.format, c.format);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.counts.badLines, 1u);
    ASSERT_EQ(r.bad.size(), 1u);
    EXPECT_EQ(r.bad[0].line, csv ? 3u : 2u);
    EXPECT_NE(r.bad[0].reason.find(c.reason), std::string::npos) << r.bad[0].reason;
    EXPECT_EQ(r.rows[1].line, csv ? 4u : 3u);
    // The text ends with a whole row and its line end, so a bad line in the middle must not be
    // taken for a cut one.
    EXPECT_FALSE(r.cutShort);
  }
}

TEST_F(RecordingReaderTest, ACutLastLineIsReportedAndWhatCameBeforeIsKept) {
  const FrameRecord good = RecordOf(Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n"));
  for (const bool csv : {true, false}) {
    const std::string row = csv ? CsvRow(good) : JsonLine(good);
    const std::string head = csv ? std::string(CsvHeader()) + "\n" : "";
    // Cut anywhere in the last line, even where what is left still looks
    // whole (a raw column of fewer bytes): no line end, no record.
    for (std::size_t cut = 1; cut < row.size(); cut += 7) {
      SCOPED_TRACE((csv ? "csv, cut at " : "json, cut at ") + std::to_string(cut));
      const ReadBack r = ReadText(head + row + row + row.substr(0, cut));
      EXPECT_EQ(r.end, RecordingReader::Result::End);
      EXPECT_EQ(r.rows.size(), 2u);
      EXPECT_TRUE(r.cutShort);
      ASSERT_EQ(r.bad.size(), 1u);
      EXPECT_EQ(r.bad[0].line, csv ? 4u : 3u);
      EXPECT_NE(r.bad[0].reason.find("cut short"), std::string::npos);
    }
  }
  // A header cut short is still a header; a JSON file of one cut line is
  // still a recording.
  const std::string header = CsvHeader();
  EXPECT_EQ(ReadText(header).end, RecordingReader::Result::End);
  const ReadBack oneLine = ReadText(JsonLine(good).substr(0, 40));
  EXPECT_EQ(oneLine.end, RecordingReader::Result::End);
  EXPECT_TRUE(oneLine.cutShort);
}

TEST_F(RecordingReaderTest, FilesOfOtherProgramsAreNotRecordings) {
  // Files that must be refused as a whole, not read as recordings full of bad lines. The PNG is
  // given with its length of 16, since a plain C string would end at its first zero byte, after 8.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"a text", "Dear reader,\nthis is a letter.\n"},
      {"a CSV of another program", "date,temperature\n2026-12-31,25.3\n"},
      {"a CSV whose first column is not the time", "kind,time\ndata,2026-12-31T00:15:02.123+00:00\n"},
      {"JSON lines of another program", "{\"level\":\"info\",\"msg\":\"started\"}\n"},
      {"a JSON document", "{\n  \"time\": 1\n}\n"},
      {"one line longer than any record", std::string(RecordingReader::kLongestLine + 10, 'x') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader is used directly and not through ReadText, because Next is called once more after
    // its error.
    RecordingReader reader;
    reader.OpenMemory(c.text.data(), c.text.size());
    RecordingRow row;
    EXPECT_EQ(reader.Next(row), RecordingReader::Result::Error);
    EXPECT_NE(reader.Error().find("not a recording"), std::string::npos) << reader.Error();
    // It stays so: nothing of it is read.
    EXPECT_EQ(reader.Next(row), RecordingReader::Result::Error);
    // The line that gave the file away is not counted as a bad line either.
    EXPECT_EQ(reader.Counts().passed + reader.Counts().badLines, 0u);
  }
}

TEST_F(RecordingReaderTest, EmptyFilesHeadersOnlyBlankLinesLineEndsAndAMark) {
  const std::string row = CsvRow(RecordOf(Ascii("$ 25.3 45.606\r\n")));
  const std::string crlfRow = row.substr(0, row.size() - 1) + "\r\n";
  // Files with nothing wrong in them, though some hold no rows. The format stays Unknown while
  // there is no line with content to tell it by, and a header alone is enough to make it CSV.
  const struct {
    const char* name;
    std::string text;
    RecordingFormat format;
    std::size_t rows;
  } cases[] = {
      {"empty", "", RecordingFormat::Unknown, 0},
      {"blank lines only", "\n\n\r\n", RecordingFormat::Unknown, 0},
      {"header only", std::string(CsvHeader()) + "\n", RecordingFormat::Csv, 0},
      {"CR LF line ends", std::string(CsvHeader()) + "\r\n" + crlfRow + crlfRow, RecordingFormat::Csv, 2},
      {"a byte-order mark and blank lines", "\xEF\xBB\xBF" + std::string(CsvHeader()) + "\n\n" + row + "\n", RecordingFormat::Csv, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadBack r = ReadText(c.text);
    EXPECT_EQ(r.end, RecordingReader::Result::End);
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.rows.size(), c.rows);
    // Blank lines are passed over: they give no row and are not counted as bad.
    EXPECT_EQ(r.counts.badLines, 0u);
  }
}

TEST_F(RecordingReaderTest, OverlongLinesAreSkippedWithoutBeingHeld) {
  const std::string row = CsvRow(RecordOf(Ascii("$ 25.3 45.606\r\n")));
  // Passes the limit by 3 * 256 * 1024 = 786432 bytes, so the reader has to go on skipping long
  // after it has given the line up.
  const std::string longRaw = std::string(RecordingReader::kLongestLine + 3 * 256 * 1024, 'A');
  const std::string text = CsvFile({row, "2026-12-31T00:15:02.123+00:00,,unreadable,,,,,,,,,,,,," + longRaw + "\n", row});
  const ReadBack r = ReadText(text);
  ASSERT_EQ(r.rows.size(), 2u);
  ASSERT_EQ(r.bad.size(), 1u);
  EXPECT_EQ(r.bad[0].line, 3u);
  EXPECT_NE(r.bad[0].reason.find("longer than"), std::string::npos);
  EXPECT_EQ(r.rows[1].line, 4u);
  // Cut short as well: the long line is the last, without its end.
  const ReadBack cut = ReadText(CsvFile({row}) + longRaw);
  EXPECT_EQ(cut.rows.size(), 1u);
  EXPECT_TRUE(cut.cutShort);
  // Too long and without its end as well, the line is still counted once.
  EXPECT_EQ(cut.counts.badLines, 1u);
}

TEST_F(RecordingReaderTest, ManyBadLinesAreCountedAndTheFirstKept) {
  std::string text = std::string(CsvHeader()) + "\n";
  // More bad lines than are kept, so the count and the list must differ by 50.
  const std::size_t n = RecordingReader::kBadLinesKept + 50;
  for (std::size_t i = 0; i < n; ++i) text += "garbage\n";
  const ReadBack r = ReadText(text);
  EXPECT_EQ(r.counts.badLines, n);
  ASSERT_EQ(r.bad.size(), RecordingReader::kBadLinesKept);
  EXPECT_EQ(r.bad.front().line, 2u);
  EXPECT_EQ(r.bad.back().line, RecordingReader::kBadLinesKept + 1);
}

TEST_F(RecordingReaderTest, AFileOfManyChunksReadsAsFromMemory) {
  // Rows across every chunk boundary: a file larger than several chunks,
  // read through stdio and from memory.
  std::string text = std::string(CsvHeader()) + "\n";
  const std::size_t n = 20000;
  for (std::size_t i = 0; i < n; ++i) {
    FrameRecord r = RecordOf(Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n"), Wall(static_cast<std::int64_t>(i) * 100));
    // Gives every row its own T, row 253 for example 25.3, so that a row lost, repeated or joined
    // wrongly at a chunk boundary shows at once. The raw bytes keep the value of the frame above.
    r.T = static_cast<float>(i) / 10.0f;
    text += CsvRow(r);
  }
  const auto path = std::filesystem::temp_directory_path() / "kova-recording-reader-test.csv";
  {
    // Binary mode, so that no line end is changed on Windows and the size on disk equals that of
    // the text.
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
  }
  {
    RecordingReader file;
    ASSERT_TRUE(file.Open(path.string())) << file.Error();
    EXPECT_EQ(file.Size(), text.size());
    RecordingRow row;
    std::size_t rows = 0;
    // An error would end this loop just as the end of the file does. The row count after it tells
    // them apart.
    while (file.Next(row) == RecordingReader::Result::Row) {
      // An exact comparison of floats: both sides come from the same division, so it holds as long
      // as the written digits read back as the same float.
      ASSERT_EQ(row.record.T, static_cast<float>(rows) / 10.0f) << rows;
      ASSERT_EQ(row.line, rows + 2);
      ++rows;
    }
    EXPECT_EQ(rows, n);
    EXPECT_EQ(file.Counts().badLines, 0u);
    EXPECT_EQ(file.BytesRead(), text.size());
    // Read to its end, the file is no longer held (Windows cannot remove an
    // open file), though the reader is still there.
    std::error_code removed;
    // Also clears the file away. It returns false for a file that is not there, so this shows too
    // that the file still was.
    EXPECT_TRUE(std::filesystem::remove(path, removed)) << removed.message();
  }

  // A file that cannot be opened is reported by Open itself, with a reason, before any call of
  // Next.
  RecordingReader missing;
  EXPECT_FALSE(missing.Open((std::filesystem::temp_directory_path() / "kova-no-such-recording.csv").string()));
  EXPECT_FALSE(missing.Error().empty());
}

}  // namespace
}  // namespace kova::stream
