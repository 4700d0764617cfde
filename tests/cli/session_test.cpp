// The port session and the request exchange over the fake serial layer, on a
// test clock that moves only while the session waits: what the session asks
// the platform to wait for, and what comes of each reply, silence and loss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/port_session.h"
#include "cli/request.h"
#include "cli/stop_request.h"
#include "module_frames.h"
#include "protocol/request_frames.h"
#include "support/fake_ops.h"
#include "serial/port_info.h"

namespace kova::cli {
namespace {

using std::chrono::milliseconds;

std::string Str(const module::Frame& f) { return std::string(f.begin(), f.end()); }

struct Collector : stream::RecordObserver {
  void OnRecord(const stream::FrameRecord& r) override { records.push_back(r); }
  void OnPortEvent(const stream::PortEvent& e) override { events.push_back(e); }
  std::vector<stream::FrameRecord> records;
  std::vector<stream::PortEvent> events;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStopForTests();
    // Time passes only in a wait that finds nothing; a wait without a limit
    // on an idle fake would never end, so the test ends it.
    fake->onWait = [this](std::int32_t timeoutMs) {
      waits.push_back(timeoutMs);
      if (respond) respond();
      if (fake->input.empty() && timeoutMs >= 0) now += milliseconds(timeoutMs);
      if (fake->input.empty() && timeoutMs < 0) fake->WakeWaits();
    };
  }
  void TearDown() override {
    serial::SetPortListSourceForTests(nullptr);
    ResetStopForTests();
  }

  PortSession MakeSession(const std::string& port = "COM4") {
    return PortSession(port, [this] { return now; });
  }
  // From here the port listing is `present`, each listing counted.
  void ListPresentPorts() {
    serial::SetPortListSourceForTests([this] {
      ++listings;
      return present;
    });
  }

  serial::ScopedFakeOps fake;
  MonoTime now{std::chrono::seconds(1000)};
  std::vector<std::int32_t> waits;
  std::function<void()> respond;
  std::vector<serial::PortInfo> present;
  int listings = 0;
};

TEST_F(SessionTest, IdleLineIsWaitedForWithoutALimitAndAPartialFrameOnlyForItsSilence) {
  PortSession s = MakeSession();
  ASSERT_TRUE(s.Open()) << s.Error();
  EXPECT_EQ(fake->Count("Open \\\\.\\COM4"), 1) << "COMn is opened as the dialog opens it";
  Collector c;
  s.Hub().Add(&c);

  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kProgress);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0], serial::kWaitForever) << "no timer while the line is idle";

  // Half a frame: the next wait is bounded by the splitter's silence, and the
  // silence ends the frame as it stands, as one failed frame.
  const std::string frame = Str(module::BuildShortTextData({25.0f, 50.0f, 0, 0, 0}));
  fake->Arrive(frame.substr(0, 6));
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kProgress);
  EXPECT_TRUE(c.records.empty());
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kProgress);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[1], 30);
  ASSERT_EQ(c.records.size(), 1u);
  EXPECT_FALSE(c.records[0].Passed());

  // A whole frame is a record the moment its bytes are read.
  fake->Arrive(frame);
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kProgress);
  ASSERT_EQ(c.records.size(), 2u);
  EXPECT_TRUE(c.records[1].Passed());
  EXPECT_EQ(waits.size(), 2u) << "bytes waiting are taken without a wait";

  // A time to wait for bounds the wait, and is reported once it has passed.
  EXPECT_EQ(s.WaitOnce(now + milliseconds(250)), PortSession::Wait::kUntil);
  EXPECT_EQ(waits.back(), 250);
  s.Hub().Remove(&c);
}

TEST_F(SessionTest, StopAndLossEndTheWait) {
  PortSession s = MakeSession();
  ASSERT_TRUE(s.Open());
  Collector c;
  s.Hub().Add(&c);
  fake->Arrive("$ 25");  // held when the port goes: flushed, not lost
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kProgress);
  fake->HangUp();
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kLost);
  EXPECT_EQ(s.Error(), "COM4 lost: the device hung up");
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(fake->LivePorts(), 0);
  ASSERT_EQ(c.records.size(), 1u);
  EXPECT_EQ(std::string(c.records[0].raw.begin(), c.records[0].raw.end()), "$ 25");
  s.Hub().Remove(&c);

  ASSERT_TRUE(s.Open());
  RequestStop();
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kStopped);
  EXPECT_FALSE(s.Pause(milliseconds(250), std::nullopt));
}

TEST_F(SessionTest, OpenFailureNamesThePortAndWhy) {
  fake->Fail("Open");
  PortSession s = MakeSession("/dev/ttyUSB7");
  EXPECT_FALSE(s.Open());
  EXPECT_EQ(s.Error().rfind("cannot open /dev/ttyUSB7: ", 0), 0u) << s.Error();
  EXPECT_EQ(fake->LivePorts(), 0);
  EXPECT_EQ(fake->LiveObjects(), 0) << "the failed open leaves no port object behind";

  // The port object's other failures: the port is there but refuses to be
  // set up.
  const struct {
    const char* failing;
    serial::PortResult result;
    const char* why;
  } refusals[] = {
      {"Configure", serial::PortResult::kRefused, "the port refused its settings"},
      {"Open", serial::PortResult::kNoReadSignal, "the port refused its settings"},
      {"Open", serial::PortResult::kNoWriteSignal, "the port refused its settings"},
  };
  for (const auto& c : refusals) {
    fake->Fail(c.failing, fake->Count(c.failing) + 1, c.result);
    EXPECT_FALSE(s.Open());
    EXPECT_EQ(s.Error(), std::string("cannot open /dev/ttyUSB7: ") + c.why);
    EXPECT_EQ(fake->LivePorts(), 0) << c.why;
    EXPECT_EQ(fake->LiveObjects(), 0) << c.why;
  }
  EXPECT_TRUE(s.Open()) << s.Error();

  PortSession bad = MakeSession("usb:ffff:fffe");
  serial::SetPortListSourceForTests([] { return std::vector<serial::PortInfo>{}; });
  EXPECT_FALSE(bad.Open());
  serial::SetPortListSourceForTests(nullptr);
  EXPECT_NE(bad.Error().find("no port with the identity usb:ffff:fffe"), std::string::npos) << bad.Error();
}

serial::PortInfo UsbPort(const std::string& com, const std::string& device) {
  serial::PortInfo p;
  p.comName = com;
  p.devicePath = device;
  p.usb = true;
  p.vendorId = 0x0403;
  p.productId = 0x6001;
  p.serialNumber = "A1B2C3";
  serial::FillIdentity(p);
  return p;
}

TEST_F(SessionTest, ConverterBackUnderAnotherNameIsFoundByItsIdentity) {
  present = {UsbPort("COM5", "/dev/ttyUSB0")};
  ListPresentPorts();
  PortSession s = MakeSession("COM5");
  ASSERT_TRUE(s.Open()) << s.Error();
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(s.Identity(), "usb:0403:6001:A1B2C3");
  fake->HangUp();
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kLost);

  // Unplugged: COM5 is not listed, and is not tried while the converter is away.
  present.clear();
  fake->ClearCalls();
  listings = 0;
  EXPECT_FALSE(s.Open());
  EXPECT_EQ(fake->Count("Open"), 0);
  EXPECT_EQ(listings, 1) << "one port listing an open";
  EXPECT_NE(s.Error().find("usb:0403:6001:A1B2C3 is not present"), std::string::npos) << s.Error();

  // Replugged: the converter is COM9 now.
  present = {UsbPort("COM9", "/dev/ttyUSB1")};
  listings = 0;
  EXPECT_TRUE(s.Open()) << s.Error();
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(fake->Count("Open \\\\.\\COM5"), 0);
  EXPECT_EQ(fake->Count("Open \\\\.\\COM9"), 1);
  EXPECT_EQ(s.Device(), "/dev/ttyUSB1");

  // Back under its first name beside its new one: the name given is taken.
  s.Close();
  present = {UsbPort("COM5", "/dev/ttyUSB0"), UsbPort("COM9", "/dev/ttyUSB1")};
  EXPECT_TRUE(s.Open()) << s.Error();
  EXPECT_EQ(s.Device(), "/dev/ttyUSB0");

  // By identity prefix, as --port takes it.
  s.Close();
  present = {UsbPort("COM9", "/dev/ttyUSB1")};
  PortSession byId = MakeSession("usb:0403:6001");
  EXPECT_TRUE(byId.Open()) << byId.Error();
  EXPECT_EQ(byId.Device(), "/dev/ttyUSB1");
}

TEST_F(SessionTest, AnotherConverterUnderTheOldNameIsPassedOver) {
  present = {UsbPort("COM5", "/dev/ttyUSB0")};
  ListPresentPorts();
  PortSession s = MakeSession("COM5");
  ASSERT_TRUE(s.Open()) << s.Error();
  fake->HangUp();
  EXPECT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kLost);

  // Another converter took COM5; the module's is not back yet.
  serial::PortInfo other = UsbPort("COM5", "/dev/ttyUSB0");
  other.serialNumber = "ZZ9";
  serial::FillIdentity(other);
  present = {other};
  fake->ClearCalls();
  listings = 0;
  EXPECT_FALSE(s.Open());
  EXPECT_NE(s.Error().find("another converter"), std::string::npos) << s.Error();
  EXPECT_EQ(fake->Count("Open \\\\.\\COM5"), 0);
  EXPECT_EQ(listings, 1) << "one port listing an open";

  // The module's converter is back as COM9, beside the other one.
  present = {other, UsbPort("COM9", "/dev/ttyUSB1")};
  listings = 0;
  EXPECT_TRUE(s.Open()) << s.Error();
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(s.Device(), "/dev/ttyUSB1");
  EXPECT_EQ(fake->Count("Open \\\\.\\COM5"), 0);
}

// Another converter on the name while the module's is away: a port-refused
// event naming the port and the other converter's device, once however many
// tries meet it, again when a third converter takes the name; the module's
// converter back is the port-back event.
TEST_F(SessionTest, RefusedConverterIsToldOnceAsAPortRefusedEvent) {
  present = {UsbPort("COM5", "/dev/ttyUSB0")};
  ListPresentPorts();
  PortSession s = MakeSession("COM5");
  ASSERT_TRUE(s.Open()) << s.Error();
  Collector c;
  s.Hub().Add(&c);
  fake->HangUp();
  ASSERT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kLost);

  serial::PortInfo other = UsbPort("COM5", "/dev/ttyUSB0");
  other.serialNumber = "ZZ9";
  serial::FillIdentity(other);
  serial::PortInfo third = UsbPort("COM5", "/dev/ttyUSB2");
  third.serialNumber = "QQ1";
  serial::FillIdentity(third);
  int tries = 0;
  const auto whileAway = [&] {
    ++tries;
    if (tries == 1) present = {other};
    if (tries == 4) present = {third};
    if (tries == 6) present = {third, UsbPort("COM9", "/dev/ttyUSB1")};
  };
  EXPECT_TRUE(s.Reopen(milliseconds(250), std::nullopt, whileAway));
  EXPECT_EQ(tries, 6);
  EXPECT_EQ(s.Device(), "/dev/ttyUSB1");
  s.Hub().Remove(&c);

  std::vector<std::string> seen;
  for (const stream::PortEvent& e : c.events) {
    seen.push_back(std::string(stream::Name(e.type)) + " " + e.port + " " + e.device + ": " + e.reason);
  }
  const std::vector<std::string> want = {
      "port-lost COM5 /dev/ttyUSB0: the device hung up",
      "port-refused COM5 /dev/ttyUSB0: another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1B2C3",
      "port-refused COM5 /dev/ttyUSB2: another converter (usb:0403:6001:QQ1), not usb:0403:6001:A1B2C3",
      "port-back COM5 /dev/ttyUSB1: ",
  };
  EXPECT_EQ(seen, want);
  EXPECT_EQ(fake->Count("Open \\\\.\\COM5"), 1) << "only the first open; the other converters are never opened";
}

// Lost and reopened: the port-lost event with its reason, one try an
// interval while the converter is away, then the port-back event, which names
// the device it came back on; a stop or the time given ends the search
// without a port.
TEST_F(SessionTest, ReopenTriesEachIntervalUntilThePortIsBackAndWritesTheEvents) {
  present = {UsbPort("COM5", "/dev/ttyUSB0")};
  ListPresentPorts();
  const struct {
    const char* name;
    int awayTries;           // tries that find nothing; -1: never back
    bool stop;               // a stop is requested before the first try
    const char* backAs;      // the converter's COM name and device once back
    const char* device;
    bool back;
  } cases[] = {
      {"same device", 3, false, "COM5", "/dev/ttyUSB0", true},
      {"another device", 2, false, "COM9", "/dev/ttyUSB1", true},
      {"at once", 0, false, "COM5", "/dev/ttyUSB0", true},
      {"time up", -1, false, "", "", false},
      {"stopped", 0, true, "COM5", "/dev/ttyUSB0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStopForTests();
    present = {UsbPort("COM5", "/dev/ttyUSB0")};
    PortSession s = MakeSession("COM5");
    ASSERT_TRUE(s.Open()) << s.Error();
    Collector events;
    s.Hub().Add(&events);
    fake->HangUp();
    ASSERT_EQ(s.WaitOnce(std::nullopt), PortSession::Wait::kLost);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].type, stream::PortEvent::Type::Lost);
    EXPECT_EQ(events.events[0].port, "COM5");
    EXPECT_EQ(events.events[0].reason, "the device hung up");
    EXPECT_EQ(events.events[0].device, "/dev/ttyUSB0");

    present.clear();
    int tries = 0;
    const auto whileAway = [&] {
      if (tries++ == c.awayTries) present = {UsbPort(c.backAs, c.device)};
    };
    if (c.stop) RequestStop();
    const MonoTime start = now;
    std::optional<MonoTime> until;
    if (c.awayTries < 0) until = now + milliseconds(1000);
    EXPECT_EQ(s.Reopen(milliseconds(250), until, whileAway), c.back);
    EXPECT_EQ(s.IsOpen(), c.back);
    s.Hub().Remove(&events);

    if (c.back) {
      EXPECT_EQ(tries, c.awayTries + 1);
      EXPECT_EQ(now - start, milliseconds(250) * (c.awayTries + 1)) << "one try an interval";
      EXPECT_EQ(s.Device(), c.device);
      ASSERT_EQ(events.events.size(), 2u);
      EXPECT_EQ(events.events[1].type, stream::PortEvent::Type::Back);
      EXPECT_EQ(events.events[1].port, "COM5");
      EXPECT_EQ(events.events[1].device, c.device);
      EXPECT_EQ(events.events[1].reason, "");
    } else {
      EXPECT_EQ(events.events.size(), 1u) << "no port-back event";
      EXPECT_EQ(tries, c.stop ? 0 : 3) << "the tries before the time was up";
      EXPECT_LE(now - start, milliseconds(1000));
    }
  }
}

// What fits the transmit buffer goes out whole; more is refused, not cut.
TEST_F(SessionTest, SendWritesWhatFitsTheTransmitBufferAndRefusesMore) {
  PortSession s = MakeSession();
  const std::vector<std::uint8_t> one{'x'};
  EXPECT_FALSE(s.Send(one.data(), one.size()));
  EXPECT_EQ(s.Error(), "COM4 is not open");
  ASSERT_TRUE(s.Open()) << s.Error();

  std::vector<std::uint8_t> bytes(serial::kTransmitBufferSize + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  for (const std::size_t count : {std::size_t{1}, serial::kTransmitBufferSize, serial::kTransmitBufferSize + 1}) {
    SCOPED_TRACE(count);
    fake->written.clear();
    fake->ClearCalls();
    const bool fits = count <= serial::kTransmitBufferSize;
    EXPECT_EQ(s.Send(bytes.data(), count), fits) << s.Error();
    if (fits) {
      EXPECT_EQ(fake->written, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)));
    } else {
      EXPECT_EQ(fake->Count("Write"), 0) << "nothing of it is written";
      EXPECT_NE(s.Error().find("4097 bytes"), std::string::npos) << s.Error();
    }
  }
  EXPECT_TRUE(s.IsOpen()) << "a refused send leaves the port open";
}

std::vector<std::uint8_t> ReadTargetRequest(std::uint8_t mode) {
  std::uint8_t out[protocol::kTransmitRoom];
  const std::size_t n = protocol::BuildReadTargetRequest(mode, out);
  return {out, out + n};
}

TEST_F(SessionTest, RequestSkipsDataFramesAndOtherRepliesAndTakesItsOwn) {
  PortSession s = MakeSession();
  ASSERT_TRUE(s.Open());
  const auto request = ReadTargetRequest(0);
  module::TargetSetting target{22.5f, 40.0f, 7.97f};
  module::Frame bad = module::BuildReadTargetReply(module::Framing::Text, target);
  module::CorruptCheck(bad);
  respond = [&] {
    if (fake->written.empty()) return;
    // A data frame, a reply to another request, a damaged reply, then ours.
    fake->Arrive(Str(module::BuildShortTextData({21.0f, 45.0f, 0, 0, 0})) +
                 Str(module::BuildModeReply(module::Framing::Text, 1)) + Str(bad) +
                 Str(module::BuildReadTargetReply(module::Framing::Text, target)));
    respond = nullptr;
  };
  const Exchange ex = RunRequest(s, request, milliseconds(1000), 2);
  ASSERT_EQ(ex.status, Exchange::Status::kReplied);
  EXPECT_EQ(ex.sends, 1);
  EXPECT_EQ(ex.failedChecks, 1u);
  EXPECT_EQ(ex.reply.command, 'b');
  EXPECT_EQ(ex.reply.tt, 22.5f);
  EXPECT_EQ(fake->written, std::string(request.begin(), request.end()));
}

TEST_F(SessionTest, RequestIsSentAgainAfterEachTimeoutUpToTheRetries) {
  PortSession s = MakeSession();
  ASSERT_TRUE(s.Open());
  const auto request = ReadTargetRequest(2);
  const std::string once(request.begin(), request.end());

  // Nothing answers: 1 + 2 sends, each waited for 300 ms.
  const MonoTime start = now;
  Exchange ex = RunRequest(s, request, milliseconds(300), 2);
  EXPECT_EQ(ex.status, Exchange::Status::kNoReply);
  EXPECT_EQ(ex.sends, 3);
  EXPECT_EQ(ex.failedChecks, 0u);
  EXPECT_EQ(ex.failure, "no reply from the module on COM4 within 300 ms after 3 sends; "
                        "no frame with a failed check arrived");
  EXPECT_EQ(fake->written, once + once + once);
  EXPECT_EQ(now - start, milliseconds(900));

  // The module answers the second send only.
  fake->written.clear();
  respond = [&] {
    if (fake->written.size() == 2 * once.size()) {
      fake->Arrive(Str(module::BuildReadTargetReply(module::Framing::Binary, {25.0f, 50.0f, 11.5f})));
      respond = nullptr;
    }
  };
  ex = RunRequest(s, request, milliseconds(300), 2);
  EXPECT_EQ(ex.status, Exchange::Status::kReplied);
  EXPECT_EQ(ex.sends, 2);
  EXPECT_EQ(ex.reply.command, 'g');
  EXPECT_EQ(ex.failure, "");
}

// The request's end without a reply, each with its one line: a write the
// port refuses, damaged replies counted, the port lost while it waits.
TEST_F(SessionTest, RequestEndsWithItsReasonWhenThePortFails) {
  const auto request = ReadTargetRequest(0);
  {
    PortSession s = MakeSession();
    ASSERT_TRUE(s.Open());
    fake->Fail("Write");
    const Exchange ex = RunRequest(s, request, milliseconds(300), 2);
    EXPECT_EQ(ex.status, Exchange::Status::kSendFailed);
    EXPECT_EQ(ex.sends, 0);
    EXPECT_EQ(ex.failure.rfind("cannot write the request to COM4: ", 0), 0u) << ex.failure;
  }
  {
    PortSession s = MakeSession();
    ASSERT_TRUE(s.Open());
    module::Frame bad = module::BuildReadTargetReply(module::Framing::Text, {25.0f, 50.0f, 11.5f});
    module::CorruptCheck(bad);
    respond = [&] {
      if (fake->written.empty()) return;
      fake->Arrive(Str(bad) + Str(bad));
      respond = nullptr;
    };
    const Exchange ex = RunRequest(s, request, milliseconds(300), 0);
    EXPECT_EQ(ex.status, Exchange::Status::kNoReply);
    EXPECT_EQ(ex.failure, "no reply from the module on COM4 within 300 ms after 1 send; "
                          "2 frame(s) with a failed check arrived");
  }
  // Last: the fake's hang-up stays for the rest of the test.
  {
    PortSession s = MakeSession();
    ASSERT_TRUE(s.Open());
    respond = [&] { fake->HangUp(); };
    const Exchange ex = RunRequest(s, request, milliseconds(300), 2);
    EXPECT_EQ(ex.status, Exchange::Status::kLost);
    EXPECT_EQ(ex.sends, 1);
    EXPECT_EQ(ex.failure, "COM4 lost: the device hung up");
    respond = nullptr;
  }
}

}  // namespace
}  // namespace kova::cli
