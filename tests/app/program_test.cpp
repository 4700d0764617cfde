// The program object: what one run of the tool keeps is its own. Two
// programs (two starts of the tool, or two tests) share only the files: not
// their records and counts, their receive paths, what their monitors
// gathered, or the port number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "app_fixture.h"

namespace kova::app::testing {
namespace {

struct RecordLog : stream::RecordObserver {
  void OnRecord(const stream::FrameRecord& r) override { raw.emplace_back(r.raw.begin(), r.raw.end()); }
  std::vector<std::string> raw;
};

constexpr char kGood[] = "$ 25.3 45.606\r\n";  // checksum 06

// A good frame through `program`'s receive path, read as the poll reads it.
void Receive(Program& program, const std::string& frame) {
  const stream::MonoTime now = program.monitor.Now();
  program.stream.Counted(static_cast<std::uint32_t>(frame.size()), now);
  program.stream.Settled(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(), now);
}

class ProgramParts : public AppTest {};

TEST_F(ProgramParts, TwoProgramsShareOnlyTheFiles) {
  Program other;
  // The settings file is the one thing they share: read by the other at its
  // first use, after this one wrote it.
  ASSERT_TRUE(Prog().settings.Set("zoom", "2"));
  EXPECT_EQ(other.settings.Get("zoom"), "2");

  RecordLog mine, theirs;
  Prog().records.Add(&mine);
  other.records.Add(&theirs);
  Prog().monitor.Start(nullptr);
  other.monitor.Start(nullptr);

  Receive(Prog(), kGood);
  EXPECT_EQ(mine.raw, std::vector<std::string>{kGood});
  EXPECT_TRUE(theirs.raw.empty());
  EXPECT_EQ(Prog().records.Stats().framesOk, 1u);
  EXPECT_EQ(other.records.Stats().framesOk, 0u);
  EXPECT_EQ(Prog().monitor.rows.Size(), 1u);
  EXPECT_EQ(other.monitor.rows.Size(), 0u);

  Prog().config.portNumber = 5;
  EXPECT_EQ(other.config.portNumber, 0);
  Prog().indicatorPhase = 2;
  EXPECT_EQ(other.indicatorPhase, 0);
  Prog().monitor.Stop();
  other.monitor.Stop();
}

// The next start's program begins with nothing counted, and what it
// receives reaches no observer of the last one.
TEST_F(ProgramParts, ANewProgramStartsWithNothingCounted) {
  RecordLog before;
  Prog().records.Add(&before);
  Receive(Prog(), kGood);
  EXPECT_EQ(Prog().records.Stats().framesOk, 1u);
  NewProgram();
  EXPECT_EQ(Prog().records.Stats().framesOk, 0u);
  EXPECT_EQ(Prog().monitor.rows.Size(), 0u);
  Receive(Prog(), kGood);
  EXPECT_EQ(Prog().records.Stats().framesOk, 1u);
  EXPECT_EQ(before.raw.size(), 1u);
}

}  // namespace
}  // namespace kova::app::testing
