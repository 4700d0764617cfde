// kova-sim as a program: its help, its refusals, its links and its bursts.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "module_frames.h"
#include "sim_options.h"
#include "sim_process.h"
#include "wine_ports.h"

namespace kova {
namespace {

using simtest::ReadLog;

// The tests run kova-sim as a child process through SimProcess, or call its option parser and its
// search for Wine port mappings directly. Output runs the program until it ends by itself and
// returns its standard output and exit code. The port tests wait for the link line first, because
// the link can be opened only once it exists, then read the port without blocking until enough
// bytes, a hang-up or a deadline. The burst test stops the program before it reads the log, so
// that the last line is complete.
std::string Output(const std::vector<std::string>& args, int& code) {
  simtest::SimProcess p;
  EXPECT_TRUE(p.Start(KOVA_SIM_PATH, args));
  std::string all;
  while (auto line = p.WaitLine("", 5000)) all += *line + "\n";
  EXPECT_TRUE(p.WaitExit(5000));
  // ExitCode means something only after WaitExit has stored the status: before that the status is
  // still 0, which would read as success.
  code = p.ExitCode();
  return all;
}

TEST(SimCli, HelpDocumentsEveryOption) {
  int code = -1;
  const std::string help = Output({"--help"}, code);
  EXPECT_EQ(code, 0);
  for (const char* option : {"--com", "--link", "--wine-prefix", "--period", "--frames", "--start-mode",
                             "--seed", "--temp", "--rh", "--gap", "--corrupt", "--garbage",
                             "--split-pause", "--burst", "--hangup-after", "--log", "--tight-text", "--help"}) {
    // The two spaces tie the match to an indented entry, so a mention after a single space in
    // running text does not count.
    EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    // Every documented option is also one the parser knows.
    if (std::string(option) != "--help") {
      // The value 1 need not be accepted. With --wine-prefix it may be refused for lack of --com,
      // and that still shows the option is known.
      const auto r = sim::ParseOptions({option, "1"});
      EXPECT_EQ(r.error.find("unknown option"), std::string::npos) << option;
    }
  }
}

TEST(SimCli, RefusesValuesTheFramesCannotCarry) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // part of the message; empty when valid
  };
  // The pairs mark the limits: -9.9 passes and -10 does not. The row with 90 and 90 is refused for
  // the absolute humidity the two give together, not for either value's own range.
  const Case cases[] = {
      {{"--com", "5", "--period", "0", "--temp", "-9.9", "--rh", "0"}, ""},
      {{"--temp", "100"}, "--temp"},
      {{"--temp", "-10"}, "--temp"},
      {{"--rh", "99.95"}, "--rh"},
      {{"--temp", "90", "--rh", "90"}, "absolute humidity"},
      {{"--start-mode", "3"}, "--start-mode"},
      {{"--corrupt", "1.5"}, "--corrupt"},
      {{"--garbage", "-0.1"}, "--garbage"},
      {{"--com", "256"}, "--com"},
      {{"--period", "x"}, "--period"},
      {{"--wine-prefix", "/tmp/p"}, "needs --com"},
      {{"--burst", "0"}, "--burst"},
      {{"--log"}, "needs a value"},
      {{"--nonsense", "1"}, "unknown option"},
  };
  for (const Case& c : cases) {
    const auto r = sim::ParseOptions(c.args);
    // A valid row needs its own comparison, because find with an empty text matches at 0 in any
    // message and would let an error pass.
    if (*c.error == '\0') {
      EXPECT_EQ(r.error, "") << c.args[0];
    } else {
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.args[0] << ": " << r.error;
    }
  }
  int code = -1;
  Output({"--temp", "100"}, code);
  EXPECT_EQ(code, 2);
}

TEST(SimCli, LinkIsRepointedEachRunAndRemovedAtExit) {
  simtest::TempDir dir;
  const std::string link = dir.path() + "/kova-port";
  ASSERT_EQ(symlink("/nonexistent/old-pty", link.c_str()), 0);  // left by an earlier run
  simtest::SimProcess p;
  ASSERT_TRUE(p.Start(KOVA_SIM_PATH, {"--link", link, "--period", "0"}));
  // WaitLine discards the lines it skips, so these two waits must follow the order in which the
  // program prints.
  const auto device = p.WaitLine("kova-sim: device ", 10000);
  ASSERT_TRUE(device.has_value());
  ASSERT_TRUE(p.WaitLine("kova-sim: link ", 10000).has_value());
  // readlink adds no terminator. The zeroed array and the size less one keep the target a proper C
  // string.
  char target[256] = {};
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string("kova-sim: device ") + target, *device);
  ASSERT_TRUE(p.Stop());
  // Stop sends SIGTERM, and a process killed by that signal would not count as exited, so the
  // program must handle it and return 0.
  EXPECT_TRUE(p.ExitedCleanly());
  struct stat st {};
  // lstat looks at the link itself. stat would also fail on a link left behind whose device is
  // gone.
  EXPECT_NE(lstat(link.c_str(), &st), 0);

  // A file that is not a link is never replaced.
  { std::ofstream(link) << "keep"; }
  int code = -1;
  Output({"--link", link, "--period", "0"}, code);
  EXPECT_EQ(code, 1);
  std::string kept;
  std::ifstream(link) >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(SimCli, BurstSendsMoreThan4096BytesAtOnce) {
  simtest::TempDir dir;
  const std::string link = dir.path() + "/port", log = dir.path() + "/log";
  simtest::SimProcess p;
  ASSERT_TRUE(p.Start(KOVA_SIM_PATH, {"--link", link, "--burst", "5000", "--frames", "1", "--period", "50",
                                      "--start-mode", "1", "--log", log}));
  ASSERT_TRUE(p.WaitLine("kova-sim: link ", 10000).has_value());
  const int fd = open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string got;
  const std::int64_t end = simtest::NowMs() + 10000;
  while (got.size() < 5000 && simtest::NowMs() < end) {
    pollfd f{fd, POLLIN, 0};
    if (poll(&f, 1, 100) <= 0) continue;
    char b[8192];
    const ssize_t n = read(fd, b, sizeof b);
    if (n > 0) got.append(b, static_cast<std::size_t>(n));
  }
  close(fd);
  ASSERT_TRUE(p.Stop());
  ASSERT_EQ(got.size(), 5000u);
  const auto lines = ReadLog(log);
  std::string sent;
  for (const auto& l : lines) {
    if (l.dir == "tx") sent = l.hex;
  }
  EXPECT_EQ(module::Hex(reinterpret_cast<const std::uint8_t*>(got.data()), got.size()), sent);
  // Without any CR LF, npos + 2 wraps round to 1 and the next assertion stops the test.
  const std::size_t frame = got.find("\r\n") + 2;
  ASSERT_GT(frame, 25u);  // a long text data frame
  // The burst may end inside a copy, which is not compared here. With a frame of 35 bytes, 142
  // copies fill 4970 bytes and the last 30 are left out.
  for (std::size_t i = frame; i + frame <= got.size(); i += frame) {
    EXPECT_EQ(got.compare(i, frame, got, 0, frame), 0) << "copy at " << i;
  }
}

// --hangup-after N: a tool reading the port gets all N frames before the
// hang-up (closing the master at once would discard what it has not read).
TEST(SimCli, HangupComesAfterTheLastFrameIsRead) {
  simtest::TempDir dir;
  const std::string link = dir.path() + "/port";
  simtest::SimProcess p;
  ASSERT_TRUE(p.Start(KOVA_SIM_PATH, {"--link", link, "--period", "40", "--gap", "35", "--hangup-after", "5"}));
  ASSERT_TRUE(p.WaitLine("kova-sim: link ", 10000).has_value());
  const int fd = open(link.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string got;
  bool ended = false;
  const std::int64_t end = simtest::NowMs() + 10000;
  while (!ended && simtest::NowMs() < end) {
    // poll reports a hang-up even though only POLLIN is asked for, so the read that sees the end
    // is still reached.
    pollfd f{fd, POLLIN, 0};
    if (poll(&f, 1, 100) <= 0) continue;
    char b[512];
    const ssize_t n = read(fd, b, sizeof b);
    if (n > 0) {
      got.append(b, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      ended = true;  // the hang-up: end of file or EIO
    }
  }
  close(fd);
  EXPECT_TRUE(ended);
  // No Stop comes before this wait: the program has to end by itself after the hang-up.
  EXPECT_TRUE(p.WaitExit(5000));
  int frames = 0;
  for (std::size_t at = got.find("\r\n"); at != std::string::npos; at = got.find("\r\n", at + 2)) ++frames;
  EXPECT_EQ(frames, 5) << got;
}

// Whether --wine-prefix must write the mapping (and stop the prefix's
// wineserver) is read from system.reg: only the Ports key itself counts.
TEST(SimCli, WineMappingIsFoundOnlyInThePortsKey) {
  const std::string reg =
      "WINE REGISTRY Version 2\n"
      "[Software\\\\Wine\\\\Ports] 1798694272\n"
      "#time=1dd98e64923c812\n"
      "\"COM15\"=\"/tmp/links/COM15\"\n"
      "\"COM5\"=\"/tmp/links/COM5\"\n"
      "\n"
      "[Software\\\\Wine\\\\PortsOther] 1798694272\n"
      "\"COM6\"=\"/tmp/links/COM6\"\n"
      "[Software\\\\Wow6432Node\\\\Wine\\\\Ports] 1798694269\n"
      "\"COM7\"=\"/tmp/links/COM7\"\n";
  struct Case {
    int n;
    const char* target;
    bool mapped;
  };
  // COM1 must not match the start of COM15, nor the target COM50 the shorter COM5. COM6 and COM7
  // are mapped in the text, but under PortsOther and Wow6432Node, so they count as unmapped.
  const Case cases[] = {
      {5, "/tmp/links/COM5", true},    {15, "/tmp/links/COM15", true}, {1, "/tmp/links/COM15", false},
      {5, "/tmp/links/COM50", false},  {5, "/tmp/other/COM5", false},  {6, "/tmp/links/COM6", false},
      {7, "/tmp/links/COM7", false},
  };
  for (const Case& c : cases) {
    // Each case gets a new stream, since a search uses up what it reads.
    std::istringstream in(reg);
    EXPECT_EQ(sim::WinePortMapped(in, c.n, c.target), c.mapped) << c.n << " " << c.target;
  }
}

}  // namespace
}  // namespace kova
