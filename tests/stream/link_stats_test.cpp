// Link statistics over records, and the hub's delivery to its observers
// (order, observers that change the list while a record is delivered), and
// the program's hub.
#include "stream/link_stats.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "stream_support.h"

namespace kova::stream {
namespace {

using test::Ascii;
using test::Bytes;
using test::RecordOf;
using test::Wall;

FrameRecord Good(std::int64_t ms = 0) { return RecordOf(Ascii("$ 25.3 45.606\r\n"), Wall(ms)); }
FrameRecord Bad(std::int64_t ms = 0) { return RecordOf(Ascii("$ 25.3 45.607\r\n"), Wall(ms)); }
FrameRecord Junk(const char* bytes) {
  const Bytes b = Ascii(bytes);
  return MakeUnreadableRecord(b.data(), b.size(), MonoTime{}, Wall());
}

TEST(LinkStats, CountsFramesAndUnreadableBytes) {
  LinkStats s;
  EXPECT_FALSE(s.lastGoodWall);
  EXPECT_FALSE(s.lastFailure);

  s.OnRecord(Good(1));
  s.OnRecord(Junk("abc"));
  s.OnRecord(Bad(2));
  s.OnRecord(Good(3));
  s.OnRecord(Junk("\r\n"));
  EXPECT_EQ(s.framesOk, 2u);
  EXPECT_EQ(s.framesBad, 1u);
  EXPECT_EQ(s.unreadableBytes, 5u);
  ASSERT_TRUE(s.lastGoodWall);
  EXPECT_EQ(*s.lastGoodWall, Wall(3));
  ASSERT_TRUE(s.lastFailure);
  EXPECT_EQ(s.lastFailure->wall, Wall(2));
  EXPECT_EQ(s.lastFailure->kind, Kind::Data);
  EXPECT_EQ(s.lastFailure->framing, Framing::Text);
  EXPECT_EQ(s.lastFailure->checkReceived, "07");
  EXPECT_EQ(s.lastFailure->checkComputed, "06");
  EXPECT_EQ(s.lastFailure->raw, Ascii("$ 25.3 45.607\r\n"));

  s.OnPortEvent(PortEvent{PortEvent::Type::Lost, MonoTime{}, Wall(), "COM3", "unplugged"});
  ASSERT_TRUE(s.lastPortEvent);
  EXPECT_EQ(s.lastPortEvent->type, PortEvent::Type::Lost);
  EXPECT_EQ(s.lastPortEvent->reason, "unplugged");
}

// Writes what it sees into a shared log, and can run an action on its
// first record.
class LogObserver : public RecordObserver {
 public:
  LogObserver(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void OnRecord(const FrameRecord& r) override {
    log_.push_back(name_ + ":" + Name(r.kind));
    if (action) {
      auto run = std::move(action);
      action = nullptr;
      run();
    }
  }
  void OnPortEvent(const PortEvent& e) override { log_.push_back(name_ + ":" + Name(e.type)); }
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

TEST(RecordHub, DeliversInOrderAndCountsWhoeverObserves) {
  std::vector<std::string> log;
  LogObserver a("a", log), b("b", log);
  RecordHub hub;
  hub.Add(&a);
  hub.Add(&b);
  hub.Add(&a);  // once only
  hub.Publish(Good());
  hub.Publish(PortEvent{PortEvent::Type::Back, MonoTime{}, Wall(), "COM3", ""});
  hub.Remove(&a);
  hub.Publish(Junk("x"));
  hub.Remove(&b);
  hub.Publish(Bad());
  EXPECT_EQ(log, (std::vector<std::string>{"a:data", "b:data", "a:port-back", "b:port-back",
                                           "b:unreadable"}));
  EXPECT_EQ(hub.Stats().framesOk, 1u);
  EXPECT_EQ(hub.Stats().framesBad, 1u);
  EXPECT_EQ(hub.Stats().unreadableBytes, 1u);
  EXPECT_EQ(hub.Stats().lastPortEvent->type, PortEvent::Type::Back);
}

TEST(RecordHub, ChangesDuringDeliveryTakeEffectFromTheNextRecord) {
  std::vector<std::string> log;
  LogObserver a("a", log), b("b", log), c("c", log);
  RecordHub hub;
  hub.Add(&a);
  hub.Add(&b);
  // a, on the first record: removes b (still due this time) and itself,
  // and adds c (not due this time).
  a.action = [&] {
    hub.Remove(&b);
    hub.Remove(&a);
    hub.Add(&c);
  };
  hub.Publish(Good());
  hub.Publish(Bad());
  EXPECT_EQ(log, (std::vector<std::string>{"a:data", "b:data", "c:data"}));

  // An observer that publishes again from its delivery: the inner record
  // reaches everyone before the outer delivery goes on.
  log.clear();
  hub.Add(&b);
  c.action = [&] { hub.Publish(Junk("z")); };
  hub.Publish(Good());
  EXPECT_EQ(log, (std::vector<std::string>{"c:data", "c:unreadable", "b:unreadable", "b:data"}));
}

}  // namespace
}  // namespace kova::stream
