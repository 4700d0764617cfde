// The plot's readings: envelopes per column from the readings themselves
// and from the per-second and per-15-second levels, failures per column, and
// a ring that keeps the newest.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "monitor/trend_data.h"

namespace kova::monitor {
namespace {

Reading At(Millis t, float temp, float rh, float dewp = NAN) {
  Reading r;
  r.t = t;
  r.v[kT] = temp;
  r.v[kRH] = rh;
  r.v[kDewp] = dewp;
  return r;
}

// A wavy series, different at every reading.
float Wave(Millis t, int s) {
  return static_cast<float>(20 + 10 * s + 5 * std::sin(static_cast<double>(t) / (7000.0 + 900 * s)));
}

// The envelope of every reading in [from, to) split into columns, the slow way.
std::vector<Envelope> BruteColumns(const std::vector<Reading>& rs, Millis from, Millis to, int columns) {
  std::vector<Envelope> out(static_cast<std::size_t>(columns));
  for (const Reading& r : rs) {
    if (r.t < from || r.t >= to) continue;
    out[static_cast<std::size_t>((r.t - from) * columns / (to - from))].Add(r.v);
  }
  return out;
}

void ExpectSame(const std::vector<Envelope>& got, const std::vector<Envelope>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    for (int s = 0; s < kSeriesCount; ++s) {
      ASSERT_EQ(got[c].has[s], want[c].has[s]) << "column " << c << " series " << s;
      if (!got[c].has[s]) continue;
      EXPECT_EQ(got[c].min[s], want[c].min[s]) << "column " << c << " series " << s;
      EXPECT_EQ(got[c].max[s], want[c].max[s]) << "column " << c << " series " << s;
    }
  }
}

TEST(TrendData, ColumnsOfReadingsGiveEachColumnItsMinAndMax) {
  TrendData data(100);
  data.Add(At(0, 20.0f, 50.0f));
  data.Add(At(100, 21.0f, 49.0f));
  data.Add(At(250, 19.5f, 51.0f, 10.0f));
  data.Add(At(900, 22.0f, 48.0f));
  std::vector<Envelope> cols;
  data.Columns(0, 1000, 4, cols);  // 250 ms per column
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].min[kT], 20.0f);
  EXPECT_EQ(cols[0].max[kT], 21.0f);
  EXPECT_FALSE(cols[0].has[kDewp]);  // short frames carry no dew point
  EXPECT_TRUE(cols[1].has[kDewp]);
  EXPECT_EQ(cols[1].min[kRH], 51.0f);
  EXPECT_FALSE(cols[2].Any());
  EXPECT_EQ(cols[3].max[kT], 22.0f);
  // Out of order (an equal or earlier time) is taken at the last time.
  data.Add(At(500, 30.0f, 40.0f));
  data.Columns(0, 1000, 4, cols);
  EXPECT_EQ(cols[3].max[kT], 30.0f);
}

TEST(TrendData, CoarseLevelsAgreeWithTheReadingsWhereColumnsHoldWholeEnvelopes) {
  TrendData data;
  std::vector<Reading> all;
  for (Millis t = 0; t < 2 * 3600 * 1000; t += 100) {
    const Reading r = At(t, Wave(t, 0), Wave(t, 1), (t / 1000) % 7 == 0 ? NAN : Wave(t, 2));
    data.Add(r);
    all.push_back(r);
  }
  std::vector<Envelope> cols;
  // Columns of 2 s (per-second level) and of 30 s (15-second level), on
  // envelope boundaries, so every envelope falls in one column.
  data.Columns(600000, 600000 + 800 * 2000, 800, cols);
  ExpectSame(cols, BruteColumns(all, 600000, 600000 + 800 * 2000, 800));
  data.Columns(0, 240 * 30000, 240, cols);
  ExpectSame(cols, BruteColumns(all, 0, 240 * 30000, 240));
  // Narrow columns come from the readings: exact anywhere.
  data.Columns(1234567, 1234567 + 60000, 700, cols);
  ExpectSame(cols, BruteColumns(all, 1234567, 1234567 + 60000, 700));
  // The open envelope (the newest second) is included.
  data.Columns(2 * 3600 * 1000 - 30000, 2 * 3600 * 1000, 30, cols);
  EXPECT_TRUE(cols.back().Any());
}

TEST(TrendData, AFullRingKeepsTheNewestAndTheLevelsReachBackFurther) {
  TrendData data(1000);  // 100 s of readings at 10 a second
  for (Millis t = 0; t < 300000; t += 100) data.Add(At(t, static_cast<float>(t / 1000), 50));
  EXPECT_EQ(data.Size(), 1000u);
  EXPECT_EQ(data.Newest()->t, 299900);
  ASSERT_TRUE(data.First());
  EXPECT_EQ(*data.First(), 0);  // the 15-second level still holds the start
  std::vector<Envelope> cols;
  // A narrow window over dropped readings comes from a coarser level.
  data.Columns(10000, 20000, 10, cols);
  int filled = 0;
  for (const Envelope& e : cols) filled += e.Any() ? 1 : 0;
  EXPECT_GT(filled, 0);
  for (const Envelope& e : cols) {
    if (e.Any()) {
      EXPECT_GE(e.min[kT], 10.0f);
      EXPECT_LT(e.max[kT], 20.0f);
    }
  }
}

TEST(TrendData, FailureColumnsMarkExactlyTheColumnsWithFailures) {
  TrendData data;
  std::vector<Millis> failures;
  for (Millis t = 5; t < 100000; t += 37 + (t % 13) * 50) {
    data.AddFailure(t);
    failures.push_back(t);
  }
  for (const int columns : {7, 333, 1000}) {
    std::vector<bool> got;
    data.FailureColumns(2000, 90000, columns, got);
    std::vector<bool> want(static_cast<std::size_t>(columns), false);
    for (Millis t : failures) {
      if (t >= 2000 && t < 90000) want[static_cast<std::size_t>((t - 2000) * columns / 88000)] = true;
    }
    EXPECT_EQ(got, want) << columns;
  }
  EXPECT_EQ(data.Failures(), failures.size());
}

// The ring fills its room as items arrive: oldest first while filling and
// after wrapping, however far.
TEST(Ring, OldestFirstWhileFillingAndAfterWrapping) {
  auto contents = [](const Ring<int>& r) {
    std::vector<int> out;
    for (std::size_t i = 0; i < r.Size(); ++i) out.push_back(r[i]);
    return out;
  };
  Ring<int> r(3);
  EXPECT_EQ(r.Capacity(), 3u);
  r.Push(1);
  r.Push(2);
  EXPECT_EQ(contents(r), (std::vector<int>{1, 2}));
  for (int v : {3, 4, 5}) r.Push(v);
  EXPECT_EQ(contents(r), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(r.Back(), 5);
  for (int v : {6, 7, 8, 9}) r.Push(v);
  EXPECT_EQ(contents(r), (std::vector<int>{7, 8, 9}));

  Ring<int> wider(4);
  for (int v : {1, 2, 3, 4, 5, 6, 7}) wider.Push(v);
  EXPECT_EQ(contents(wider), (std::vector<int>{4, 5, 6, 7}));

  Ring<int> none(0);
  none.Push(1);
  EXPECT_TRUE(none.Empty());
}

}  // namespace
}  // namespace kova::monitor
