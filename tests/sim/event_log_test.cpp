// The simulator's event log, byte for byte: readers (the tests, bench scripts,
// people with jq) take these lines as they are, so the layout and the texts
// the simulator logs are pinned here. The escaping rules themselves are the
// JSON writer's (tests/text).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "event_log.h"
#include "sim_process.h"

namespace kova {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EventLog, WritesOneJsonObjectPerLineInItsKeysOrder) {
  struct Case {
    std::string what;
    const char* written;  // the "what" field as it appears in the file
  };
  const Case cases[] = {
      {"start: device /dev/pts/3, mode 1, seed 42", "start: device /dev/pts/3, mode 1, seed 42"},
      {"data frame, mode 1: T=22.3 RH=35.4 AH=6.97 TAH=11.48 DEWP=6.3",
       "data frame, mode 1: T=22.3 RH=35.4 AH=6.97 TAH=11.48 DEWP=6.3"},
      {"signal Terminated", "signal Terminated"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\ports\\COM3", "C:\\\\ports\\\\COM3"},
      {"\xc2\xb0" "C", "\xc2\xb0" "C"},
      {"", ""},
  };
  simtest::TempDir dir;
  const std::string path = dir.path() + "/log";
  sim::EventLog log;
  ASSERT_TRUE(log.Open(path));
  std::string expected;
  long long t = 1038485044;
  for (const Case& c : cases) {
    log.Line(t, "tx", "data", "2420", c.what);
    expected += "{\"t_us\":" + std::to_string(t) + ",\"dir\":\"tx\",\"kind\":\"data\",\"hex\":\"2420\",\"what\":\"" +
                c.written + "\"}\n";
    // Each line is in the file as soon as it is logged, not when the log closes.
    EXPECT_EQ(ReadAll(path), expected) << c.written;
    t += 1000;
  }
  log.Line(-5, "event", "exit", "", "x");
  expected += "{\"t_us\":-5,\"dir\":\"event\",\"kind\":\"exit\",\"hex\":\"\",\"what\":\"x\"}\n";
  EXPECT_EQ(ReadAll(path), expected);
}

TEST(EventLog, DoesNothingUntilOpenedAndRefusesAPathItCannotCreate) {
  sim::EventLog quiet;
  quiet.Line(1, "event", "start", "", "nobody reads this");  // no file: no crash, no output

  simtest::TempDir dir;
  // A parent that is a regular file cannot hold a log, whoever runs the test.
  const std::string file = dir.path() + "/file";
  { std::ofstream(file) << "x"; }
  sim::EventLog log;
  EXPECT_FALSE(log.Open(file + "/log"));
  log.Line(1, "event", "start", "", "still nothing");
  EXPECT_EQ(ReadAll(file), "x");
}

}  // namespace
}  // namespace kova
