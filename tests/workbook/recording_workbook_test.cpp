// The conversion's own outcomes (what the read-back test cannot see from
// outside): which failures leave no workbook and which file is never
// touched, sheets and rows counted, progress reported; and the second axis
// put into the plot area as libxlsxwriter writes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "stream/record_writers.h"
#include "workbook/recording_workbook.h"
#include "workbook/two_axis_chart.h"

namespace kova::workbook {
namespace {

namespace fs = std::filesystem;

// Checks ConvertRecording, ExportRecording and WithSecondAxis by their results and by the files
// they leave behind. ConvertTest gives each test a folder of its own, where Write makes the inputs
// and Path names files that need not exist, and removes it afterwards. Recording builds a known
// number of data rows, so the expected counts and line numbers follow from the text. The axis
// tests need no files: they pass a plot area as a string and look for fragments in the result,
// where an empty string means that no second axis was made.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random part keeps two runs of the suite on one machine apart.
    dir_ = fs::temp_directory_path() /
           ("kova-workbook-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the bytes as given, which the size and content
    // checks rely on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with expected content
  // fails instead of throwing.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // n data rows of a short text frame, a second apart.
  static std::string Recording(int n) {
    std::string text = std::string(stream::CsvHeader()) + "\n";
    for (int i = 0; i < n; ++i) {
      char time[64];
      // Row 75 gets 09:01:15. The hour is fixed and the minutes wrap, so from row 3600 on the
      // times start again at 09:00:00.
      std::snprintf(time, sizeof time, "2026-12-31T09:%02d:%02d.123+09:00", i / 60 % 60, i % 60);
      text += std::string(time) + ",text,data,ok,06,06,25.3,45.6,,,,,,,,242032352E332034352E3630360D0A,,,\n";
    }
    return text;
  }

  fs::path dir_;
};

TEST_F(ConvertTest, FailuresNameTheFileAndLeaveNoWorkbook) {
  const std::string good = Write("good.csv", Recording(3));
  // Serves as an output path that is already taken; its text shows at the end whether the
  // conversion wrote to it.
  const std::string kept = Write("kept.xlsx", "not ours");
  const struct {
    const char* name;
    std::string recording, workbook;
    ConvertResult::Failure failure;
    // A part of the message that must appear in the error, so that each failure is told for its
    // own reason and not just by its kind.
    const char* says;
  } cases[] = {
      {"no such recording", Path("missing.csv"), Path("a.xlsx"), ConvertResult::Failure::Recording, "missing.csv"},
      {"a file of another program", Write("letter.txt", "Dear reader,\nhello\n"), Path("b.xlsx"),
       ConvertResult::Failure::Recording, "not a recording"},
      {"a workbook that exists", good, kept, ConvertResult::Failure::Workbook, "exists"},
      {"a folder that does not exist", good, Path("no-folder/c.xlsx"), ConvertResult::Failure::Workbook, "cannot write"},
      // Root may write anywhere: a path below a regular file cannot be made.
      {"below a file", good, good + "/d.xlsx", ConvertResult::Failure::Workbook, "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConvertOptions o;
    o.recording = c.recording;
    o.workbook = c.workbook;
    const ConvertResult r = ConvertRecording(o);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // The kept file exists before the conversion, so only the other outputs can be checked for
    // absence. Its content is compared after the loop.
    if (c.workbook != kept) {
      EXPECT_FALSE(fs::exists(c.workbook));
    }
  }
  EXPECT_EQ(Read(kept), "not ours");
}

TEST_F(ConvertTest, RowsGoOnToFurtherSheetsAndProgressIsTold) {
  const std::string rec = Write("long.csv", Recording(10000) + "garbage\n" +
                                                "2026-12-31T09:00:00.000+09:00,text,da");
  ConvertOptions o;
  o.recording = rec;
  o.workbook = Path("long.xlsx");
  // 10000 rows at 4000 a sheet fill two sheets and leave 2000 for a third, hence the 3 expected
  // below.
  o.rowsPerSheet = 4000;
  std::uint64_t lastRead = 0, calls = 0;
  // The bytes read may not go backwards between calls, and the size must be that of the whole file
  // each time. The last call has to reach that size, which is checked after the conversion.
  o.progress = [&](std::uint64_t read, std::uint64_t size) {
    EXPECT_GE(read, lastRead);
    EXPECT_EQ(size, fs::file_size(rec));
    lastRead = read;
    ++calls;
  };
  const ConvertResult r = ConvertRecording(o);
  ASSERT_EQ(r.failure, ConvertResult::Failure::None) << r.error;
  EXPECT_EQ(r.rows, 10000u);
  EXPECT_EQ(r.frameSheets, 3);
  EXPECT_EQ(r.counts.passed, 10000u);
  // Both broken lines are counted here and neither is among the rows; the unfinished last one is
  // also reported through cutShort.
  EXPECT_EQ(r.counts.badLines, 2u);
  ASSERT_EQ(r.badLines.size(), 2u);
  EXPECT_EQ(r.badLines[0].line, 10002u);
  EXPECT_EQ(r.badLines[1].line, 10003u);
  EXPECT_TRUE(r.cutShort);
  EXPECT_TRUE(r.secondAxis);
  EXPECT_GE(calls, 2u);
  EXPECT_EQ(lastRead, fs::file_size(rec));
  EXPECT_GT(fs::file_size(o.workbook), 10000u);
  // Sheets are numbered from 1, and the first carries no number in its name.
  EXPECT_EQ(FramesSheetName(1), "Frames");
  EXPECT_EQ(FramesSheetName(3), "Frames 3");
}

TEST_F(ConvertTest, AnEmptyRecordingIsAnEmptyWorkbook) {
  ConvertOptions o;
  // Not even a header is present. This still succeeds, with one frames sheet that has no rows,
  // unlike a file whose text is not a recording.
  o.recording = Write("empty.csv", "");
  o.workbook = Path("empty.xlsx");
  const ConvertResult r = ConvertRecording(o);
  ASSERT_EQ(r.failure, ConvertResult::Failure::None) << r.error;
  EXPECT_EQ(r.rows, 0u);
  EXPECT_EQ(r.frameSheets, 1);
  EXPECT_TRUE(fs::exists(o.workbook));
}

TEST_F(ConvertTest, AnExportReplacesAWorkbookOnlyWhenItSucceeds) {
  const std::string good = Write("good.csv", Recording(3) + "garbage\n");
  const std::string letter = Write("letter.txt", "Dear reader,\n");
  const std::string out = Write("out.xlsx", "an older workbook");
  // A recording that cannot be read leaves the workbook as it was.
  ConvertResult r = ExportRecording(letter, out);
  // This failure comes from the input, so the older workbook has to keep its content byte for
  // byte.
  EXPECT_EQ(r.failure, ConvertResult::Failure::Recording);
  EXPECT_EQ(Read(out), "an older workbook");
  EXPECT_NE(ExportSummary(r, out).find("Not exported: "), std::string::npos);
  // One that can replaces it (the person was asked by the save dialog).
  r = ExportRecording(good, out);
  ASSERT_EQ(r.failure, ConvertResult::Failure::None) << r.error;
  EXPECT_NE(Read(out), "an older workbook");
  EXPECT_EQ(Read(out).substr(0, 2), "PK");  // a zip
  // No file with this suffix may remain beside the workbook after a successful export.
  EXPECT_FALSE(fs::exists(out + ".part"));
  // The summary gives the workbook's file name without its folder, and one bad line does not stop
  // the export.
  EXPECT_EQ(ExportSummary(r, out), "Exported 3 rows to out.xlsx; 1 line could not be read (line 5)");
  // A folder that does not exist is named as the file chosen.
  r = ExportRecording(good, Path("none/out.xlsx"));
  EXPECT_EQ(r.failure, ConvertResult::Failure::Workbook);
  // The message must hold the full path that was asked for, followed by a colon. The next check
  // makes sure that no name with the .part suffix shows through.
  EXPECT_NE(r.error.find(Path("none/out.xlsx") + ":"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(".part"), std::string::npos) << r.error;
}

// The plot area of a scatter chart of two series on one axis pair, as
// libxlsxwriter 1.1.4 writes it.
const std::string kPlotArea =
    "<c:plotArea><c:layout/><c:scatterChart><c:scatterStyle val=\"lineMarker\"/>"
    "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>T</c:v></c:tx>"
    "<c:xVal><c:numRef><c:f>Frames!$A$2:$A$9</c:f></c:numRef></c:xVal>"
    "<c:yVal><c:numRef><c:f>Frames!$H$2:$H$9</c:f></c:numRef></c:yVal></c:ser>"
    "<c:ser><c:idx val=\"1\"/><c:order val=\"1\"/><c:tx><c:v>RH</c:v></c:tx>"
    "<c:xVal><c:numRef><c:f>Frames!$A$2:$A$9</c:f></c:numRef></c:xVal>"
    "<c:yVal><c:numRef><c:f>Frames!$I$2:$I$9</c:f></c:numRef></c:yVal></c:ser>"
    "<c:axId val=\"50010001\"/><c:axId val=\"50010002\"/></c:scatterChart>"
    "<c:valAx><c:axId val=\"50010001\"/><c:scaling><c:orientation val=\"minMax\"/>"
    "<c:max val=\"46387.5\"/><c:min val=\"46387\"/></c:scaling><c:axPos val=\"b\"/>"
    "<c:title><c:tx><c:rich><a:p><a:r><a:t>time</a:t></a:r></a:p></c:rich></c:tx></c:title>"
    "<c:numFmt formatCode=\"hh:mm:ss\" sourceLinked=\"0\"/><c:tickLblPos val=\"nextTo\"/>"
    "<c:crossAx val=\"50010002\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"midCat\"/></c:valAx>"
    "<c:valAx><c:axId val=\"50010002\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
    "<c:axPos val=\"l\"/><c:majorGridlines/>"
    "<c:title><c:tx><c:rich><a:p><a:r><a:t>C</a:t></a:r></a:p></c:rich></c:tx></c:title>"
    "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:tickLblPos val=\"nextTo\"/>"
    "<c:crossAx val=\"50010001\"/><c:crosses val=\"autoZero\"/><c:crossBetween val=\"midCat\"/></c:valAx>"
    "</c:plotArea>";

// Counts the places where the part occurs. The search resumes one character after each match, so
// overlapping matches would count separately; the tags looked for here cannot overlap.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SecondAxisTest, TheChosenSeriesGoOnAPairOfAxesOfTheirOwn) {
  SecondAxis axis;
  // Series are chosen by their index from 0, so this is RH, whose values are in column I; T in
  // column H stays where it was.
  axis.series = {1};
  // The ampersand and angle brackets would break the XML if copied as they are; the escaped form
  // is looked for below.
  axis.title = "RH (%) & <more>";
  const std::string two = WithSecondAxis(kPlotArea, axis);
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(Count(two, "<c:scatterChart>"), 2u);
  // The input has one group and two axes; the second group brings an x and a y axis of its own, as
  // each scatter group refers to a pair.
  EXPECT_EQ(Count(two, "<c:valAx>"), 4u);
  // The first group keeps T on the first pair, the second has RH on the
  // second pair; the second y axis is on the right, crossing at the maximum,
  // and the second x axis is hidden on the first's scale.
  const std::size_t secondGroup = two.find("<c:scatterChart>", two.find("</c:scatterChart>"));
  EXPECT_LT(two.find("$H$2"), secondGroup);
  EXPECT_GT(two.find("$I$2"), secondGroup);
  // The new ids are the old ones with a 1 appended: 50010001 becomes 500100011 and 50010002
  // becomes 500100021. Group and axes must agree on them, or the series would have no axes to be
  // drawn on.
  EXPECT_NE(two.find("<c:axId val=\"500100011\"/><c:axId val=\"500100021\"/></c:scatterChart>"), std::string::npos);
  EXPECT_NE(two.find("<c:axId val=\"500100021\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                     "<c:axPos val=\"r\"/>"),
            std::string::npos);
  EXPECT_NE(two.find("<c:crossAx val=\"500100011\"/><c:crosses val=\"max\"/>"), std::string::npos);
  // The hidden axis repeats the first one's minimum and maximum; with limits of its own, RH would
  // be shifted in time against T.
  EXPECT_NE(two.find("<c:axId val=\"500100011\"/><c:scaling><c:orientation val=\"minMax\"/>"
                     "<c:max val=\"46387.5\"/><c:min val=\"46387\"/></c:scaling><c:delete val=\"1\"/>"),
            std::string::npos);
  // Gridlines and the time title occur once in the input and must not be doubled by the added
  // axes.
  EXPECT_EQ(Count(two, "<c:majorGridlines/>"), 1u);
  EXPECT_EQ(Count(two, "<a:t>time</a:t>"), 1u);
  EXPECT_NE(two.find("<a:t>RH (%) &amp; &lt;more&gt;</a:t>"), std::string::npos);
  // The closing tag is 13 characters long; nothing may follow it.
  EXPECT_EQ(two.substr(two.size() - 13), "</c:plotArea>");
}

TEST(SecondAxisTest, APlotAreaOfAnotherFormIsLeftAlone) {
  SecondAxis rh;
  rh.series = {1};
  SecondAxis all;
  all.series = {0, 1};
  // Cuts everything from the first axis on and closes the plot area again, so that only the axes
  // are lacking and the text is not cut short.
  const std::string noAxes = kPlotArea.substr(0, kPlotArea.find("<c:valAx>")) + "</c:plotArea>";
  std::string leftAxis = kPlotArea;
  // The 18 is the length of the tag being replaced. Only the y axis has the position l, so the x
  // axis stays as it was.
  leftAxis.replace(leftAxis.find("<c:axPos val=\"l\"/>"), 18, "<c:axPos val=\"t\"/>");
  const struct {
    const char* name;
    std::string xml;
    // A reference is enough: rh and all outlive the array, and the unnamed SecondAxis in the first
    // case lives as long as the array it initialises.
    const SecondAxis& axis;
  } cases[] = {
      {"nothing on the second axis", kPlotArea, SecondAxis{}},
      {"everything on the second axis", kPlotArea, all},
      {"no scatter group", "<c:plotArea><c:lineChart/></c:plotArea>", rh},
      {"no axes", noAxes, rh},
      {"no y axis on the left", leftAxis, rh},
      {"cut short", kPlotArea.substr(0, 300), rh},
  };
  // An empty result is how WithSecondAxis says that it made no change; the input string itself is
  // not returned.
  for (const auto& c : cases) EXPECT_EQ(WithSecondAxis(c.xml, c.axis), "") << c.name;
}

}  // namespace
}  // namespace kova::workbook
