// The channel's logic against the fake platform operations: result codes and
// the entry each leaves, the order of the calls in open and close, the read
// and write paths, the limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "serial/fake_ops.h"
#include "serial/platform_ops.h"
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
  EXPECT_THAT(fake_->Calls(),
              ElementsAre("GlobalAlloc " + kRecordSize, "CreateEventA", "CreateEventA",
                          "CreateFileA \\\\.\\COM3", "SetupComm 4608,4096", "PurgeComm 0xF",
                          "SetCommTimeouts", "GetCommState", "SetCommState", "GlobalAlloc 4608",
                          "GlobalAlloc 4096", "EscapeCommFunction SETDTR"));
  PortSlot* s = Ports().entry[0];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(OpenSlot0(), s);
  EXPECT_EQ(s->state, 1);
  EXPECT_EQ(s->port, FakeOps::kPortHandle);
  EXPECT_EQ(s->owner, &owner_);
  EXPECT_NE(s->rxBuffer, nullptr);
  EXPECT_NE(s->txBuffer, nullptr);
  EXPECT_EQ(s->txLength, 0u);
  EXPECT_NE(s->read.event, 0);
  EXPECT_NE(s->write.event, 0);
  EXPECT_NE(s->read.event, s->write.event);
  EXPECT_TRUE(fake_->dtr);
  EXPECT_FALSE(fake_->rts);
  EXPECT_EQ(Ports().entry[1], nullptr);
  EXPECT_EQ(OpenPortPath(0), "\\\\.\\COM3");
  EXPECT_EQ(OpenPortPath(1), "");
}

TEST_F(ChannelTest, OpenAppliesQueuesTimeoutsAndLineSettings) {
  // Fields the channel leaves must come back as the port reported them.
  LineSettings r{};
  r.BaudRate = 115200;
  r.fBinary = 0;
  r.fParity = 1;
  r.fOutxCtsFlow = 1;
  r.fOutxDsrFlow = 1;
  r.fDtrControl = 2;
  r.fDsrSensitivity = 1;
  r.fTXContinueOnXoff = 1;
  r.fOutX = 1;
  r.fInX = 1;
  r.fErrorChar = 1;
  r.fNull = 1;
  r.fRtsControl = 2;
  r.fAbortOnError = 1;
  r.XonLim = 111;
  r.XoffLim = 222;
  r.ByteSize = 7;
  r.Parity = 2;
  r.StopBits = 2;
  r.XonChar = 'a';
  r.XoffChar = 'b';
  r.ErrorChar = 'c';
  r.EofChar = 'd';
  r.EvtChar = 'e';
  fake_->reported = r;
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);

  const LineSettings& a = fake_->applied;
  EXPECT_EQ(a.BaudRate, 9600u);
  EXPECT_EQ(a.ByteSize, 8);
  EXPECT_EQ(a.Parity, 0);
  EXPECT_EQ(a.StopBits, 0);
  EXPECT_EQ(a.fBinary, 1);
  EXPECT_EQ(a.fOutxCtsFlow, 0);
  EXPECT_EQ(a.fOutxDsrFlow, 0);
  EXPECT_EQ(a.fDtrControl, kDtrControlEnable);
  EXPECT_EQ(a.fRtsControl, kRtsControlDisable);
  EXPECT_EQ(a.fOutX, 0);
  EXPECT_EQ(a.fInX, 0);
  EXPECT_EQ(a.XonChar, 0x11);
  EXPECT_EQ(a.XoffChar, 0x13);
  EXPECT_EQ(a.EvtChar, 0x0D);
  // Left as reported.
  EXPECT_EQ(a.fParity, 1);
  EXPECT_EQ(a.fDsrSensitivity, 1);
  EXPECT_EQ(a.fTXContinueOnXoff, 1);
  EXPECT_EQ(a.fErrorChar, 1);
  EXPECT_EQ(a.fNull, 1);
  EXPECT_EQ(a.fAbortOnError, 1);
  EXPECT_EQ(a.XonLim, 111);
  EXPECT_EQ(a.XoffLim, 222);
  EXPECT_EQ(a.ErrorChar, 'c');
  EXPECT_EQ(a.EofChar, 'd');

  EXPECT_EQ(fake_->setupIn, 4608u);
  EXPECT_EQ(fake_->setupOut, 4096u);
  const CommTimeouts& t = fake_->timeouts;
  EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 50u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 3u);  // 20000 / 9600 + 1
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);
}

// Every failing step of PortOpen: its result and the entry it leaves.
struct OpenFailure {
  const char* failing;
  int occurrence;
  int result;
  bool entryPresent;  // 4 and 5 leave a closed slot holding no port
  std::vector<std::string> tailCalls;  // the last calls of the open
};

void PrintTo(const OpenFailure& f, std::ostream* os) { *os << f.failing << " #" << f.occurrence; }

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {
 protected:
  ScopedFakeOps fake_;
};

TEST_P(OpenFailureTest, ResultAndEntry) {
  const OpenFailure& c = GetParam();
  fake_->Fail(c.failing, c.occurrence);
  EXPECT_EQ(PortOpen(0, 3, nullptr), c.result);

  const auto& calls = fake_->Calls();
  ASSERT_GE(calls.size(), c.tailCalls.size());
  EXPECT_THAT(std::vector<std::string>(calls.end() - static_cast<long>(c.tailCalls.size()), calls.end()),
              ElementsAreArray(c.tailCalls));
  EXPECT_EQ(fake_->LivePorts(), 0) << "the port is closed again";
  EXPECT_FALSE(fake_->dtr);
  EXPECT_FALSE(fake_->rts);
  EXPECT_EQ(OpenSlot0(), nullptr);
  EXPECT_EQ(OpenPortPath(0), "") << "a slot that did not open holds no path";

  PortSlot* s = Ports().entry[0];
  if (!c.entryPresent) {
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(fake_->LiveBlocks(), 0);
    EXPECT_EQ(fake_->LiveEvents(), 0);
    EXPECT_EQ(PortClose(0), 0);
    return;
  }
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->state, 0);
  EXPECT_EQ(s->port, kInvalidPort);
  EXPECT_EQ(s->rxBuffer, nullptr);
  EXPECT_EQ(s->txBuffer, nullptr);
  // A later close performs no port operation and empties the entry.
  fake_->ClearCalls();
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_THAT(fake_->Calls(),
              ElementsAre("CloseHandle event", "CloseHandle event", "GlobalFree " + kRecordSize));
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(fake_->LiveBlocks(), 0);
  EXPECT_EQ(fake_->LiveEvents(), 0);
}

const std::vector<std::string> kCloseWithPort = {
    "SetCommMask 0", "EscapeCommFunction CLRDTR", "EscapeCommFunction CLRRTS", "PurgeComm 0xF",
    "CloseHandle port"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, OpenFailureTest,
    ::testing::Values(
        OpenFailure{"GlobalAlloc", 1, kOpenNoRecord, false, {"GlobalAlloc " + kRecordSize}},
        OpenFailure{"CreateEventA", 1, kOpenNoReadEvent, false,
                    {"CreateEventA", "GlobalFree " + kRecordSize}},
        OpenFailure{"CreateEventA", 2, kOpenNoWriteEvent, false,
                    {"CreateEventA", "CreateEventA", "CloseHandle event", "GlobalFree " + kRecordSize}},
        OpenFailure{"CreateFileA", 1, kOpenNoPort, true, {"CreateEventA", "CreateFileA \\\\.\\COM3"}},
        OpenFailure{"SetCommState", 1, kOpenSettingsRefused, true,
                    {"GetCommState", "SetCommState", "CloseHandle port"}},
        OpenFailure{"GlobalAlloc", 2, kOpenNoReceiveBuffer, false,
                    Concat(Concat({"SetCommState", "GlobalAlloc 4608"}, kCloseWithPort),
                           {"CloseHandle event", "CloseHandle event", "GlobalFree " + kRecordSize})},
        OpenFailure{"GlobalAlloc", 3, kOpenNoTransmitBuffer, false,
                    Concat(Concat({"GlobalAlloc 4608", "GlobalAlloc 4096"}, kCloseWithPort),
                           {"GlobalFree 4608", "CloseHandle event", "CloseHandle event",
                            "GlobalFree " + kRecordSize})}));

TEST_F(ChannelTest, CloseLowersDtrThenRtsPurgesThenReleasesEverything) {
  OpenSlot();
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_THAT(fake_->Calls(),
              ElementsAreArray(Concat(kCloseWithPort, {"GlobalFree 4608", "GlobalFree 4096",
                                                       "CloseHandle event", "CloseHandle event",
                                                       "GlobalFree " + kRecordSize})));
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(OpenPortPath(0), "");
  EXPECT_EQ(fake_->LiveBlocks(), 0);
  EXPECT_EQ(fake_->LiveEvents(), 0);
  EXPECT_EQ(fake_->LivePorts(), 0);
  EXPECT_FALSE(fake_->dtr);

  fake_->ClearCalls();
  EXPECT_EQ(PortClose(0), 0) << "an empty entry";
  EXPECT_TRUE(fake_->Calls().empty());
}

// The open does not look at what SetupComm, PurgeComm, SetCommTimeouts,
// GetCommState and the raising of DTR report, nor the close at what its port
// calls report (a pseudo-terminal, or an unplugged converter, fails some of
// them): each failure leaves the open, and the close, as they would be.
TEST(ChannelUnexaminedResults, FailuresChangeNeitherOpenNorClose) {
  for (const char* call :
       {"SetupComm", "PurgeComm", "SetCommTimeouts", "GetCommState", "EscapeCommFunction"}) {
    ScopedFakeOps fake;
    fake->Fail(call);
    EXPECT_EQ(PortOpen(0, 3, nullptr), kOpenOk) << call;
    ASSERT_NE(OpenSlot0(), nullptr) << call;
    EXPECT_NE(OpenSlot0()->rxBuffer, nullptr) << call;
    EXPECT_NE(OpenSlot0()->txBuffer, nullptr) << call;
  }
  ScopedFakeOps fake;
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  for (const char* call : {"SetCommMask", "EscapeCommFunction", "PurgeComm", "CloseHandle"}) {
    fake->FailAlways(call);
  }
  EXPECT_EQ(PortClose(0), 1);
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(fake->Count("CloseHandle"), 3) << "the port and both events, each once";
  EXPECT_EQ(fake->LiveBlocks(), 0);
  EXPECT_EQ(fake->LiveEvents(), 0);
  EXPECT_EQ(fake->LivePorts(), 0);
}

TEST_F(ChannelTest, DevicePathHasTheSameFormForEveryNumberThatFits) {
  struct Case {
    int number;
    const char* call;
  };
  const Case cases[] = {{3, "CreateFileA \\\\.\\COM3"},
                        {12, "CreateFileA \\\\.\\COM12"},
                        {255, "CreateFileA \\\\.\\COM255"},
                        {9999999, "CreateFileA \\\\.\\COM9999999"}};  // 14 characters
  for (const Case& c : cases) {
    ASSERT_EQ(PortOpen(0, c.number, nullptr), kOpenOk);
    EXPECT_EQ(fake_->Calls()[3], c.call);
    EXPECT_EQ(PortClose(0), 1);
    fake_->ClearCalls();
  }
  // A name that does not fit 15 characters names no port: it is not opened
  // under a truncated name.
  for (int n : {10000000, -2147483647 - 1}) {
    EXPECT_EQ(PortOpen(0, n, nullptr), kOpenNoPort) << n;
    EXPECT_EQ(fake_->Count("CreateFileA"), 0) << n;
    ASSERT_NE(Ports().entry[0], nullptr);
    EXPECT_EQ(Ports().entry[0]->port, kInvalidPort);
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
  EXPECT_EQ(fake_->Count("ClearCommError"), 6);
  EXPECT_EQ(fake_->Count("ReadFile"), 0);
  // A status query that fails (converter unplugged) counts as nothing waiting.
  fake_->ScriptInQueue({100});
  fake_->Fail("ClearCommError", 7);
  EXPECT_EQ(PortInQueue(s, 4096), 0u);
}

// PortStatus tells that failure apart from an empty queue, with its code.
TEST_F(ChannelTest, StatusReportsAFailedQueryThatInQueueCountsAsEmpty) {
  PortSlot* s = OpenSlot();
  std::uint32_t code = 99;
  fake_->ScriptInQueue({0});
  EXPECT_TRUE(PortStatus(s, &code));
  EXPECT_EQ(code, 0u);
  fake_->Fail("ClearCommError", 2);
  EXPECT_FALSE(PortStatus(s, &code));
  EXPECT_EQ(code, kErrorGenFailure);
  EXPECT_FALSE(PortStatus(nullptr, &code));
  EXPECT_EQ(fake_->Count("ClearCommError"), 2);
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
  EXPECT_THAT(fake_->Calls(), ElementsAre("ClearCommError", "ClearCommError"));
  fake_->ClearCalls();
  fake_->Arrive("abc");
  fake_->FailAlways("ClearCommError");
  EXPECT_EQ(PortRead(s, 4096), 0u) << "a failed status query counts 0";
  EXPECT_EQ(fake_->Count("ReadFile"), 0);
}

TEST_F(ChannelTest, ReadTakesAtMostTheLimitAndLeavesTheRestQueued) {
  PortSlot* s = OpenSlot();
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>('0' + i % 10);
  fake_->Arrive(data);
  EXPECT_EQ(PortRead(s, 4096), 4096u);
  EXPECT_EQ(fake_->Calls().back(), "ReadFile 4096");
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

// The paths of PortRead once bytes wait, and of PortWrite.
struct IoPath {
  const char* name;
  std::function<void(FakeOps&)> script;
  std::uint32_t result;
  std::vector<std::string> calls;  // after the first status query (read) / all (write)
};

void PrintTo(const IoPath& p, std::ostream* os) { *os << p.name; }

class ReadPathTest : public ::testing::TestWithParam<IoPath> {
 protected:
  ScopedFakeOps fake_;
};

TEST_P(ReadPathTest, ResultAndCalls) {
  const IoPath& c = GetParam();
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  PortSlot* s = Ports().entry[0];
  fake_->Arrive("$hello");
  c.script(*fake_);
  fake_->ClearCalls();
  EXPECT_EQ(PortRead(s, 4096), c.result);
  std::vector<std::string> calls = fake_->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "ClearCommError");
  calls.erase(calls.begin());
  EXPECT_THAT(calls, ElementsAreArray(c.calls));
  if (c.result != 0) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->rxBuffer), c.result), "$hello");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadPathTest,
    ::testing::Values(
        IoPath{"AtOnce", [](FakeOps&) {}, 6, {"ReadFile 6"}},
        IoPath{"Pending", [](FakeOps& f) { f.SetReadPending(0); }, 6,
               {"ReadFile 6", "GetOverlappedResult read"}},
        IoPath{"IncompleteTwiceThenDone", [](FakeOps& f) { f.SetReadPending(2); }, 6,
               {"ReadFile 6", "GetOverlappedResult read", "GetOverlappedResult read",
                "GetOverlappedResult read"}},
        IoPath{"FailsAtOnce", [](FakeOps& f) { f.Fail("ReadFile"); }, 0, {"ReadFile 6"}},
        IoPath{"WaitFails",
               [](FakeOps& f) {
                 f.SetReadPending(1);
                 f.Fail("GetOverlappedResult", 2);
               },
               0,
               {"ReadFile 6", "GetOverlappedResult read", "GetOverlappedResult read",
                "ClearCommError"}}),
    [](const ::testing::TestParamInfo<IoPath>& i) { return std::string(i.param.name); });

class WritePathTest : public ::testing::TestWithParam<IoPath> {
 protected:
  ScopedFakeOps fake_;
};

TEST_P(WritePathTest, ResultAndCalls) {
  const IoPath& c = GetParam();
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  PortSlot* s = Ports().entry[0];
  const std::string frame = "$00a1\r\n";
  frame.copy(reinterpret_cast<char*>(s->txBuffer), frame.size());
  s->txLength = static_cast<std::uint32_t>(frame.size());
  c.script(*fake_);
  fake_->ClearCalls();
  EXPECT_EQ(static_cast<std::uint32_t>(PortWrite(s)), c.result);
  EXPECT_THAT(fake_->Calls(), ElementsAreArray(c.calls));
  if (c.result == 1) {
    EXPECT_EQ(fake_->written, frame) << "transmit-length bytes from the buffer's start";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WritePathTest,
    ::testing::Values(
        IoPath{"AtOnce", [](FakeOps&) {}, 1, {"WriteFile 7"}},
        IoPath{"FewerBytesStillSent", [](FakeOps& f) { f.SetWriteReportCount(2); }, 1, {"WriteFile 7"}},
        IoPath{"FailsAtOnce", [](FakeOps& f) { f.Fail("WriteFile"); }, 0,
               {"WriteFile 7", "ClearCommError"}},
        IoPath{"Pending", [](FakeOps& f) { f.SetWritePending(0); }, 1,
               {"WriteFile 7", "GetOverlappedResult write"}},
        IoPath{"PendingFewerBytes",
               [](FakeOps& f) {
                 f.SetWritePending(0);
                 f.SetWriteReportCount(0);
               },
               1, {"WriteFile 7", "GetOverlappedResult write"}},
        IoPath{"IncompleteTwiceThenDone", [](FakeOps& f) { f.SetWritePending(2); }, 1,
               {"WriteFile 7", "GetOverlappedResult write", "GetOverlappedResult write",
                "GetOverlappedResult write"}},
        IoPath{"WaitFails",
               [](FakeOps& f) {
                 f.SetWritePending(0);
                 f.Fail("GetOverlappedResult");
               },
               0, {"WriteFile 7", "GetOverlappedResult write", "ClearCommError"}}),
    [](const ::testing::TestParamInfo<IoPath>& i) { return std::string(i.param.name); });

TEST_F(ChannelTest, WriteRefusesALengthPastTheTransmitBuffer) {
  PortSlot* s = OpenSlot();
  s->txLength = 4096;
  EXPECT_EQ(PortWrite(s), 1);
  EXPECT_EQ(fake_->written.size(), 4096u);
  fake_->ClearCalls();
  s->txLength = 4097;
  EXPECT_EQ(PortWrite(s), 0);
  EXPECT_EQ(fake_->Count("WriteFile"), 0);
}

TEST_F(ChannelTest, ResetForTestsClosesBothEntries) {
  ASSERT_EQ(PortOpen(0, 3, nullptr), kOpenOk);
  ASSERT_EQ(PortOpen(1, 4, nullptr), kOpenOk);
  ResetPortTableForTests();
  EXPECT_EQ(Ports().entry[0], nullptr);
  EXPECT_EQ(Ports().entry[1], nullptr);
  EXPECT_EQ(fake_->LiveBlocks(), 0);
  EXPECT_EQ(fake_->LivePorts(), 0);
}

}  // namespace
}  // namespace kova::serial
