/*
 * Unit tests that drive a Publisher, a ModuleRequests and an Outbox with a fake MQTT client,
 * captured callbacks and a clock that moves when a test moves it. A Publisher test usually calls
 * Make, lets the client connect, acknowledge or lose its connection, feeds in records and port
 * events, and then compares what the client recorded as sent or retained. Make has to come before
 * any use of publisher_, which is null until then. Advance shifts the shared time and ticks once,
 * so back-off and staleness are checked to the millisecond without sleeping. StepsTest replays
 * lists of such actions for the table cases, CommandTest is itself the sink for commands, and
 * RequestsTest collects the bytes written and the answers given.
 */
#include "publish/publisher.h"

#include <gtest/gtest.h>

#include <optional>

#include "fake_mqtt_client.h"
#include "publish/module_requests.h"
#include "publish/outbox.h"

namespace kova::publish {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::FakeMqttClient;

// Builds a data frame with a passed check and puts n into T, so a test can recognise the reading
// again in the payload that was sent.
stream::FrameRecord Reading(int n) {
  stream::FrameRecord r;
  r.kind = stream::Kind::Data;
  r.check = stream::Check::Ok;
  r.T = static_cast<float>(n);
  r.RH = 50.0f;
  return r;
}

// The T of a state payload, which the tests use as the reading's number.
int NumberOf(const std::string& payload) {
  // The key with its quotes and colon is four characters, hence the 4. stoi stops at the first
  // character that is not a digit, so a T of 7.0 gives 7. A payload without the key gives -1,
  // which no test uses as a reading's number.
  const auto at = payload.find("\"T\":");
  return at == std::string::npos ? -1 : std::stoi(payload.substr(at + 4));
}

// publisher_ is declared last, so it is destroyed first, while the client, the counters and the
// time it was built with still exist. Keep that order when adding members.
class PublisherTest : public ::testing::Test {
 protected:
  PublisherTest() : topics_(MakeTopics("kova", "box7-com3")) {}

  // Builds and starts a publisher whose port is already open, so the first connect reports "open"
  // and "online". Start begins the first connection attempt, which a test then settles with ComeUp
  // or FailAttempt. On a second call the new publisher is built before the old one is destroyed,
  // as the assignment comes last.
  Publisher& Make(bool commands = false, std::size_t queue = 100, int qos = 1, bool retryRefused = false) {
    PublisherSettings s;
    s.retryRefused = retryRefused;
    s.id = "box7-com3";
    s.topics = topics_;
    s.qos = qos;
    s.allowCommands = commands;
    s.queueCapacity = queue;
    s.portName = "COM3";
    Clock clock;
    // Reads now_ at each call, so a change made by Advance is seen by the running publisher. The
    // wall time below stays fixed.
    clock.mono = [this] { return now_; };
    clock.wall = [] { return stream::WallTime(std::chrono::seconds(1798711265)); };
    publisher_ = std::make_unique<Publisher>(client_, s, stats_, clock);
    publisher_->OnPortEvent({stream::PortEvent::Type::Open, now_, {}, "COM3", ""});
    publisher_->Start();
    return *publisher_;
  }
  // Jumps the whole distance and ticks once: after sixty seconds the publisher has had one Tick,
  // not one for each deadline passed on the way.
  void Advance(milliseconds d) {
    now_ += d;
    publisher_->Tick();
  }
  // Lists the readings in the order the client sent them over all connections so far. Messages the
  // client sent again appear again, so a repeat shows up as a repeated number.
  std::vector<int> StateNumbers() const {
    std::vector<int> out;
    for (const auto& s : client_.On(topics_.state)) out.push_back(NumberOf(s.message.payload));
    return out;
  }

  Topics topics_;
  FakeMqttClient client_;
  stream::LinkStats stats_;
  stream::MonoTime now_{seconds(1000)};
  std::unique_ptr<Publisher> publisher_;
};

TEST_F(PublisherTest, EachConnectSendsDiscoveryAvailabilityAndLinkRetained) {
  Make();
  EXPECT_EQ(client_.attempts, 1);
  client_.ComeUp();
  client_.Ack();
  for (int round = 1; round <= 2; ++round) {
    std::size_t discovery = 0;
    for (const auto& s : client_.sent) {
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      if (s.message.topic.rfind("homeassistant/sensor/kova_box7-com3_", 0) == 0) {
        ++discovery;
        EXPECT_TRUE(s.message.retain);
      }
    }
    // The client's record is never cleared between the rounds, so the totals are 9 after the first
    // connect and 18 after the second.
    EXPECT_EQ(discovery, 9u * static_cast<std::size_t>(round));  // five readings, four link counters
    const auto availability = client_.On(topics_.availability);
    ASSERT_EQ(availability.size(), static_cast<std::size_t>(round));
    EXPECT_EQ(availability.back().message.payload, "online");
    EXPECT_TRUE(availability.back().message.retain);
    const auto link = client_.On(topics_.link);
    ASSERT_EQ(link.size(), static_cast<std::size_t>(round));
    EXPECT_TRUE(link.back().message.retain);
    EXPECT_NE(link.back().message.payload.find("\"state\":\"open\""), std::string::npos);
    client_.Lose();
    // One second is the first back-off wait, so this Tick starts the attempt that ComeUp then
    // completes.
    Advance(seconds(1));
    client_.ComeUp();
    client_.Ack();
  }
  EXPECT_TRUE(client_.subscriptions.empty());  // commands not allowed
}

TEST_F(PublisherTest, ReadingsWhileTheBrokerIsAwayArriveInOrderWithTheOldestDroppedAndCounted) {
  // With room for 5, readings 1 to 3 are pushed out as 6 to 8 arrive, leaving 4 to 8.
  Make(false, 5);
  for (int n = 1; n <= 8; ++n) publisher_->OnRecord(Reading(n));
  EXPECT_TRUE(client_.On(topics_.state).empty());
  client_.ComeUp();
  EXPECT_EQ(StateNumbers(), (std::vector<int>{4, 5, 6, 7, 8}));
  // The loss is visible to subscribers: 8 readings into 5 places makes 3 dropped, and the link
  // report sent at connect says so.
  EXPECT_NE(client_.On(topics_.link).back().message.payload.find("\"queue_dropped\":3"), std::string::npos);
  for (const auto& s : client_.On(topics_.state)) {
    EXPECT_FALSE(s.message.retain);
    EXPECT_EQ(s.message.qos, 1);
  }
}

TEST_F(PublisherTest, UnacknowledgedReadingsGoFirstAfterAReconnectAndNothingIsSentTwiceByUs) {
  Make();
  client_.ComeUp();
  // Clears the messages of the connect itself. Otherwise the Ack(1) below would confirm one of
  // those and not reading 1.
  client_.Ack();
  for (int n = 1; n <= 3; ++n) publisher_->OnRecord(Reading(n));
  client_.Ack(1);  // reading 1 through; 2 and 3 in flight
  client_.Lose();
  for (int n = 4; n <= 5; ++n) publisher_->OnRecord(Reading(n));
  Advance(seconds(1));
  ASSERT_EQ(client_.attempts, 2);
  client_.ComeUp();  // the client sends 2 and 3 again; 4 and 5 wait for them
  // The first three numbers are from the first connection, the last two are the repeats. Were 4
  // and 5 sent at once, they could reach the broker ahead of 2 and 3.
  EXPECT_EQ(StateNumbers(), (std::vector<int>{1, 2, 3, 2, 3}));
  client_.Ack();
  EXPECT_EQ(StateNumbers(), (std::vector<int>{1, 2, 3, 2, 3, 4, 5}));
}

// With QoS 0 and deliverQos0Inside the client reports a delivery while Publish is still running,
// so the publisher is called back in the middle of emptying its queue. Each reading must still go
// out exactly once and the queue must end empty. Ten readings wait for the connect; the eleventh
// is sent on the open connection.
TEST_F(PublisherTest, ADeliveryReportedFromInsidePublishTakesNothingTwice) {
  PublisherSettings s;
  s.topics = topics_;
  s.qos = 0;
  Publisher p(client_, s, stats_);
  client_.deliverQos0Inside = true;
  p.Start();
  for (int n = 0; n < 10; ++n) p.OnRecord(Reading(n));
  client_.ComeUp();
  p.OnRecord(Reading(10));
  EXPECT_EQ(StateNumbers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(p.Queue().Empty());
}

TEST_F(PublisherTest, AtMostAWindowOfReadingsIsWithTheClientUnacknowledged) {
  // Room for 1000 means none of the 200 readings can be dropped, so what stays behind is held by
  // the window alone.
  Make(false, 1000);
  client_.ComeUp();
  client_.Ack();
  for (int n = 0; n < 200; ++n) publisher_->OnRecord(Reading(n));
  EXPECT_EQ(client_.On(topics_.state).size(), Publisher::kWindow);
  // Readings handed to the client have left the queue: sent and queued together make 200.
  EXPECT_EQ(publisher_->Queue().Size(), 200 - Publisher::kWindow);
  // Acknowledgements make room in the window, and queued readings follow without a Tick. After
  // these four calls all 200 must be out, still in their first order.
  client_.Ack();
  client_.Ack();
  client_.Ack();
  client_.Ack();
  EXPECT_EQ(client_.On(topics_.state).size(), 200u);
  const auto numbers = StateNumbers();
  for (int n = 0; n < 200; ++n) EXPECT_EQ(numbers[static_cast<std::size_t>(n)], n);
}

TEST_F(PublisherTest, ReconnectAttemptsBackOffFromOneToThirtySecondsAndResetOnceConnected) {
  Make();
  // The wait doubles from 1 s to 16 s. The next step would be 32 s and is cut to 30 s, and the
  // second 30000 shows that it stays there.
  const long expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
  for (const long wait : expected) {
    client_.FailAttempt();
    ASSERT_TRUE(publisher_->Deadline());
    EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(wait));
    const int before = client_.attempts;
    // Checks both sides of the limit: one millisecond early nothing is tried, and exactly on time
    // one attempt starts.
    Advance(milliseconds(wait - 1));
    EXPECT_EQ(client_.attempts, before);
    Advance(milliseconds(1));
    EXPECT_EQ(client_.attempts, before + 1);
  }
  client_.ComeUp();
  // A connection that lasted the full window does not count as a takeover when it ends, and the
  // wait is back at its first step of 1 s.
  Advance(Publisher::kTakeoverWindow);
  client_.Lose();
  EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(1000));

  // An attempt that cannot even start is retried the same way.
  client_.refuseStart = true;
  // The attempt due now is refused at its start. That counts as a failure like the others, so the
  // wait doubles from 1 s to 2 s.
  Advance(seconds(1));
  EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(2000));
  EXPECT_EQ(publisher_->LastProblem(), "refused at once");
}

TEST_F(PublisherTest, LinkEveryPeriodAndAtPortEventsAvailabilityFollowsThePort) {
  Make();
  client_.ComeUp();
  ASSERT_EQ(client_.On(topics_.link).size(), 1u);
  // With the port open and no reading yet, the next thing due is the periodic link report.
  EXPECT_EQ(*publisher_->Deadline() - now_, seconds(10));
  Advance(seconds(10));
  EXPECT_EQ(client_.On(topics_.link).size(), 2u);

  // Changed after the publisher was built: the report must show the counters as they are when it
  // is made, hence 41 below.
  stats_.framesOk = 41;
  publisher_->OnPortEvent({stream::PortEvent::Type::Lost, now_, {}, "COM3", "device gone"});
  EXPECT_EQ(client_.On(topics_.availability).back().message.payload, "offline");
  const std::string lost = client_.On(topics_.link).back().message.payload;
  EXPECT_NE(lost.find("\"state\":\"lost\""), std::string::npos);
  EXPECT_NE(lost.find("\"frames_ok\":41"), std::string::npos);

  publisher_->OnPortEvent({stream::PortEvent::Type::Back, now_, {}, "COM3", ""});
  EXPECT_EQ(client_.On(topics_.availability).back().message.payload, "online");
  EXPECT_NE(client_.On(topics_.link).back().message.payload.find("\"state\":\"open\""), std::string::npos);

  // While the broker is away nothing is due but the reconnect.
  client_.Lose();
  EXPECT_EQ(*publisher_->Deadline() - now_, seconds(1));
}

TEST_F(PublisherTest, ShutdownHandsEverythingOverAndFinishesOnceOfflineIsDelivered) {
  Make();
  client_.ComeUp();
  client_.Ack();
  for (int n = 0; n < 100; ++n) publisher_->OnRecord(Reading(n));
  publisher_->BeginShutdown();
  EXPECT_FALSE(publisher_->Finished());
  EXPECT_EQ(client_.On(topics_.state).size(), 100u);  // the window is ignored at the end
  ASSERT_FALSE(client_.sent.empty());
  // "offline" has to be the very last message and retained, so that the broker keeps it for
  // whoever subscribes later and no earlier status can replace it.
  EXPECT_EQ(client_.sent.back().message.topic, topics_.availability);
  EXPECT_EQ(client_.sent.back().message.payload, "offline");
  EXPECT_TRUE(client_.sent.back().message.retain);
  publisher_->OnRecord(Reading(100));  // nothing new is taken once ending
  // Handing "offline" over was not enough to finish; its acknowledgement is. The count stays at
  // 100 because the late reading was not kept for sending either.
  client_.Ack();
  EXPECT_TRUE(publisher_->Finished());
  EXPECT_EQ(client_.On(topics_.state).size(), 100u);
}

TEST_F(PublisherTest, ShutdownWithoutABrokerFinishesOnceNoAttemptIsUnderWay) {
  Make();
  // The failed attempt leaves the publisher waiting between attempts, with nothing to send on.
  // Shutdown then ends at once and drops the planned retry. With an attempt still running it waits
  // for the outcome, as the next test shows.
  client_.FailAttempt();
  publisher_->BeginShutdown();
  EXPECT_TRUE(publisher_->Finished());
  EXPECT_FALSE(publisher_->Deadline());  // no more attempts
}

TEST_F(PublisherTest, ShutdownWhileConnectingSendsTheLastWordsOnceConnected) {
  Make();
  publisher_->OnRecord(Reading(1));
  publisher_->OnPortEvent({stream::PortEvent::Type::Lost, now_, {}, "COM3", "hung up"});
  publisher_->BeginShutdown();
  EXPECT_FALSE(publisher_->Finished());
  client_.ComeUp();
  EXPECT_EQ(StateNumbers(), (std::vector<int>{1}));
  EXPECT_EQ(client_.sent.back().message.payload, "offline");
  // A port that was lost before the end is still reported as "lost". "closed" is for a port that
  // was open when the shutdown began.
  EXPECT_NE(client_.On(topics_.link).back().message.payload.find("\"state\":\"lost\""), std::string::npos);
  client_.Ack();
  EXPECT_TRUE(publisher_->Finished());
}

TEST_F(PublisherTest, TheLastLinkReportSaysClosedWhenThePortWasOpen) {
  Make();
  client_.ComeUp();
  client_.Ack();
  publisher_->BeginShutdown();
  const auto link = client_.Retained(topics_.link);
  ASSERT_TRUE(link);
  EXPECT_NE(link->find("\"state\":\"closed\""), std::string::npos) << *link;
  EXPECT_EQ(client_.Retained(topics_.readings), "offline");
  EXPECT_EQ(client_.Retained(topics_.availability), "offline");
}

// The readings' availability: online from the first good data frame, offline
// once none came for staleAfter, online again with the next.
TEST_F(PublisherTest, ReadingsGoStaleWithoutAGoodFrameAndComeBackWithTheNext) {
  Make();
  client_.ComeUp();
  client_.Ack();
  EXPECT_EQ(client_.Retained(topics_.readings), "offline");  // no frame yet
  EXPECT_EQ(client_.Retained(topics_.availability), "online");
  publisher_->OnRecord(Reading(1));
  EXPECT_EQ(client_.Retained(topics_.readings), "online");
  // The reading is handed over before the entities come back.
  EXPECT_EQ(client_.sent.back().message.topic, topics_.readings);
  EXPECT_EQ(client_.sent[client_.sent.size() - 2].message.topic, topics_.state);

  // Goes stale after 3000 ms by default. The second reading comes at 2000 ms; had it not restarted
  // the wait, the readings would be offline 1000 ms into the next step and not after the full
  // 3000.
  Advance(milliseconds(2000));
  publisher_->OnRecord(Reading(2));  // every good frame starts the wait again
  Advance(milliseconds(2999));
  EXPECT_EQ(client_.Retained(topics_.readings), "online");
  ASSERT_TRUE(publisher_->Deadline());
  // Staleness is the nearer deadline here: 4999 ms after the connect, the 10 s link report is
  // still far off.
  EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(1));
  stream::FrameRecord bad = Reading(3);
  bad.check = stream::Check::Bad;
  publisher_->OnRecord(bad);  // a frame that failed its check is no sign of life
  Advance(milliseconds(1));
  EXPECT_EQ(client_.Retained(topics_.readings), "offline");
  EXPECT_FALSE(publisher_->Fresh());
  EXPECT_EQ(client_.On(topics_.readings).size(), 3u);  // at connect, at the first frame, stale

  publisher_->OnRecord(Reading(4));
  EXPECT_EQ(client_.Retained(topics_.readings), "online");
  EXPECT_EQ(StateNumbers(), (std::vector<int>{1, 2, 4}));

  // A lost port: both go offline; back, the readings wait for a frame.
  publisher_->OnPortEvent({stream::PortEvent::Type::Lost, now_, {}, "COM3", "device gone"});
  EXPECT_EQ(client_.Retained(topics_.readings), "offline");
  publisher_->OnPortEvent({stream::PortEvent::Type::Back, now_, {}, "COM3", ""});
  // The port's availability returns with the port, while the readings' own topic needs a new good
  // frame, since an open port alone does not prove that the module is sending.
  EXPECT_EQ(client_.Retained(topics_.availability), "online");
  EXPECT_EQ(client_.Retained(topics_.readings), "offline");
  publisher_->OnRecord(Reading(5));
  EXPECT_EQ(client_.Retained(topics_.readings), "online");
}

// Two clients with one client id: the broker closes the older connection as
// the newer one comes, so each sees its connection end right after it began.
TEST_F(PublisherTest, ConnectionsEndedRightAfterTheyBeganBackOffAndGiveUpAtTheThird) {
  Make();
  // The wait grows although each attempt succeeded: a connect alone does not reset the back-off,
  // the connection has to last.
  const long waits[] = {1000, 2000};
  for (const long wait : waits) {
    client_.ComeUp();
    Advance(milliseconds(900));
    client_.Lose();
    ASSERT_TRUE(publisher_->Deadline());
    EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(wait));
    Advance(milliseconds(wait));
  }
  EXPECT_EQ(publisher_->Takeovers(), 2);
  EXPECT_EQ(publisher_->GaveUp(), Fatal::kNone);
  client_.ComeUp();
  // One millisecond short of the window still counts as a takeover, and this third one in a row
  // makes the publisher give up.
  Advance(Publisher::kTakeoverWindow - milliseconds(1));
  client_.Lose();
  EXPECT_EQ(publisher_->GaveUp(), Fatal::kTakenOver);
  EXPECT_FALSE(publisher_->Deadline());
  const int attempts = client_.attempts;
  // Sixty seconds is beyond the longest back-off of 30 s, so a retry still planned would show as
  // another attempt.
  Advance(seconds(60));
  EXPECT_EQ(client_.attempts, attempts);
  publisher_->BeginShutdown();
  EXPECT_TRUE(publisher_->Finished());
}

TEST_F(PublisherTest, AConnectionThatHeldStartsTheTakeoverCountAndTheBackoffAgain) {
  Make();
  for (int n = 0; n < 2; ++n) {
    client_.ComeUp();
    Advance(seconds(1));
    client_.Lose();
    // Longer than the back-off can be, so an attempt is under way for the next ComeUp to complete.
    Advance(seconds(60));
  }
  client_.ComeUp();
  Advance(Publisher::kTakeoverWindow);
  client_.Lose();  // held for the whole window: no takeover
  EXPECT_EQ(publisher_->Takeovers(), 0);
  EXPECT_EQ(*publisher_->Deadline() - now_, milliseconds(1000));
  // Failed attempts between takeovers neither count nor break the row.
  Advance(seconds(1));
  client_.FailAttempt();
  // The failed attempt doubled the wait from 1 s to 2 s, so this reaches the next attempt.
  Advance(seconds(2));
  client_.ComeUp();
  client_.Lose();
  EXPECT_EQ(publisher_->Takeovers(), 1);
  EXPECT_EQ(publisher_->GaveUp(), Fatal::kNone);
}

TEST_F(PublisherTest, ARefusedLoginEndsAtOnceUnlessRetried) {
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "--retry-refused" : "default");
    // A new client starts its count of attempts afresh for each round, which the expected 1 or 2
    // at the end of the loop relies on.
    client_ = FakeMqttClient();
    Make(false, 100, 1, retry);
    client_.FailAttempt("the broker refused the login: not authorised", EndKind::kLoginRefused);
    EXPECT_EQ(publisher_->LastProblem(), "the broker refused the login: not authorised");
    EXPECT_EQ(publisher_->GaveUp(), retry ? Fatal::kNone : Fatal::kLoginRefused);
    EXPECT_EQ(publisher_->Deadline().has_value(), retry);
    Advance(seconds(1));
    // A refused login leaves the first attempt as the only one. With retryRefused the ordinary
    // first wait of 1 s applies and a second attempt follows.
    EXPECT_EQ(client_.attempts, retry ? 2 : 1);
  }
}

// Once ending, a lost connection is not tried again: what was not acknowledged is given up, and
// the publisher is finished without waiting for a reconnect.
TEST_F(PublisherTest, ALossWhileEndingFinishes) {
  FakeMqttClient other;
  Publisher p(other, PublisherSettings{}, stats_);
  p.Start();
  other.ComeUp();
  p.BeginShutdown();
  EXPECT_FALSE(p.Finished());
  other.Lose();
  EXPECT_TRUE(p.Finished());
}

// Steps of a table case: the broker's connection, the port and the end.
// AckSent: what is unacknowledged now, not what is handed over in answer;
// AckFresh: up to the first message the client sent again.
enum class Step { Up, FailAttempt, Lose, PortLost, PortBack, Wait, Shutdown, RefuseOffline, AckSent, AckFresh, Ack };

class StepsTest : public PublisherTest {
 protected:
  // Runs the steps in order against the publisher from Make, which must have been called before.
  void Play(const std::vector<Step>& steps) {
    for (const Step step : steps) {
      switch (step) {
        case Step::Up: client_.ComeUp(); break;
        case Step::FailAttempt: client_.FailAttempt(); break;
        case Step::Lose: client_.Lose(); break;
        case Step::PortLost:
          publisher_->OnPortEvent({stream::PortEvent::Type::Lost, now_, {}, "COM3", "device gone"});
          break;
        case Step::PortBack: publisher_->OnPortEvent({stream::PortEvent::Type::Back, now_, {}, "COM3", ""}); break;
        // Long enough for the first back-off step only. A case with several failures in a row
        // needs more than one Wait before the next Up.
        case Step::Wait: Advance(seconds(1)); break;
        case Step::Shutdown: publisher_->BeginShutdown(); break;
        case Step::RefuseOffline:
          // Goes by the payload alone, so it refuses "offline" on the availability topic and on
          // the readings topic alike, and stays in force for the rest of the case.
          client_.refuse = [](const OutMessage& m) { return m.payload == "offline"; };
          break;
        case Step::AckSent: client_.Ack(client_.Unacked()); break;
        case Step::AckFresh:
          while (client_.Unacked() > 0 && !client_.NextIsResend()) client_.Ack(1);
          break;
        case Step::Ack: client_.Ack(); break;
      }
    }
  }
};
using S = Step;

// Availability and link unacknowledged when the connection is lost are sent
// again by the client after the next connect's fresh ones: the broker would
// keep the old ones retained unless the current ones follow them.
struct StatusCase {
  // Becomes part of the test's name, so GoogleTest wants it unique and made of letters, digits and
  // underscores.
  const char* name;
  int qos;
  std::vector<Step> steps;
  std::vector<std::string> availability;  // as the broker gets them, in order
  const char* linkKept;                    // the retained link report's state at the end
  std::optional<bool> finished;            // checked where the steps end the publisher
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure, not
// the bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusAfterReconnectTest : public StepsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusAfterReconnectTest, TheBrokerKeepsTheCurrentAvailabilityAndLink) {
  const StatusCase& c = GetParam();
  Make(false, 100, c.qos);
  Play(c.steps);
  std::vector<std::string> availability;
  // Takes the whole sequence, repeats by the client included, because the order decides what the
  // broker keeps. For the link report the last retained one is enough.
  for (const auto& s : client_.On(topics_.availability)) availability.push_back(s.message.payload);
  EXPECT_EQ(availability, c.availability);
  const auto link = client_.Retained(topics_.link);
  ASSERT_TRUE(link);
  EXPECT_NE(link->find(std::string("\"state\":\"") + c.linkKept + "\""), std::string::npos) << *link;
  if (c.finished) {
    EXPECT_EQ(publisher_->Finished(), *c.finished);
  }
}

// In the first case "online" is unacknowledged when the connection ends and the port is lost
// meanwhile. The reconnect sends "offline", the client repeats the old "online", and so "offline"
// has to go once more: four messages, the true one last. The second case is the same with the
// roles swapped. In the last case the third "online" is the client's repeat; the shutdown then
// finds no connection, so the retained link report stays "open".
INSTANTIATE_TEST_SUITE_P(
    Publisher, StatusAfterReconnectTest,
    ::testing::Values(
        StatusCase{"StaleOnlineWhileThePortIsLost", 1, {S::Up, S::Lose, S::PortLost, S::Wait, S::Up, S::Ack},
                   {"online", "offline", "online", "offline"}, "lost", std::nullopt},
        StatusCase{"StaleOfflineOnceThePortIsBack", 1,
                   {S::Up, S::Ack, S::PortLost, S::Lose, S::PortBack, S::Wait, S::Up, S::Ack},
                   {"online", "offline", "online", "offline", "online"}, "open", std::nullopt},
        // Ending: the connect's last words are followed by the old online, so
        // they go once more and the end waits for them.
        StatusCase{"EndingWaitsForTheLastWordsAfterTheStaleOnline", 1,
                   {S::Up, S::Lose, S::Wait, S::Shutdown, S::Up, S::AckSent},
                   {"online", "offline", "offline", "online", "offline"}, "closed", false},
        StatusCase{"EndingFinishesOnceThoseAreDelivered", 1,
                   {S::Up, S::Lose, S::Wait, S::Shutdown, S::Up, S::AckSent, S::Ack},
                   {"online", "offline", "offline", "online", "offline"}, "closed", true},
        // QoS 0 is not sent again: nothing to follow, nothing to wait for.
        StatusCase{"AtQos0NothingIsSentAgain", 0, {S::Up, S::Lose, S::Wait, S::Shutdown, S::Up, S::Ack},
                   {"online", "offline", "offline"}, "closed", true},
        // A loss before the old ones are through: the next connect sorts them out.
        StatusCase{"ALossBeforeTheyAreThroughLeavesNothingToWaitFor", 1,
                   {S::Up, S::Lose, S::Wait, S::Up, S::Lose, S::Shutdown}, {"online", "online", "online"}, "open",
                   true}),
    [](const ::testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

// What the end reports: "offline" delivered only once the broker acknowledged
// it, with no old status sent again after it.
struct EndCase {
  const char* name;
  std::vector<Step> steps;
  bool finished;
  // Separate from finished: an end without a broker, with a refusal or with a loss is finished,
  // yet "offline" was not delivered.
  bool delivered;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class OfflineAtTheEndTest : public StepsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(OfflineAtTheEndTest, IsDeliveredOnlyOnceTheBrokerAcknowledgedIt) {
  const EndCase& c = GetParam();
  Make();
  Play(c.steps);
  EXPECT_EQ(publisher_->Finished(), c.finished);
  EXPECT_EQ(publisher_->OfflineDelivered(), c.delivered);
}

// In the last case AckSent confirms the first "offline" and the repeated "online". The "offline"
// sent in answer is lost unacknowledged, so the broker may still hold "online", and an
// acknowledgement of the earlier "offline" must not count as delivery.
INSTANTIATE_TEST_SUITE_P(
    Publisher, OfflineAtTheEndTest,
    ::testing::Values(EndCase{"Acknowledged", {S::Up, S::Ack, S::Shutdown, S::Ack}, true, true},
                      EndCase{"HandedOverNotYetAcknowledged", {S::Up, S::Ack, S::Shutdown}, false, false},
                      EndCase{"RefusedByTheClient", {S::Up, S::Ack, S::RefuseOffline, S::Shutdown}, true, false},
                      EndCase{"LostBeforeItsAcknowledgement", {S::Up, S::Ack, S::Shutdown, S::Lose}, true, false},
                      EndCase{"NoBroker", {S::FailAttempt, S::Shutdown}, true, false},
                      // After a reconnect the old online follows the first
                      // offline: lost before it, or before the offline after it.
                      EndCase{"AcknowledgedWithAnOldOnlineStillToCome",
                              {S::Up, S::Lose, S::Wait, S::Shutdown, S::Up, S::AckFresh, S::Lose}, true, false},
                      EndCase{"AcknowledgedThenFollowedByAnOldOnline",
                              {S::Up, S::Lose, S::Wait, S::Shutdown, S::Up, S::AckSent, S::Lose}, true, false}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

// The fixture is the sink and records what reaches it. publisher_ belongs to the first base class,
// so at teardown it is destroyed after modes, targets and the CommandSink part; its destructor
// must not call the sink.
class CommandTest : public PublisherTest, public CommandSink {
 protected:
  void OnModeCommand(int mode) override { modes.push_back(mode); }
  void OnTargetCommand(float tt, float trh) override { targets.emplace_back(tt, trh); }
  std::vector<int> modes;
  std::vector<std::pair<float, float>> targets;
};

TEST_F(CommandTest, WithoutAllowCommandsNothingIsSubscribedNorCarriedOut) {
  Make(false);
  publisher_->SetCommandSink(this);
  client_.ComeUp();
  // The fake hands the message over although nothing was subscribed, so this shows that the
  // publisher itself ignores it, without even an error reply.
  client_.Deliver(topics_.setMode, "1");
  EXPECT_TRUE(client_.subscriptions.empty());
  EXPECT_TRUE(modes.empty());
  EXPECT_TRUE(client_.On(topics_.reply).empty());
}

TEST_F(CommandTest, CheckedCommandsReachTheSinkOthersAreAnsweredWithAnError) {
  Make(true);
  publisher_->SetCommandSink(this);
  client_.ComeUp();
  EXPECT_EQ(client_.subscriptions, (std::vector<std::string>{topics_.setMode, topics_.setTarget}));
  client_.Deliver(topics_.setMode, "2");
  client_.Deliver(topics_.setTarget, "{\"tt\":25.0,\"trh\":50.0}");
  EXPECT_EQ(modes, (std::vector<int>{2}));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], std::make_pair(25.0f, 50.0f));
  // An accepted command gets no reply from the publisher; the answer is left to the sink's side.
  EXPECT_TRUE(client_.On(topics_.reply).empty());

  // Three refusals for three reasons: a mode out of range, a target without trh, and a retained
  // message. Each gets an error reply and none reaches the sink, so the counts below stay at 1.
  client_.Deliver(topics_.setMode, "3");
  client_.Deliver(topics_.setTarget, "{\"tt\":25.0}");
  client_.Deliver(topics_.setMode, "1", true);  // retained: would repeat at every connect
  const auto replies = client_.On(topics_.reply);
  ASSERT_EQ(replies.size(), 3u);
  for (const auto& r : replies) EXPECT_EQ(r.message.payload.rfind("{\"error\":\"", 0), 0u);
  EXPECT_EQ(modes.size(), 1u);
  EXPECT_EQ(targets.size(), 1u);

  // Subscriptions are made again at each connect (the session is clean).
  client_.Lose();
  Advance(seconds(1));
  client_.ComeUp();
  EXPECT_EQ(client_.subscriptions.size(), 4u);
}

// ModuleRequests: the port side of commands.
class RequestsTest : public ::testing::Test {
 protected:
  // The callbacks note the bytes written and the answers given; a write reports success as writeOk
  // says. The 1000 ms is the wait for a reply and the 2 is the number of repeats, so an unanswered
  // request is written three times. requests_ is declared last because its callbacks use the
  // members above it.
  RequestsTest()
      : requests_([this](const std::uint8_t* b, std::size_t n) {
                    writes.emplace_back(b, b + n);
                    return writeOk;
                  },
                  [this](const std::string& p) { answers.push_back(p); }, milliseconds(1000), 2,
                  [this] { return now_; }) {}

  stream::FrameRecord Reply(char letter) {
    stream::FrameRecord r;
    r.kind = stream::Kind::Reply;
    r.check = stream::Check::Ok;
    // Letters from f on are marked as binary and those before as text, so of the letters used here
    // a and c are text and f is binary.
    r.framing = letter >= 'f' ? stream::Framing::Binary : stream::Framing::Text;
    r.command = letter;
    return r;
  }

  stream::MonoTime now_{seconds(5)};
  bool writeOk = true;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<std::string> answers;
  ModuleRequests requests_;
};

TEST_F(RequestsTest, ModeFollowsItsFramingAndTheMatchingReplyIsTheAnswer) {
  // Mode 2 goes out in the binary framing, which starts with '#', and is answered by letter f.
  // Mode 0 below goes out as text, starting with '$', and is answered by a.
  requests_.OnModeCommand(2);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][0], '#');
  // Data frames keep arriving while a request waits, and must not be taken for its answer.
  requests_.OnRecord(Reading(1));
  requests_.OnRecord(Reply('a'));  // a text letter does not answer a binary request
  EXPECT_TRUE(answers.empty());
  const stream::FrameRecord reply = Reply('f');
  requests_.OnRecord(reply);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], ReplyPayload(reply));
  EXPECT_FALSE(requests_.Busy());

  requests_.OnModeCommand(0);
  EXPECT_EQ(writes.back()[0], '$');
  requests_.OnRecord(Reply('a'));
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(RequestsTest, TargetIsSentInTextAndRetriedThenAnsweredWithAnError) {
  requests_.OnTargetCommand(25.0f, 50.0f);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0][0], '$');
  EXPECT_EQ(writes[0][4], 'c');
  // Refused at once with a "busy" answer and neither queued nor written: the three writes counted
  // below all belong to the first target.
  requests_.OnTargetCommand(26.0f, 50.0f);  // one at a time
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("busy"), std::string::npos);

  stream::FrameRecord bad = Reply('c');
  bad.check = stream::Check::Bad;
  // A damaged reply does not end the request, but it is remembered: the final error says that one
  // arrived, and not that no frame came.
  requests_.OnRecord(bad);
  // The first two timeouts write the request again, each with a full new second to wait, and the
  // third gives up. That makes 1 + 2 = 3 writes of the same bytes.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(*requests_.Deadline() - now_, milliseconds(1000));
    now_ += milliseconds(1000);
    requests_.Tick();
  }
  EXPECT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1], writes[0]);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[1].find("failed check arrived"), std::string::npos);
  EXPECT_EQ(answers[1].find("no frame"), std::string::npos);
  EXPECT_FALSE(requests_.Deadline());
}

TEST_F(RequestsTest, AFailedWriteOrALostPortEndsTheRequestWithAnError) {
  writeOk = false;
  requests_.OnModeCommand(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_NE(answers[0].find("cannot write"), std::string::npos);
  writeOk = true;
  // Accepted, so the failed write left no request pending. The lost port then ends this one at
  // once, without waiting for the timeout, and the event's own text goes into the answer.
  requests_.OnModeCommand(1);
  requests_.OnPortEvent({stream::PortEvent::Type::Lost, now_, {}, "COM3", "device gone"});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[1].find("device gone"), std::string::npos);
  EXPECT_FALSE(requests_.Busy());
}

// Five messages into three places: 0 and 1 are dropped, and 2, 3 and 4 come out in the order they
// went in.
TEST(Outbox, DropsTheOldestBeyondItsCapacityAndCountsThem) {
  Outbox box(3);
  for (int n = 0; n < 5; ++n) box.Push({"t", std::to_string(n), 1, false});
  EXPECT_EQ(box.Dropped(), 2u);
  std::string order;
  while (!box.Empty()) {
    order += box.Front().payload;
    box.Pop();
  }
  EXPECT_EQ(order, "234");
}

}  // namespace
}  // namespace kova::publish
