// Recording: the CSV writer's header and one flushed row per record from
// Start to Stop, the status text, and a file that cannot be created (its
// parent is a regular file, whatever the rights) changing nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "monitor/file_error.h"
#include "monitor/recorder.h"

namespace kova::monitor {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

stream::FrameRecord Record() {
  stream::FrameRecord r;
  r.kind = stream::Kind::Data;
  r.check = stream::Check::Ok;
  r.T = 21.5f;
  r.RH = 40.0f;
  r.raw = {0x24};
  return r;
}

TEST(Recorder, WritesEveryRecordFlushedFromStartToStop) {
  const auto dir = std::filesystem::temp_directory_path() / ("kova-rec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "run.csv";
  stream::RecordHub hub;
  Recorder rec(hub);
  EXPECT_EQ(rec.StatusText(), "Not recording");
  hub.Publish(Record());  // before the start: not written
  ASSERT_EQ(rec.Start(path.string()), std::nullopt);
  hub.Publish(Record());
  hub.Publish(Record());
  // Flushed per row: on disk while still recording.
  const std::string during = ReadAll(path);
  EXPECT_EQ(during.rfind(std::string(stream::CsvHeader()) + "\n", 0), 0u);
  EXPECT_EQ(Lines(during), 3);
  EXPECT_NE(during.find(",21.5,40,"), std::string::npos);
  EXPECT_EQ(rec.StatusText(), "Recording to run.csv: 2 rows");
  rec.Stop();
  hub.Publish(Record());
  EXPECT_EQ(Lines(ReadAll(path)), 3);
  EXPECT_FALSE(rec.Recording());
  EXPECT_EQ(rec.StatusText(), "Recorded 2 frames to run.csv");

  // A file that cannot be created: the reason, and the recording going on
  // is left as it was.
  ASSERT_EQ(rec.Start(path.string()), std::nullopt);
  const auto blocked = path / "inside.csv";  // run.csv is a file, not a folder
  const std::optional<std::string> error = rec.Start(blocked.string());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "the folder does not exist");
  EXPECT_TRUE(rec.Recording());
  EXPECT_EQ(rec.Path(), path.string());
  hub.Publish(Record());
  EXPECT_EQ(rec.Rows(), 1u);
  rec.Stop();
  std::filesystem::remove_all(dir);
}

TEST(Recorder, CountsAreGroupedInThousands) {
  const struct {
    unsigned long long n;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {123456, "123,456"},
               {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(GroupThousands(c.n), c.text);
}

// The system's errors in the person's words; Windows' own code says more
// than errno (the runtime maps a sharing violation to EACCES, as it maps a
// refused right).
TEST(FileProblem, TheSystemsReasonInThePersonsWords) {
  const struct {
    OpenError error;
    FileProblem problem;
  } cases[] = {
      {{EACCES, 32}, FileProblem::InUse},        // ERROR_SHARING_VIOLATION
      {{EACCES, 33}, FileProblem::InUse},        // ERROR_LOCK_VIOLATION
      {{EACCES, 5}, FileProblem::NoPermission},  // ERROR_ACCESS_DENIED
      {{ENOENT, 3}, FileProblem::NoFolder},      // ERROR_PATH_NOT_FOUND
      {{EINVAL, 123}, FileProblem::NoFolder},    // ERROR_INVALID_NAME
      {{EACCES, 0}, FileProblem::NoPermission},
      {{EROFS, 0}, FileProblem::NoPermission},
      {{ENOENT, 0}, FileProblem::NoFolder},
      {{ENOTDIR, 0}, FileProblem::NoFolder},
      {{ETXTBSY, 0}, FileProblem::InUse},
      {{ENOSPC, 0}, FileProblem::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProblemOf(c.error), c.problem) << c.error.err << " " << c.error.system;
  }
  EXPECT_EQ(FileProblemText({EACCES, 32}), "another program is using it; close it there, or choose another name");
  EXPECT_EQ(FileProblemText({EACCES, 0}), "you have no permission to write there");
  EXPECT_EQ(FileProblemText({ENOSPC, 0}), std::strerror(ENOSPC));
}

// Port events are rows of the recording too, and a recording without any
// row has its header.
TEST(Recorder, EventsAreRowsAndAnEmptyRecordingHasItsHeader) {
  const auto dir = std::filesystem::temp_directory_path() / ("kova-rec-ev-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "events.csv";
  stream::RecordHub hub;
  Recorder rec(hub);
  ASSERT_EQ(rec.Start(path.string()), std::nullopt);
  EXPECT_EQ(ReadAll(path), std::string(stream::CsvHeader()) + "\n");
  const stream::PortEvent lost{stream::PortEvent::Type::Lost, {}, {}, "COM3", "the device was removed", "\\\\.\\COM3"};
  hub.Publish(lost);
  hub.Publish(Record());
  EXPECT_EQ(ReadAll(path), std::string(stream::CsvHeader()) + "\n" + stream::CsvRow(lost) + stream::CsvRow(Record()));
  EXPECT_EQ(rec.StatusText(), "Recording to events.csv: 1 row") << "events are not counted as rows";
  rec.Stop();
  std::filesystem::remove_all(dir);
}

#ifndef _WIN32
// A full disk (/dev/full): the status says a write failed and why.
TEST(Recorder, AFailedWriteIsShownWithItsReason) {
  stream::RecordHub hub;
  Recorder rec(hub);
  ASSERT_EQ(rec.Start("/dev/full"), std::nullopt);
  hub.Publish(Record());
  EXPECT_EQ(rec.StatusText(), std::string("Recording to full: 0 rows, a write failed: ") + std::strerror(ENOSPC));
  rec.Stop();
  EXPECT_EQ(rec.StatusText(), std::string("Recorded 0 frames to full, a write failed: ") + std::strerror(ENOSPC));
}
#endif

TEST(Recorder, FileNameOfEitherSeparator) {
  EXPECT_EQ(FileNameOf("/home/me/run.csv"), "run.csv");
  EXPECT_EQ(FileNameOf("C:\\Logs\\run.csv"), "run.csv");
  EXPECT_EQ(FileNameOf("run.csv"), "run.csv");
}

}  // namespace
}  // namespace kova::monitor
