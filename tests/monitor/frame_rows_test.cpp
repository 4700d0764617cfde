// The frames list: a record's row (time with ms, framing, kind, check with
// both values when it failed, values, raw hex), at most 500 rows, and a view
// kept in step that follows the newest unless scrolled up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/frame_rows.h"

namespace kova::monitor {
namespace {

stream::FrameRecord DataRecord(int ms) {
  stream::FrameRecord r;
  r.wall = stream::WallTime{} + std::chrono::milliseconds(ms);
  r.kind = stream::Kind::Data;
  r.framing = stream::Framing::Text;
  r.check = stream::Check::Ok;
  r.T = 23.4f;
  r.RH = 45.0f;
  r.raw = {0x24, 0x20, 0x0D, 0x0A};
  return r;
}

TEST(FrameRows, ARowForEveryKindOfRecord) {
  const LocalClock utc;
  FrameRow row = RowOf(DataRecord((10 * 3600 + 32 * 60 + 5) * 1000 + 7), utc);
  EXPECT_EQ(row[kColTime], "10:32:05.007");
  EXPECT_EQ(row[kColFraming], "text");
  EXPECT_EQ(row[kColKind], "data");
  EXPECT_EQ(row[kColCheck], "ok");
  // Tenths throughout, so the column reads evenly.
  EXPECT_EQ(row[kColValues], "T=23.4 RH=45.0");
  EXPECT_EQ(row[kColRaw], "24200D0A");

  stream::FrameRecord bad = DataRecord(0);
  bad.framing = stream::Framing::Binary;
  bad.check = stream::Check::Bad;
  bad.checkReceived = "1A2B";
  bad.checkComputed = "1A2C";
  bad.T.reset();
  bad.RH.reset();
  row = RowOf(bad, utc);
  EXPECT_EQ(row[kColFraming], "binary");
  EXPECT_EQ(row[kColCheck], "bad: 1A2B, computed 1A2C");
  EXPECT_EQ(row[kColValues], "");

  stream::FrameRecord reply = DataRecord(0);
  reply.kind = stream::Kind::Reply;
  reply.T.reset();
  reply.RH.reset();
  reply.command = 'b';
  reply.tt = 25.0f;
  reply.trh = 60.5f;
  EXPECT_EQ(RowOf(reply, utc)[kColValues], "command=b tt=25.0 trh=60.5");
  // A letter that is no printable character is shown as its code, as the
  // writers show it, never as a control character in the list.
  reply.command = '\x01';
  EXPECT_EQ(RowOf(reply, utc)[kColValues], "command=\\x01 tt=25.0 trh=60.5");

  stream::FrameRecord junk;
  junk.kind = stream::Kind::Unreadable;
  junk.raw.assign(100, 0xAB);
  row = RowOf(junk, utc);
  EXPECT_EQ(row[kColKind], "unreadable");
  EXPECT_EQ(row[kColFraming], "");
  EXPECT_EQ(row[kColCheck], "");
  std::string shown;
  for (std::size_t i = 0; i < kRawBytesShown; ++i) shown += "AB";
  EXPECT_EQ(row[kColRaw], shown + "... (100 bytes)");
}

// A list control that keeps its rows and a scroll position.
struct FakeList : RowsView {
  std::vector<std::string> rows;  // first cell of each
  bool atEnd = true;
  int scrolls = 0;
  void Append(const FrameRow& row) override { rows.push_back(row[kColTime]); }
  void DeleteFront(int count) override { rows.erase(rows.begin(), rows.begin() + count); }
  int Count() override { return static_cast<int>(rows.size()); }
  bool AtEnd() override { return atEnd; }
  void ScrollToEnd() override { ++scrolls; }
};

TEST(FrameRows, AViewFollowsTheNewestAndKeepsAtMost500) {
  FrameRows rows;
  FakeList view;
  RowsFollower follower;
  const LocalClock utc;
  for (int i = 0; i < 3; ++i) rows.Add(DataRecord(i), utc);
  follower.Sync(rows, view);
  EXPECT_EQ(view.rows, (std::vector<std::string>{"00:00:00.000", "00:00:00.001", "00:00:00.002"}));
  EXPECT_EQ(view.scrolls, 1);
  follower.Sync(rows, view);  // nothing new
  EXPECT_EQ(view.rows.size(), 3u);
  // Scrolled up: rows still arrive, the view stays where the person put it.
  view.atEnd = false;
  for (int i = 3; i < 600; ++i) rows.Add(DataRecord(i), utc);
  follower.Sync(rows, view);
  EXPECT_EQ(rows.Size(), kFrameRowsHeld);
  ASSERT_EQ(view.rows.size(), kFrameRowsHeld);
  EXPECT_EQ(view.rows.front(), "00:00:00.100");
  EXPECT_EQ(view.rows.back(), "00:00:00.599");
  EXPECT_EQ(view.scrolls, 1);
  // More than the list holds arrived at once: the view starts over.
  view.atEnd = true;
  for (int i = 600; i < 1700; ++i) rows.Add(DataRecord(i), utc);
  follower.Sync(rows, view);
  ASSERT_EQ(view.rows.size(), kFrameRowsHeld);
  EXPECT_EQ(view.rows.front(), "00:00:01.200");
  EXPECT_EQ(view.scrolls, 2);
  // A new window: everything held, once.
  FakeList fresh;
  follower.Reset();
  follower.Sync(rows, fresh);
  EXPECT_EQ(fresh.rows.size(), kFrameRowsHeld);
}

}  // namespace
}  // namespace kova::monitor
