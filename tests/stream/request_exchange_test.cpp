// The one request exchange, on its own: what it writes and when, which
// records end it, and its messages; the front ends' loops over it are tested
// with them (kova's session tests, kova publish's requests).
#include "stream/request_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/request_frames.h"

namespace kova::stream {
namespace {

using std::chrono::milliseconds;

FrameRecord Frame(Kind kind, Check check, char letter = 0) {
  FrameRecord r;
  r.kind = kind;
  r.check = check;
  if (letter != 0) r.command = letter;
  return r;
}

std::vector<std::uint8_t> ReadTarget() {
  std::uint8_t out[protocol::kTransmitRoom];
  return {out, out + protocol::BuildReadTargetRequest(0, out)};  // letter b
}

class ExchangeTest : public ::testing::Test {
 protected:
  RequestExchange Make(int retries, std::string port = "COM3") {
    return RequestExchange(
        [this](const std::uint8_t* b, std::size_t n, std::string& reason) {
          writes.emplace_back(b, b + n);
          if (!writeFails) return true;
          reason = "the device hung up";
          return false;
        },
        milliseconds(500), retries, std::move(port));
  }
  MonoTime now{std::chrono::seconds(100)};
  std::vector<std::vector<std::uint8_t>> writes;
  bool writeFails = false;
};

TEST_F(ExchangeTest, OnlyAPassedReplyWithTheLetterEndsIt) {
  RequestExchange ex = Make(2);
  ASSERT_TRUE(ex.Begin(ReadTarget(), now));
  EXPECT_FALSE(ex.Begin(ReadTarget(), now)) << "one request at a time";
  EXPECT_EQ(writes.size(), 1u);
  ex.OnRecord(Frame(Kind::Data, Check::Ok));
  ex.OnRecord(Frame(Kind::Reply, Check::Ok, 'a'));   // another request's
  ex.OnRecord(Frame(Kind::Reply, Check::Bad, 'b'));  // damaged: counted
  ex.OnRecord(Frame(Kind::Unreadable, Check::Bad));  // no frame: not counted
  EXPECT_TRUE(ex.Waiting());
  ex.OnRecord(Frame(Kind::Reply, Check::Ok, 'b'));
  EXPECT_EQ(ex.GetStatus(), RequestExchange::Status::kReplied);
  EXPECT_EQ(ex.Reply().command, 'b');
  EXPECT_EQ(ex.FailedChecks(), 1u);
  EXPECT_EQ(ex.Failure(), "");
  EXPECT_FALSE(ex.Deadline());
  ex.OnRecord(Frame(Kind::Reply, Check::Ok, 'b'));
  EXPECT_EQ(ex.Sends(), 1);
}

TEST_F(ExchangeTest, SentAgainAtEachDeadlineThenNoReply) {
  const struct {
    int retries;
    const char* failure;
  } cases[] = {
      {0, "no reply from the module on COM3 within 500 ms after 1 send; no frame with a failed check arrived"},
      {2, "no reply from the module on COM3 within 500 ms after 3 sends; no frame with a failed check arrived"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.retries);
    writes.clear();
    RequestExchange ex = Make(c.retries);
    MonoTime t = now;
    ex.Begin(ReadTarget(), t);
    ex.Tick(t + milliseconds(499));
    EXPECT_EQ(writes.size(), 1u) << "nothing before the deadline";
    for (int i = 0; i <= c.retries; ++i) {
      ASSERT_TRUE(ex.Deadline());
      EXPECT_EQ(*ex.Deadline(), t + milliseconds(500));
      t = *ex.Deadline();
      ex.Tick(t);
    }
    EXPECT_EQ(writes.size(), static_cast<std::size_t>(c.retries + 1));
    for (const auto& w : writes) EXPECT_EQ(w, ReadTarget());
    EXPECT_EQ(ex.GetStatus(), RequestExchange::Status::kNoReply);
    EXPECT_EQ(ex.Failure(), c.failure);
  }
}

TEST_F(ExchangeTest, ALostPortOrAFailedWriteEndsItWithItsReason) {
  RequestExchange ex = Make(2, "");
  ex.OnPortEvent({PortEvent::Type::Open, now, {}, "COM9", ""});  // the port's name, learnt
  ex.Begin(ReadTarget(), now);
  ex.OnPortEvent({PortEvent::Type::Refused, now, {}, "COM5", "another converter (usb:1), not usb:2"});
  EXPECT_TRUE(ex.Waiting()) << "a refused converter is no loss";
  ex.OnPortEvent({PortEvent::Type::Lost, now, {}, "COM9", "the device was removed"});
  EXPECT_EQ(ex.GetStatus(), RequestExchange::Status::kLost);
  EXPECT_EQ(ex.Failure(), "COM9 lost: the device was removed");

  writeFails = true;
  ex.Begin(ReadTarget(), now);
  EXPECT_EQ(ex.GetStatus(), RequestExchange::Status::kWriteFailed);
  EXPECT_EQ(ex.Sends(), 0);
  EXPECT_EQ(ex.Failure(), "cannot write the request to COM9: the device hung up");
}

}  // namespace
}  // namespace kova::stream
