// kova end to end over pseudo-terminals: the tool as a script runs it, against
// kova-sim (or a bare pty the test holds, where the module must stay silent),
// each test with a private ports folder. Every command and exit code.
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kova_process.h"
#include "module_frames.h"
#include "protocol/request_frames.h"
#include "sim_process.h"

namespace kova::clitest {
namespace {

namespace fs = std::filesystem;
using simtest::SimProcess;

// Each test runs kova as a child process and judges it by exit code, output and files, while the
// far end of the line is a kova-sim process or a pty held by the test. The fixture exports
// KOVA_PORTS_DIR, so both programs find COMn as a link in the test's own folder. RunKova() serves
// commands that end by themselves; KovaProcess serves tests that must act meanwhile, by waiting
// for output, sending a signal or replacing the simulator. What was sent is checked in the
// simulator's log or in the bytes drained from the pty.
constexpr int kBound = 20000;  // ms, the bound of every wait

// A file that cannot be opened gives an empty string, so a polling loop may call this before the
// file is there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts line ends, so a last record still being written is left out when a growing file is
// polled.
int Lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

// The first line end must also be the last character: "a\nb\n" has its first at 1, not 3, and
// fails, as do an empty text and one without a line end.
bool OneLine(const std::string& err) { return !err.empty() && err.find('\n') == err.size() - 1; }

class Kova : public ::testing::Test {
 protected:
  // Child processes inherit the environment, so the variable must be set before any of them
  // starts. ports_ is only a name at this point; the fixture does not create the folder.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ports_ = dir_.path() + "/ports";
    setenv("KOVA_PORTS_DIR", ports_.c_str(), 1);
  }
  // The folder belongs to this test alone, so the next one must not inherit its path.
  void TearDown() override { unsetenv("KOVA_PORTS_DIR"); }

  // Starts kova-sim on COMn of the private ports folder.
  void StartSim(SimProcess& sim, std::vector<std::string> args, int com = 7) {
    args.insert(args.end(), {"--com", std::to_string(com), "--log", dir_.path() + "/sim.jsonl"});
    ASSERT_TRUE(sim.Start(KOVA_SIM_PATH, args));
    // Waiting for this line means the COMn link is in place before a test starts kova on it.
    ASSERT_TRUE(sim.WaitLine("kova-sim: link ", kBound).has_value());
  }
  int SimReceived() { return simtest::CountLines(simtest::ReadLog(dir_.path() + "/sim.jsonl"), "rx"); }

  simtest::TempDir dir_;
  std::string ports_;
};

TEST_F(Kova, HelpVersionAndUsageErrors) {
  Result r = RunKova({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* want : {"monitor", "read-target", "write-target", "ports", "Exit codes:", "  4  no valid reply"}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos) << "one blank line between the parts";
  // Each command lists the exit codes it can end with, and no other.
  const struct {
    const char* cmd;
    const char* codes;
  } helps[] = {
      {"ports", "02"},        {"monitor", "023"},        {"mode", "0234"},
      {"read-target", "0234"}, {"write-target", "02345"}, {"publish", "0236"},
  };
  for (const auto& h : helps) {
    r = RunKova({h.cmd, "--help"});
    EXPECT_EQ(r.code, 0) << h.cmd;
    EXPECT_NE(r.out.find("Exit codes:"), std::string::npos) << h.cmd;
    EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos) << h.cmd << ": one blank line between the parts";
    // An entry is a line of two blanks, the digit and two more blanks. Each digit is checked both
    // ways: for ports, with "02", 0 and 2 must be listed and 3, 4, 5 and 6 must not be.
    for (const char code : std::string("023456")) {
      const bool listed = r.out.find(std::string("\n  ") + code + "  ") != std::string::npos;
      EXPECT_EQ(listed, std::string(h.codes).find(code) != std::string::npos) << h.cmd << " exit " << code;
    }
  }
  r = RunKova({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, std::string("kova ") + KOVA_VERSION + "\n");

  // Each usage error names what is wrong and the help to read: the
  // command's own when its line was being read.
  const struct {
    std::vector<std::string> args;
    // A fragment that has to stand somewhere in the message. Where it is just the option's name,
    // the rest of the wording is left free.
    const char* says;
  } usage[] = {
      {{}, "no command given: one of ports, monitor,"},
      {{"frobnicate"}, "unknown command frobnicate: one of ports,"},
      {{"--port", "COM7", "read-target"}, "--port before the command: options go after it"},
      {{"read-target"}, "--port is required (see kova read-target --help)"},
      {{"read-target", "--port", "COM7", "--bogus"}, "--bogus (see kova read-target --help)"},
      {{"read-target", "--port", "COM7", "--timeout", "abc"}, "--timeout"},
      {{"read-target", "--port", "COM7", "--timeout", "0"}, "--timeout"},
      {{"read-target", "--port", "COM7", "--retries", "-1"}, "--retries"},
      {{"read-target", "--port", "COM7", "--framing", "hex"}, "(see kova read-target --help)"},
      {{"mode", "3", "--port", "COM7"}, "mode"},
      {{"monitor", "--port", "COM7", "--format", "xml"}, "xml not in {text,jsonl,csv} (see kova monitor --help)"},
      {{"monitor", "--port", "COM7", "--count", "x"}, "--count"},
      {{"monitor", "--port", "COM7", "--duration", "inf"}, "--duration"},
      {{"write-target", "25", "--port", "COM7"}, "RH is required (see kova write-target --help)"},
  };
  for (const auto& u : usage) {
    r = RunKova(u.args);
    std::string line;
    for (const auto& a : u.args) line += a + " ";
    // Nothing stands behind COM7 in this test, and a port that cannot be opened gives 3. Getting 2
    // therefore also shows that the line is judged before the port is tried.
    EXPECT_EQ(r.code, 2) << line;
    EXPECT_TRUE(OneLine(r.err)) << line << ": " << r.err;
    // rfind() with position 0 can match only at the start, so this asks for a prefix. The tests
    // below use the same form.
    EXPECT_EQ(r.err.rfind("kova: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(u.says), std::string::npos) << line << ": " << r.err;
  }
}

TEST_F(Kova, ValuesThatAreNoFiniteFloatAreRefusedAndNothingIsSent) {
  SimProcess sim;
  StartSim(sim, {"--period", "0"});
  // 1e39 is a valid double but lies beyond the largest float, about 3.4e38. 0x19 is a form that
  // strtof() would take as 25, and 25,5 has a comma for its decimal point.
  for (const char* bad : {"abc", "nan", "inf", "25,5", "1e39", "-1e39", "0x19", ""}) {
    Result r = RunKova({"write-target", bad, "50", "--port", "COM7"});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    r = RunKova({"write-target", "25", bad, "--port", "COM7"});
    EXPECT_EQ(r.code, 2) << bad;
  }
  // A request that goes out is logged; the refused ones were not.
  Result r = RunKova({"read-target", "--port", "COM7"});
  // This one good request serves as a marker. With eight bad texts tried in both positions, a
  // count of exactly 1 shows that none of the 16 refused runs sent anything.
  ASSERT_EQ(r.code, 0) << r.err;
  // The log is written by another process, so the entry may appear a little after kova has its
  // reply.
  const std::int64_t end = simtest::NowMs() + kBound;
  while (SimReceived() < 1 && simtest::NowMs() < end) poll(nullptr, 0, 10);
  EXPECT_EQ(SimReceived(), 1);
}

TEST_F(Kova, RequestsPrintTheReplyInBothFramings) {
  SimProcess sim;
  StartSim(sim, {"--period", "40", "--gap", "35"});  // data frames keep coming meanwhile
  Result r = RunKova({"read-target", "--port", "COM7"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "tt=25.0 trh=50.0 tah=11.48\n");

  r = RunKova({"write-target", "22.5", "40", "--port", "COM7", "--framing", "binary", "--timeout", "500"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Two values are sent and three come back: tah is the module's own figure for the new target.
  EXPECT_EQ(r.out, "tt=22.5 trh=40.0 tah=7.97\n");

  // A separate run reads the target back, which shows that the module kept the values written
  // before.
  r = RunKova({"read-target", "--port", "COM7", "--format", "jsonl", "--framing", "binary"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"time\":", 0), 0u) << r.out;
  for (const char* want : {"\"framing\":\"binary\"", "\"kind\":\"reply\"", "\"command\":\"g\"", "\"tt\":22.5", "\"trh\":40"}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want << " in " << r.out;
  }
  // The data frames that arrive meanwhile must not be printed; only the reply is.
  EXPECT_EQ(Lines(r.out), 1);

  r = RunKova({"mode", "2", "--port", "COM7"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "mode=2\n");
  r = RunKova({"monitor", "--port", "COM7", "--count", "2", "--format", "csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  // A header and the two records asked for.
  ASSERT_EQ(Lines(r.out), 3) << r.out;
  // The mode 2 set just before shows here: the module's data frames now come in binary.
  EXPECT_NE(r.out.find(",binary,data,ok,"), std::string::npos) << r.out;
  // The module is sending binary frames by now, yet a mode request without --framing still gets
  // its reply.
  r = RunKova({"mode", "1", "--port", "COM7"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(Kova, WriteTargetRefusedByTheModuleIsExitFive) {
  SimProcess sim;
  StartSim(sim, {"--period", "0"});
  // The module keeps its temperature target within -9.9..99.9.
  const Result r = RunKova({"write-target", "150", "50", "--port", "COM7"});
  // Code 5 means that a valid reply came but holds other values than those asked for: 150 went out
  // and 99.9 came back. The reply is printed all the same, and the message on stderr names the
  // wanted value.
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_EQ(r.out.rfind("tt=99.9 trh=", 0), 0u) << r.out;
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("150.0"), std::string::npos) << r.err;
}

// Targets the module's text reply cannot carry back (tt in 5 characters,
// trh in 4, RH from 0) are refused before anything is sent, unless --force;
// the ranges are in --help.
TEST_F(Kova, WriteTargetRefusesWhatTheReplyCannotCarryUnlessForced) {
  SimProcess sim;
  StartSim(sim, {"--period", "0"});
  // The limits follow from the width of the reply with one decimal. 99.96 would round to 100.0,
  // five characters where trh has four, and -100.0 needs six where tt has five.
  const struct {
    const char* t;
    const char* rh;
    const char* says;
  } refused[] = {
      {"1000", "50", "T: 1000 is outside -99.9 to 999.9"},
      {"999.95", "50", "T: 999.95 is outside"},
      {"-100", "50", "T: -100 is outside"},
      {"25", "100", "RH: 100 is outside 0 to 99.9"},
      {"25", "99.96", "RH: 99.96 is outside"},
      {"25", "-1", "RH: -1 is outside"},
  };
  for (const auto& c : refused) {
    const Result r = RunKova({"write-target", c.t, c.rh, "--port", "COM7"});
    EXPECT_EQ(r.code, 2) << c.t << " " << c.rh << ": " << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  }
  EXPECT_EQ(SimReceived(), 0) << "nothing sent";

  // The edges go out (the simulated module keeps its own narrower range, so
  // it answers with other values: exit 5), and --force sends the rest.
  Result r = RunKova({"write-target", "-99.9", "99.9", "--port", "COM7"});
  // An exit code of 5 needs a reply, so it also proves that the request was sent and not refused
  // by kova itself.
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_EQ(r.out.rfind("tt=-9.9 ", 0), 0u) << r.out;
  // --force lifts kova's own check and nothing else: the simulated module still brings 1000 down
  // to 99.9.
  r = RunKova({"write-target", "1000", "50", "--port", "COM7", "--force"});
  EXPECT_EQ(r.code, 5) << r.err;
  EXPECT_EQ(r.out.rfind("tt=99.9 ", 0), 0u) << r.out;
  const std::int64_t end = simtest::NowMs() + kBound;
  while (SimReceived() < 2 && simtest::NowMs() < end) poll(nullptr, 0, 10);
  // Exactly two, the edge values and the forced ones. A refused request that had been sent after
  // all, but logged too late for the check above, would show up here.
  EXPECT_EQ(SimReceived(), 2);

  r = RunKova({"write-target", "--help"});
  for (const char* want : {"-99.9 to 999.9", "0 to 99.9", "--force"}) {
    EXPECT_NE(r.out.find(want), std::string::npos) << want << " in " << r.out;
  }
}

// A pty the test holds: it sees every byte kova sends and answers nothing
// (or only damaged frames).
class SilentModule : public Kova {
 protected:
  // The base comes first because ports_ is needed below for the COM9 link.
  void SetUp() override {
    Kova::SetUp();
    char name[128];
    // The test keeps the slave end open as well. On Linux a read from the master fails with EIO
    // once no slave is open, which would happen whenever a kova run ends.
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(master_, &tio), 0);
    // Raw mode stops the terminal layer from echoing, from translating line ends and from holding
    // bytes back until a line is complete. The tests compare exact bytes, so any of these would
    // break them.
    cfmakeraw(&tio);
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &tio), 0);
    device_ = name;
    // No simulator runs here to make the folder and the link, so the test does it in its place.
    fs::create_directories(ports_);
    fs::create_symlink(device_, ports_ + "/COM9");
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    Kova::TearDown();
  }
  // Takes what is waiting and never blocks, since poll() has a timeout of 0. An empty result means
  // only that nothing has come yet. Bytes taken are gone, so each call returns what arrived since
  // the one before.
  std::string Drain() {
    std::string got;
    char b[512];
    pollfd f{master_, POLLIN, 0};
    while (poll(&f, 1, 0) > 0) {
      const ssize_t n = read(master_, b, sizeof b);
      if (n <= 0) break;
      got.append(b, static_cast<std::size_t>(n));
    }
    return got;
  }
  int master_ = -1, slave_ = -1;
  std::string device_;
};

TEST_F(SilentModule, NoReplyIsExitFourAfterTheRetriesWithTheDialogsBytes) {
  // Two retries come on top of the first send, so three requests go out, each with 100 ms to be
  // answered.
  Result r = RunKova({"read-target", "--port", "COM9", "--timeout", "100", "--retries", "2"});
  EXPECT_EQ(r.code, 4);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("no frame with a failed check"), std::string::npos) << r.err;
  std::uint8_t req[protocol::kTransmitRoom];
  // The builder fills req and returns the length. Both arguments are evaluated before the string
  // copies the bytes, so the buffer is ready in time.
  const std::string once(reinterpret_cast<char*>(req), protocol::BuildReadTargetRequest(0, req));
  // Draining also empties the pty, so the next comparison sees the second command's bytes alone.
  EXPECT_EQ(Drain(), once + once + once) << "three sends, each the dialog's own bytes";

  r = RunKova({"write-target", "25", "50.5", "--port", device_, "--timeout", "50", "--retries", "0",
               "--framing", "binary"});
  EXPECT_EQ(r.code, 4);
  // The builder's first argument is 2 to match --framing binary, where it was 0 for the run
  // without that option. With no retries the request must appear just once.
  const std::string write(reinterpret_cast<char*>(req), protocol::BuildWriteTargetRequest(2, 25.0f, 50.5f, req));
  EXPECT_EQ(Drain(), write) << "a device path opens as it is";
}

TEST_F(SilentModule, DamagedRepliesAreNamedInTheExitFourMessage) {
  // RunKova() would not do here, because the answer has to be written while kova is still waiting
  // for it.
  KovaProcess k;
  ASSERT_TRUE(k.Start({"read-target", "--port", "COM9", "--timeout", "300", "--retries", "0"}));
  // Once the request is in, a reply whose check fails.
  std::string got;
  // The request must be seen first: bytes written before kova has the port open may be purged.
  const std::int64_t end = simtest::NowMs() + kBound;
  while (got.empty() && simtest::NowMs() < end) {
    poll(nullptr, 0, 5);
    got = Drain();
  }
  module::Frame bad = module::BuildReadTargetReply(module::Framing::Text, {25.0f, 50.0f, 11.48f});
  // Built as a good reply and then spoiled, so the check is the one thing wrong with it.
  module::CorruptCheck(bad);
  ASSERT_EQ(write(master_, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
  ASSERT_TRUE(k.Finish(kBound));
  // The damaged frame does not count as a reply: kova waits out its 300 ms, has no retry left and
  // ends with 4. The frame is only counted for the message.
  EXPECT_EQ(k.ExitCode(), 4);
  EXPECT_NE(k.err.find("1 frame(s) with a failed check arrived"), std::string::npos) << k.err;
}

// A run without a frame still leaves a CSV file its header.
TEST_F(SilentModule, CsvWithoutRowsHasItsHeader) {
  const std::string file = dir_.path() + "/empty.csv";
  // Nothing is ever sent to kova, so the duration alone ends the run, and that is a normal end
  // with code 0.
  const Result r = RunKova({"monitor", "--port", "COM9", "--format", "csv", "--duration", "0.2", "--output", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(file), "time,framing,kind,check,check_received,check_computed,T,RH,AH,TAH,DEWP,"
                            "command,tt,trh,tah,raw,port,device,reason\n");
}

TEST_F(SilentModule, PortThatCannotBeOpenedIsExitThreeWithItsName) {
  // Held by another program (an exclusive lock, as the dialog holds it).
  const int held = open(device_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(held, 0);
  // flock() is advisory and does not stop the device from being opened. The message below
  // therefore depends on kova trying for the same lock.
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  Result r = RunKova({"read-target", "--port", "COM9"});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("cannot open COM9 ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
  // Without --reconnect the port is opened before the output file is created. With --reconnect the
  // order differs: there the file gets its header while the port is still awaited.
  r = RunKova({"monitor", "--port", "COM9", "--output", dir_.path() + "/never.csv"});
  EXPECT_EQ(r.code, 3);
  EXPECT_FALSE(fs::exists(dir_.path() + "/never.csv")) << "no file for a port that did not open";
  // Closing the last descriptor of this open also drops the lock.
  close(held);

  // Missing: a COM number with nothing behind it, a device path that is not there.
  for (const std::string& port : {std::string("COM55"), dir_.path() + "/ttyNONE"}) {
    r = RunKova({"mode", "0", "--port", port});
    EXPECT_EQ(r.code, 3) << port;
    // The message repeats the port as it was given, be it a COM name or a path.
    EXPECT_NE(r.err.find(port), std::string::npos) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
}

TEST_F(Kova, PortsListsTheSimulatorsLink) {
  SimProcess sim;
  // A number other than the usual 7, so the name listed has to come from the link itself.
  StartSim(sim, {"--period", "0"}, 12);
  // The system picks the pty's name anew for each simulator, so the expected path is read from the
  // link.
  const std::string device = fs::read_symlink(ports_ + "/COM12").string();
  Result r = RunKova({"ports"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("COM12  " + device + "\n"), std::string::npos) << r.out;
  r = RunKova({"ports", "--format", "jsonl"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("{\"com\":\"COM12\",\"device\":\"" + device + "\"}"), std::string::npos) << r.out;
}

TEST_F(Kova, MonitorWritesEveryFrameGoodOrBadAndEndsByCountDurationOrSignal) {
  SimProcess sim;
  // The seed fixes the simulator's random choices, but which frames kova sees depends on when it
  // opens the port. The checks below therefore rest on sums and on at least one of each sort, not
  // on exact numbers.
  StartSim(sim, {"--period", "50", "--gap", "40", "--corrupt", "0.3", "--garbage", "0.2", "--seed", "5"});
  // Damaged and unreadable frames count toward the 12 as well.
  Result r = RunKova({"monitor", "--port", "COM7", "--count", "12", "--format", "jsonl"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }();
  ASSERT_EQ(lines.size(), 12u);
  int ok = 0, bad = 0, unreadable = 0;
  for (const auto& l : lines) {
    ok += l.find("\"check\":\"ok\"") != std::string::npos;
    bad += l.find("\"check\":\"bad\"") != std::string::npos;
    unreadable += l.find("\"kind\":\"unreadable\"") != std::string::npos;
  }
  // Each record must fall under exactly one heading. One that is counted twice would make 13, and
  // one that matches none would leave 11.
  EXPECT_EQ(ok + bad + unreadable, 12);
  EXPECT_GT(ok, 0);
  EXPECT_GT(bad + unreadable, 0) << r.out;

  const std::int64_t start = simtest::NowMs();
  r = RunKova({"monitor", "--port", "COM7", "--duration", "0.4"});
  const std::int64_t took = simtest::NowMs() - start;
  EXPECT_EQ(r.code, 0) << r.err;
  // Only the lower bound is checked, because starting the process takes extra time that varies
  // with the machine.
  EXPECT_GE(took, 400);
  EXPECT_GT(Lines(r.out), 0);

  for (int sig : {SIGTERM, SIGINT}) {
    KovaProcess k;
    ASSERT_TRUE(k.Start({"monitor", "--port", "COM7", "--format", "csv"}));
    // The header and three records, so the signal reaches a kova that is already recording.
    ASSERT_TRUE(k.WaitLines(4, kBound));
    k.Signal(sig);
    ASSERT_TRUE(k.Finish(kBound));
    // Both signals are an ordinary way to end the monitor, hence 0 and not a code for a failure.
    EXPECT_EQ(k.ExitCode(), 0) << sig;
    EXPECT_EQ(k.out.back(), '\n') << "the last record is whole";
    EXPECT_EQ(k.out.rfind("time,framing,kind,", 0), 0u);
  }
}

TEST_F(Kova, OutputFileIsNeverOverwrittenAndAppendWritesOneHeader) {
  SimProcess sim;
  StartSim(sim, {"--period", "40", "--gap", "35"});
  const std::string file = dir_.path() + "/log.csv";
  Result r = RunKova({"monitor", "--port", "COM7", "--count", "2", "--format", "csv", "--output", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "") << "records go to the file";
  const std::string first = ReadFile(file);
  ASSERT_EQ(Lines(first), 3) << first;

  r = RunKova({"monitor", "--port", "COM7", "--count", "2", "--format", "csv", "--output", file});
  // An existing file without --append is refused like a usage error, and the comparison below
  // shows that it is not even truncated.
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_EQ(ReadFile(file), first) << "the file is untouched";

  r = RunKova({"monitor", "--port", "COM7", "--count", "3", "--format", "csv", "--output", file, "--append"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string both = ReadFile(file);
  EXPECT_EQ(both.substr(0, first.size()), first);
  // The three lines from the first run and three new records, with no second header between them.
  EXPECT_EQ(Lines(both), 6);
  // The search starts at 1 to step over the header that stands at 0.
  EXPECT_EQ(both.find("time,", 1), std::string::npos) << "one header";

  const std::string fresh = dir_.path() + "/new.csv";
  r = RunKova({"monitor", "--port", "COM7", "--count", "1", "--format", "csv", "--output", fresh, "--append"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(fresh).rfind("time,framing,", 0), 0u) << "a new file gets the header";
}

// An output that fails (a full disk: /dev/full fails every write with
// ENOSPC) ends the monitor at once, without --count or --duration, whatever
// the format (csv fails on its header).
TEST_F(Kova, MonitorEndsWhenItsOutputCannotBeWritten) {
  SimProcess sim;
  StartSim(sim, {"--period", "40", "--gap", "35"});
  for (const char* format : {"text", "jsonl", "csv"}) {
    // /dev/full exists already, so without --append kova would refuse it as a file not to be
    // overwritten. That also gives 2, but never reaches the write meant here.
    const Result r = RunKova({"monitor", "--port", "COM7", "--format", format, "--output", "/dev/full", "--append"});
    EXPECT_EQ(r.code, 2) << format << ": " << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
  }
}

TEST_F(Kova, LostPortIsExitThreeAfterThePortLostEvent) {
  SimProcess sim;
  // A second of frames before the hang-up: kova is on the line well before it,
  // even on a loaded machine (frames sent before it opens are purged).
  StartSim(sim, {"--period", "40", "--gap", "35", "--hangup-after", "25"});
  // Without --reconnect the loss ends kova by itself, so RunKova() can simply wait for it.
  const Result r = RunKova({"monitor", "--port", "COM7", "--format", "jsonl"});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("COM7"), std::string::npos);
  // Cuts out the last line. The output ends in a line end at size - 1, so the search begins one
  // before it: in "a\nb\n" it finds 1 and the result is "b\n". With a single line rfind() gives
  // npos, and npos + 1 is 0, the whole text.
  const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
  EXPECT_NE(last.find("\"event\":\"port-lost\""), std::string::npos) << r.out;
  EXPECT_NE(last.find("\"port\":\"COM7\""), std::string::npos) << last;
  EXPECT_NE(last.find("\"reason\":\"the device hung up\""), std::string::npos) << last;
  EXPECT_LE(Lines(r.out), 26) << r.out;  // the frames after the open (of 25), then the event
}

// --reconnect with no port yet: a line on stderr says it waits, the CSV file
// has its header meanwhile, and records follow once the port is there.
TEST_F(Kova, ReconnectWaitsForAPortThatIsNotThereYet) {
  const std::string file = dir_.path() + "/boot.csv";
  KovaProcess k;
  ASSERT_TRUE(k.Start({"monitor", "--port", "COM7", "--format", "csv", "--output", file, "--reconnect"}));
  ASSERT_TRUE(k.WaitForErr("waiting for it (--reconnect)", kBound)) << k.err;
  // The wait is announced once, so stderr does not fill with a line for every try.
  EXPECT_TRUE(OneLine(k.err)) << k.err;
  EXPECT_NE(k.err.find("kova: cannot open COM7"), std::string::npos) << k.err;
  // The header is there before any port is, so a reader of the file finds its columns even if the
  // port never comes.
  EXPECT_EQ(ReadFile(file).rfind("time,framing,", 0), 0u);

  SimProcess sim;
  StartSim(sim, {"--period", "40", "--gap", "35"});
  ASSERT_TRUE(k.WaitForErr("kova: COM7 open on /dev/", kBound)) << k.err;
  // Waits for the header and two records, so the signal cannot come before there is data to check.
  const std::int64_t end = simtest::NowMs() + kBound;
  while (Lines(ReadFile(file)) < 3 && simtest::NowMs() < end) poll(nullptr, 0, 10);
  k.Signal(SIGTERM);
  ASSERT_TRUE(k.Finish(kBound));
  // A port that was missing at the start leaves no trace in the exit code once the run is ended by
  // a signal.
  EXPECT_EQ(k.ExitCode(), 0) << k.err;
  const std::string csv = ReadFile(file);
  EXPECT_GE(Lines(csv), 3) << csv;
  EXPECT_NE(csv.find(",text,data,ok,"), std::string::npos) << csv;
}

// A loss and a return in every format: the events with the port and the
// device (port-back naming the new pty, no empty reason), in CSV as rows of
// their own; and on stderr a line each.
TEST_F(Kova, LossAndReturnAreRecordedInEveryFormatAndSaidOnStderr) {
  for (const char* format : {"csv", "jsonl", "text"}) {
    SCOPED_TRACE(format);
    // Held by pointer so that the first simulator can be destroyed and a new one started under the
    // same name within the test.
    auto sim = std::make_unique<SimProcess>();
    StartSim(*sim, {"--period", "40", "--gap", "35", "--hangup-after", "5"});
    // This must be read before the second simulator starts, which points the COM7 link at its own
    // pty.
    const std::string first = fs::read_symlink(ports_ + "/COM7").string();
    KovaProcess k;
    ASSERT_TRUE(k.Start({"monitor", "--port", "COM7", "--format", format, "--reconnect"}));
    ASSERT_TRUE(k.WaitForErr("kova: COM7 lost: the device hung up; waiting for it (--reconnect)", kBound)) << k.err;
    // The old simulator must be gone before the new one takes over the COM7 link.
    ASSERT_TRUE(sim->WaitExit(kBound));
    sim = std::make_unique<SimProcess>();
    StartSim(*sim, {"--period", "40", "--gap", "35"});
    const std::string second = fs::read_symlink(ports_ + "/COM7").string();
    ASSERT_TRUE(k.WaitForErr("kova: COM7 back on " + second, kBound)) << k.err;
    k.Signal(SIGTERM);
    ASSERT_TRUE(k.Finish(kBound));
    EXPECT_EQ(k.ExitCode(), 0) << k.err;

    std::string lost, back;
    for (const std::string& l : k.OutLines()) {
      if (l.find("port-lost") != std::string::npos) lost = l;
      if (l.find("port-back") != std::string::npos) back = l;
    }
    if (std::string(format) == "csv") {
      // The row follows the header's 19 columns: kind is the third and port the seventeenth, so
      // the fields from check to raw stay empty in between. A new column before port means more
      // commas here.
      EXPECT_NE(lost.find(",,port-lost,,,,,,,,,,,,,,COM7," + first + ",the device hung up"), std::string::npos) << lost;
      // The row ends in a comma after the device because the reason column is there but empty.
      EXPECT_NE(back.find(",,port-back,,,,,,,,,,,,,,COM7," + second + ","), std::string::npos) << back;
    } else if (std::string(format) == "jsonl") {
      EXPECT_NE(lost.find("\"port\":\"COM7\",\"device\":\"" + first + "\",\"reason\":\"the device hung up\""),
                std::string::npos) << lost;
      // The closing brace straight after the device shows that the reason is left out, not written
      // as an empty text.
      EXPECT_NE(back.find("\"port\":\"COM7\",\"device\":\"" + second + "\"}"), std::string::npos) << back;
    } else {
      EXPECT_NE(lost.find(" port-lost COM7 on " + first + ": the device hung up"), std::string::npos) << lost;
      EXPECT_NE(back.find(" port-back COM7 on " + second), std::string::npos) << back;
    }
  }
}

TEST_F(Kova, ReconnectFollowsTheSamePortAcrossAHangUpAndARestartedSimulator) {
  auto sim = std::make_unique<SimProcess>();
  StartSim(*sim, {"--period", "40", "--gap", "35", "--hangup-after", "25"});
  KovaProcess k;
  ASSERT_TRUE(k.Start({"monitor", "--port", "COM7", "--format", "jsonl", "--reconnect"}));
  ASSERT_TRUE(k.WaitFor("\"event\":\"port-lost\"", kBound)) << k.out << k.err;
  ASSERT_TRUE(sim->WaitExit(kBound));
  // With the simulator gone no frame can follow, so the loss is the last line now. That makes
  // lines[before - 1] the loss and lines[before] the first line after it.
  const std::size_t before = k.OutLines().size();

  // Restarted on the same COM name: a new pty, the link re-pointed.
  sim = std::make_unique<SimProcess>();
  StartSim(*sim, {"--period", "40", "--gap", "35"});
  // Three more lines are the return and two records. Data must follow the event directly, with no
  // second loss in between.
  ASSERT_TRUE(k.WaitLines(before + 3, kBound)) << k.out << k.err;
  const auto lines = k.OutLines();
  EXPECT_NE(lines[before - 1].find("\"event\":\"port-lost\""), std::string::npos) << k.out;
  EXPECT_NE(lines[before].find("\"event\":\"port-back\""), std::string::npos) << k.out;
  EXPECT_NE(lines[before + 1].find("\"kind\":\"data\""), std::string::npos) << k.out;
  k.Signal(SIGTERM);
  ASSERT_TRUE(k.Finish(kBound));
  EXPECT_EQ(k.ExitCode(), 0) << k.err;
}

}  // namespace
}  // namespace kova::clitest
