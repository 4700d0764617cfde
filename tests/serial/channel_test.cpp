// The channel's logic against the fake port system: result codes and the
// entry each leaves, the order of the operations in open and close, the read
// and write paths, the limits, and the failure a slot keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fake_ops.h"
#include "serial/port.h"
#include "serial/port_channel.h"

namespace kova::serial {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kRecordSize = std::to_string(sizeof(PortSlot));

class ChannelTest : public ::testing::Test {
 protected:
  // Opens slot 0 on COM3 and forgets the calls made so far.
  PortSlot* OpenSlot() {
    EXPECT_EQ(PortOpen(0, 3, &owner_), kOpenOk);
    fake_->ClearCalls();
    return Ports().entry[0];
  }
  ScopedFakeOps fake_;
  int owner_ = 0;
};

TEST_F(ChannelTest, OpenMakesTheCallsInOrderAndLeavesAnOpenSlot) {
  ASSERT_EQ(PortOpen(0, 3, &owner_), kOpenOk);
  EXPECT_THAT(fake_->Calls(), ElementsAre("Allocate " + kRecordSize, "NewPort", "Open \\\\.\\COM3", "Configure",
                                          "Allocate 4608", "Allocate 4096"));
  PortSlot* s = Ports().entry[0];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(OpenSlot0(), s);
  EXPECT_EQ(s->state, 1);
  EXPECT_NE(s->port, nullptr);
  EXPECT_EQ(s->owner, &owner_);
  EXPECT_NE(s->rxBuffer, nullptr);
  EXPECT_NE(s->txBuffer, nullptr);
  EXPECT_EQ(s->txLength, 0u);
  EXPECT_EQ(PortLastError(s), 0u);
  EXPECT_TRUE(fake_->configured);
  EXPECT_TRUE(fake_->dtr);
  EXPECT_FALSE(fake_->rts);
  EXPECT_EQ(fake_->LivePorts(), 1);
  EXPECT_EQ(Ports().entry[1], nullptr);
  EXPECT_EQ(OpenPortPath(0), "\\\\.\\COM3");
  EXPECT_EQ(OpenPortPath(1), "");
}

// Every failure of PortOpen: its result, the entry it leaves and the last
// operations of the open. The port object's own failures come out as the
// step they stand for.
struct OpenFailure {
  const char* name;
  const char* failing;
  int occurrence;
  PortResult result;  // kOk: the fake's own for the call
  std::uint32_t error;
  int open;
  bool entryPresent;  // 4 and 5 leave a closed slot holding no port
  std::vector<std::string> tailCalls;
};

void PrintTo(const OpenFailure& f, std::ostream* os) { *os << f.name; }

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {
 protected:
  ScopedFakeOps fake_;
};

TEST_P(OpenFailureTest, ResultAndEntry) {
  const OpenFailure& c = GetParam();
  if (c.result == PortResult::kOk) {
    fake_->Fail(c.failing, c.occurrence, c.error);
  } else {
    fake_->Fail(c.failing, c.occurrence, c.result, c.error);
  }
  EXPECT_EQ(PortOpen(0, 3, nullptr), c.open);

  const auto& calls = fake_->Calls();
  ASSERT_GE(calls.size(), c.tailCalls.size());
  EXPECT_THAT(std::vector<std::string>(calls.end() - static_cast<long>(c.tailCalls.size()), calls.end()),
              ElementsAreArray(c.tailCalls));
  EXPECT_EQ(fake_->LivePorts(), 0) << "the port is closed again";
  EXPECT_EQ(fake_->LiveObjects(), 0) << "and its object released";
  EXPECT_FALSE(fake_->dtr);
  EXPECT_FALSE(fake_->rts);
  EXPECT_EQ(OpenSlot0(), nullptr);
  EXPECT_EQ(OpenPortPath(0), "") << "a slot that did not open holds no path";

  PortSlot* s = Ports().entry[0];
  if (!c.entryPresent) {
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(fake_->LiveBlocks(), 0);
    EXPECT_EQ(PortClose(0), 0);
    return;
  }
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->state, 0);
  EXPECT_EQ(s->port, nullptr);
  EXPECT_EQ(s->rxBuffer, nullptr);
  EXPECT_EQ(s->txBuffer, nullptr);
  // A later close performs no port operation and empties the entry.
  fake_->ClearCalls();
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_THAT(fake_->Calls(), ElementsAre("Free " + kRecordSize));
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(fake_->LiveBlocks(), 0);
}

const std::string kPath = "Open \\\\.\\COM3";

INSTANTIATE_TEST_SUITE_P(
    EveryStep, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"NoRecord", "Allocate", 1, PortResult::kOk, kErrorGenFailure, kOpenNoRecord, false,
                    {"Allocate " + kRecordSize}},
        OpenFailure{"NoPortObject", "NewPort", 1, PortResult::kOk, kErrorGenFailure, kOpenNoRecord, false,
                    {"NewPort", "Free " + kRecordSize}},
        OpenFailure{"NoMemoryInOpen", "Open", 1, PortResult::kNoMemory, kErrorNotEnoughMemory, kOpenNoRecord,
                    false, {kPath, "Free " + kRecordSize}},
        OpenFailure{"NoReadSignal", "Open", 1, PortResult::kNoReadSignal, kErrorGenFailure, kOpenNoReadEvent,
                    false, {kPath, "Free " + kRecordSize}},
        OpenFailure{"NoWriteSignal", "Open", 1, PortResult::kNoWriteSignal, kErrorGenFailure,
                    kOpenNoWriteEvent, false, {kPath, "Free " + kRecordSize}},
        OpenFailure{"NoSuchPort", "Open", 1, PortResult::kOk, kErrorFileNotFound, kOpenNoPort, true, {kPath}},
        OpenFailure{"HeldElsewhere", "Open", 1, PortResult::kOk, kErrorSharingViolation, kOpenNoPort, true,
                    {kPath}},
        OpenFailure{"OpenFailsOtherwise", "Open", 1, PortResult::kFailed, kErrorGenFailure, kOpenNoPort, true,
                    {kPath}},
        OpenFailure{"SettingsRefused", "Configure", 1, PortResult::kOk, kErrorGenFailure,
                    kOpenSettingsRefused, true, {kPath, "Configure", "Close"}},
        OpenFailure{"NoReceiveBuffer", "Allocate", 2, PortResult::kOk, kErrorGenFailure, kOpenNoReceiveBuffer,
                    false, {"Configure", "Allocate 4608", "Close", "Free " + kRecordSize}},
        OpenFailure{"NoTransmitBuffer", "Allocate", 3, PortResult::kOk, kErrorGenFailure,
                    kOpenNoTransmitBuffer, false,
                    {"Allocate 4608", "Allocate 4096", "Close", "Free 4608", "Free " + kRecordSize}}),
    [](const ::testing::TestParamInfo<OpenFailure>& i) { return std::string(i.param.name); });

// Every result of the port object's open and configure, and the step of
// PortOpen it stands for.
TEST(OpenResultOfTest, EachPortFailureIsTheStepItStandsFor) {
  const struct {
    PortResult r;
    int open;
  } cases[] = {
      {PortResult::kOk, kOpenOk},
      {PortResult::kNoMemory, kOpenNoRecord},
      {PortResult::kNoReadSignal, kOpenNoReadEvent},
      {PortResult::kNoWriteSignal, kOpenNoWriteEvent},
      {PortResult::kNotFound, kOpenNoPort},
      {PortResult::kBusy, kOpenNoPort},
      {PortResult::kFailed, kOpenNoPort},
      {PortResult::kLost, kOpenNoPort},
      {PortResult::kRefused, kOpenSettingsRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenResultOf(c.r), c.open) << PortResultName(c.r);
}

TEST_F(ChannelTest, CloseReleasesThePortThenBothBuffersThenTheRecord) {
  OpenSlot();
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_THAT(fake_->Calls(), ElementsAre("Close", "Free 4608", "Free 4096", "Free " + kRecordSize));
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(OpenPortPath(0), "");
  EXPECT_EQ(fake_->LiveBlocks(), 0);
  EXPECT_EQ(fake_->LivePorts(), 0);
  EXPECT_EQ(fake_->LiveObjects(), 0);
  EXPECT_FALSE(fake_->dtr);

  fake_->ClearCalls();
  EXPECT_EQ(PortClose(0), 0) << "an empty entry";
  EXPECT_TRUE(fake_->Calls().empty());
}

TEST_F(ChannelTest, DevicePathHasTheSameFormForEveryNumberThatFits) {
  struct Case {
    int number;
    const char* call;
  };
  const Case cases[] = {{3, "Open \\\\.\\COM3"},
                        {12, "Open \\\\.\\COM12"},
                        {255, "Open \\\\.\\COM255"},
                        {9999999, "Open \\\\.\\COM9999999"}};  // 14 characters
  for (const Case& c : cases) {
    ASSERT_EQ(PortOpen(0, c.number, nullptr), kOpenOk);
    EXPECT_EQ(fake_->Calls()[2], c.call);
    EXPECT_EQ(PortClose(0), 1);
    fake_->ClearCalls();
  }
  // A name that does not fit 15 characters names no port: it is not opened
  // under a truncated name.
  for (int n : {10000000, -2147483647 - 1}) {
    EXPECT_EQ(ComDevicePath(n), "") << n;
    EXPECT_EQ(PortOpen(0, n, nullptr), kOpenNoPort) << n;
    EXPECT_EQ(fake_->Count("Open"), 0) << n;
    ASSERT_NE(Ports().entry[0], nullptr);
    EXPECT_EQ(Ports().entry[0]->port, nullptr);
    EXPECT_EQ(PortClose(0), 1);
  }
}

TEST_F(ChannelTest, ConfigureRefusesANullSlot) {
  EXPECT_EQ(PortConfigure(nullptr), 0);
  EXPECT_TRUE(fake_->Calls().empty());
}

TEST_F(ChannelTest, SecondSlotIsIndependent) {
  ASSERT_EQ(PortOpen(1, 4, nullptr), kOpenOk);
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(OpenSlot0(), nullptr);
  ASSERT_NE(Ports().entry[1], nullptr);
  EXPECT_EQ(Ports().entry[1]->state, 1);
  EXPECT_EQ(OpenPortPath(1), "\\\\.\\COM4");
  EXPECT_EQ(OpenPortPath(0), "");
  ASSERT_EQ(PortOpenPath(0, "/dev/ttyUSB0", nullptr), kOpenOk) << "a device path, as it is";
  EXPECT_EQ(OpenPortPath(0), "/dev/ttyUSB0");
  EXPECT_EQ(OpenPortPath(1), "\\\\.\\COM4");
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_EQ(OpenPortPath(0), "");
  EXPECT_EQ(PortClose(1), 1);
}

TEST_F(ChannelTest, InQueueIsTheSmallerOfLimitAndCountAndNeverReads) {
  PortSlot* s = OpenSlot();
  struct Case {
    std::uint32_t queued, limit, expected;
  };
  const Case cases[] = {{0, 4096, 0},       {17, 4096, 17},      {4096, 4096, 4096},
                        {4097, 4096, 4096}, {0xFFFFFFFFu, 4096, 4096}, {5, 0, 0}};
  for (const Case& c : cases) {
    fake_->ScriptInQueue({c.queued});
    EXPECT_EQ(PortInQueue(s, c.limit), c.expected) << c.queued << " " << c.limit;
  }
  EXPECT_EQ(fake_->Count("Status"), 6);
  EXPECT_EQ(fake_->Count("Read"), 0);
  EXPECT_EQ(s->statusQueries, 6u);
  // A status query that fails (converter unplugged) counts as nothing waiting.
  fake_->ScriptInQueue({100});
  fake_->Fail("Status", 7);
  EXPECT_EQ(PortInQueue(s, 4096), 0u);
}

// The failure the poll's own status query meets is kept on the slot from that
// very tick, whatever the queries after it find, until the slot closes.
TEST_F(ChannelTest, AFailedStatusQueryIsKeptFromTheTickThatMetIt) {
  PortSlot* s = OpenSlot();
  fake_->Fail("Status", 4, kErrorFileNotFound);
  for (int tick = 1; tick <= 3; ++tick) {
    PortInQueue(s, 4096);
    EXPECT_EQ(PortLastError(s), 0u) << "tick " << tick;
  }
  PortInQueue(s, 4096);
  EXPECT_EQ(PortLastError(s), kErrorFileNotFound) << "the failing tick itself";
  EXPECT_EQ(PortInQueue(s, 4096), 0u);
  EXPECT_EQ(PortLastError(s), kErrorFileNotFound) << "a later query that works keeps it";
  EXPECT_EQ(LostReason(PortLastError(s), "status query"), "the device was removed");
  EXPECT_EQ(PortLastError(nullptr), 0u);
  ASSERT_EQ(PortClose(0), 1);
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  EXPECT_EQ(PortLastError(OpenSlot0()), 0u) << "a new open starts clean";
}

// PortStatus tells that failure apart from an empty queue, with its code.
TEST_F(ChannelTest, StatusReportsAFailedQueryThatInQueueCountsAsEmpty) {
  PortSlot* s = OpenSlot();
  std::uint32_t code = 99;
  fake_->ScriptInQueue({0});
  EXPECT_TRUE(PortStatus(s, &code));
  EXPECT_EQ(code, 0u);
  fake_->Fail("Status", 2);
  EXPECT_FALSE(PortStatus(s, &code));
  EXPECT_EQ(code, kErrorGenFailure);
  EXPECT_EQ(PortLastError(s), kErrorGenFailure) << "kept as the poll's own query keeps it";
  EXPECT_FALSE(PortStatus(nullptr, &code));
  EXPECT_EQ(fake_->Count("Status"), 2);
}

// What the port holds when it fails is still read: counted where the port
// still counts (a hang-up), asked for up to the limit where it cannot.
TEST_F(ChannelTest, BytesHeldWhenThePortFailsAreStillRead) {
  PortSlot* s = OpenSlot();
  fake_->Arrive("$ 25.0 50.0 00\r\n");
  fake_->HangUp();
  EXPECT_EQ(PortInQueue(s, 4096), 16u) << "a hung-up line still counts what it holds";
  EXPECT_EQ(PortLastError(s), kErrorBrokenPipe);
  EXPECT_EQ(PortRead(s, 4096), 16u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->rxBuffer), 16), "$ 25.0 50.0 00\r\n");
  EXPECT_EQ(LostReason(PortLastError(s), "status query"), "the device hung up");

  fake_->Arrive("abc");
  fake_->FailAlways("Status");
  fake_->ClearCalls();
  EXPECT_EQ(PortRead(s, 4096), 3u) << "a status query that cannot count does not hide them";
  EXPECT_THAT(fake_->Calls(), ElementsAre("Status", "Read 4096"));
  EXPECT_EQ(PortRead(s, 4096), 0u) << "until none are left";
}

// The words for a loss: the codes of a hang-up and a removal are named,
// any other code is given with the call that failed.
TEST(LostReasonTest, NamesHangUpAndRemovalAndGivesOtherCodesWithTheCall) {
  const struct {
    std::uint32_t code;
    const char* what;
    const char* reason;
  } cases[] = {
      {kErrorBrokenPipe, "read", "the device hung up"},
      {kErrorFileNotFound, "status query", "the device was removed"},
      {kErrorGenFailure, "read", "read failed (error 31)"},
      {kErrorGenFailure, "status query", "status query failed (error 31)"},
      {kErrorAccessDenied, "read", "read failed (error 5)"},
      {4294967295u, "status query", "status query failed (error 4294967295)"},
  };
  for (const auto& c : cases) EXPECT_EQ(LostReason(c.code, c.what), c.reason) << c.code << " " << c.what;
}

TEST_F(ChannelTest, ReadWithNothingWaitingStartsNoRead) {
  PortSlot* s = OpenSlot();
  EXPECT_EQ(PortRead(s, 4096), 0u);
  EXPECT_THAT(fake_->Calls(), ElementsAre("Status", "Status"));
}

TEST_F(ChannelTest, ReadTakesAtMostTheLimitAndLeavesTheRestQueued) {
  PortSlot* s = OpenSlot();
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>('0' + i % 10);
  fake_->Arrive(data);
  EXPECT_EQ(PortRead(s, 4096), 4096u);
  EXPECT_EQ(fake_->Calls().back(), "Read 4096");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->rxBuffer), 4096), data.substr(0, 4096));
  EXPECT_EQ(fake_->input.size(), 904u);
  EXPECT_EQ(PortInQueue(s, 4096), 904u);
  EXPECT_EQ(PortRead(s, 4096), 904u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->rxBuffer), 904), data.substr(4096));
}

TEST_F(ChannelTest, ReadNeverFillsTheLastByteOfTheReceiveBuffer) {
  // The byte after the bytes read must stay inside the buffer for the
  // parser's terminating zero, whatever limit a caller gives.
  PortSlot* s = OpenSlot();
  fake_->Arrive(std::string(6000, 'x'));
  EXPECT_EQ(PortRead(s, 10000), kReceiveBufferSize - 1);
}

// The paths of PortRead once bytes wait, and of PortWrite: the result, the
// operations, and whether the slot keeps a loss.
struct IoPath {
  const char* name;
  const char* failing;  // the operation that fails, or null
  PortResult result;
  std::uint32_t expected;
  std::vector<std::string> calls;
  std::uint32_t kept;
};

void PrintTo(const IoPath& p, std::ostream* os) { *os << p.name; }

class IoPathTest : public ::testing::TestWithParam<IoPath> {
 protected:
  ScopedFakeOps fake_;
};

using ReadPathTest = IoPathTest;

TEST_P(ReadPathTest, ResultAndCalls) {
  const IoPath& c = GetParam();
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  PortSlot* s = Ports().entry[0];
  fake_->Arrive("$hello");
  if (c.failing != nullptr) fake_->Fail(c.failing, 1, c.result, kErrorGenFailure);
  fake_->ClearCalls();
  EXPECT_EQ(PortRead(s, 4096), c.expected);
  EXPECT_THAT(fake_->Calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(PortLastError(s), c.kept);
  if (c.expected != 0) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->rxBuffer), c.expected), "$hello");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadPathTest,
    ::testing::Values(IoPath{"Done", nullptr, PortResult::kOk, 6, {"Status", "Read 6"}, 0},
                      IoPath{"Fails", "Read", PortResult::kFailed, 0, {"Status", "Read 6"}, 0},
                      IoPath{"FindsThePortLost", "Read", PortResult::kLost, 0, {"Status", "Read 6"},
                             kErrorGenFailure}),
    [](const ::testing::TestParamInfo<IoPath>& i) { return std::string(i.param.name); });

using WritePathTest = IoPathTest;

TEST_P(WritePathTest, ResultAndCalls) {
  const IoPath& c = GetParam();
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  PortSlot* s = Ports().entry[0];
  const std::string frame = "$00a1\r\n";
  frame.copy(reinterpret_cast<char*>(s->txBuffer), frame.size());
  s->txLength = static_cast<std::uint32_t>(frame.size());
  if (c.failing != nullptr) fake_->Fail(c.failing, 1, c.result, kErrorGenFailure);
  fake_->ClearCalls();
  EXPECT_EQ(static_cast<std::uint32_t>(PortWrite(s)), c.expected);
  EXPECT_THAT(fake_->Calls(), ElementsAreArray(c.calls));
  EXPECT_EQ(PortLastError(s), c.kept);
  if (c.expected == 1) {
    EXPECT_EQ(fake_->written, frame) << "transmit-length bytes from the buffer's start";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WritePathTest,
    ::testing::Values(IoPath{"Done", nullptr, PortResult::kOk, 1, {"Write 7"}, 0},
                      IoPath{"Fails", "Write", PortResult::kFailed, 0, {"Write 7"}, 0},
                      IoPath{"FindsThePortLost", "Write", PortResult::kLost, 0, {"Write 7"},
                             kErrorGenFailure}),
    [](const ::testing::TestParamInfo<IoPath>& i) { return std::string(i.param.name); });

TEST_F(ChannelTest, WriteRefusesALengthPastTheTransmitBuffer) {
  PortSlot* s = OpenSlot();
  s->txLength = 4096;
  EXPECT_EQ(PortWrite(s), 1);
  EXPECT_EQ(fake_->written.size(), 4096u);
  fake_->ClearCalls();
  s->txLength = 4097;
  EXPECT_EQ(PortWrite(s), 0);
  EXPECT_EQ(fake_->Count("Write"), 0);
}

TEST_F(ChannelTest, ResetForTestsClosesBothEntries) {
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  ASSERT_EQ(PortOpen(1, 4, nullptr), kOpenOk);
  ResetPortTableForTests();
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(Ports().entry[1], nullptr);
  EXPECT_EQ(fake_->LiveBlocks(), 0);
  EXPECT_EQ(fake_->LivePorts(), 0);
  EXPECT_EQ(fake_->LiveObjects(), 0);
}

}  // namespace
}  // namespace kova::serial
