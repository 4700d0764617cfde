// The plot's readings: a ring of every reading and two levels of envelopes.
#include "monitor/trend_data.h"

#include <algorithm>

namespace kova::monitor {
namespace {

constexpr Millis kSecond = 1000;
constexpr Millis kQuarterMinute = 15000;

// The column of time t in [from, to) split into `columns`; -1 outside.
int ColumnOf(Millis t, Millis from, Millis to, int columns) {
  // The window is half open, so adjoining windows do not share a time.
  if (t < from || t >= to || columns <= 0) return -1;
  // Multiplied before dividing to keep the fraction: with [0, 1000) in 3 columns, 333 falls in
  // column 0 and 334 in column 1. As t is below `to`, the result stays below `columns`.
  return static_cast<int>((t - from) * columns / (to - from));
}

}  // namespace

// NaN marks a series without a value in this reading. It is skipped, since a NaN taken as the
// first value would spoil the comparisons after it.
void Envelope::Add(const float* v) {
  for (int s = 0; s < kSeriesCount; ++s) {
    if (std::isnan(v[s])) continue;
    if (!has[s]) {
      min[s] = max[s] = v[s];
      has[s] = true;
    } else {
      min[s] = std::min(min[s], v[s]);
      max[s] = std::max(max[s], v[s]);
    }
  }
}

// Merges a finished envelope, giving the same result as adding its readings one by one. Series
// that `e` has no value for are left alone.
void Envelope::Add(const Envelope& e) {
  for (int s = 0; s < kSeriesCount; ++s) {
    if (!e.has[s]) continue;
    if (!has[s]) {
      min[s] = e.min[s];
      max[s] = e.max[s];
      has[s] = true;
    } else {
      min[s] = std::min(min[s], e.min[s]);
      max[s] = std::max(max[s], e.max[s]);
    }
  }
}

TrendData::TrendData(std::size_t rawCapacity)
    : raw_(rawCapacity),
      seconds_{kSecond, Ring<Bucket>(static_cast<std::size_t>(kDayMs / kSecond) + 16), {}, false},
      quarterMinutes_{kQuarterMinute,
                      Ring<Bucket>(static_cast<std::size_t>(kDayMs / kQuarterMinute) + 16), {}, false},
      failures_(rawCapacity) {}

// Times must not go backwards, which Add sees to. A new start then means the open bucket is
// complete and can be pushed, and the ring stays sorted by start for LowerBound. Example: with a
// length of 1000, t = 12345 goes to the bucket starting at 12000. Stretches without readings make
// no buckets.
void TrendData::AddToLevel(Level& level, const Reading& r) {
  const Millis start = r.t - r.t % level.length;
  if (level.isOpen && level.open.start != start) {
    level.ring.Push(level.open);
    level.isOpen = false;
  }
  if (!level.isOpen) {
    level.open = Bucket{start, {}};
    level.isOpen = true;
  }
  level.open.e.Add(r.v);
}

void TrendData::Add(const Reading& reading) {
  Reading r = reading;
  // A clock that steps back would break the order the searches need, so the reading takes the
  // latest time seen: after 5000, one stamped 4990 is kept at 5000.
  if (r.t < last_) r.t = last_;
  last_ = r.t;
  raw_.Push(r);
  AddToLevel(seconds_, r);
  AddToLevel(quarterMinutes_, r);
}

// Shares last_ with Add, so failures and readings keep one common order of time.
void TrendData::AddFailure(Millis t) {
  if (t < last_) t = last_;
  last_ = t;
  failures_.Push(t);
}

std::optional<Millis> TrendData::First() const {
  std::optional<Millis> first;
  // The coarsest level reaches back furthest when the ring of readings has
  // dropped its oldest.
  if (!quarterMinutes_.ring.Empty()) first = quarterMinutes_.ring[0].start;
  // The bucket's start may lie before its first reading by almost a quarter minute, so the result
  // can be slightly earlier than the oldest reading.
  if (!raw_.Empty()) first = first ? std::min(*first, raw_[0].t) : raw_[0].t;
  if (!failures_.Empty()) first = first ? std::min(*first, failures_[0]) : failures_[0];
  return first;
}

// The result points into raw_, so use it before the next Add and do not store it.
const Reading* TrendData::Nearest(Millis t) const {
  if (raw_.Empty()) return nullptr;
  const std::size_t at = raw_.LowerBound(t, [](const Reading& r) { return r.t; });
  if (at == raw_.Size()) return &raw_.Back();
  if (at == 0) return &raw_[0];
  const Reading& after = raw_[at];
  const Reading& before = raw_[at - 1];
  // A tie goes to the earlier reading: between 100 and 200, t = 150 gives 100.
  return t - before.t <= after.t - t ? &before : &after;
}

std::optional<Millis> TrendData::Last() const {
  // last_ is a plain number and cannot itself tell that nothing has arrived, hence the look at
  // both rings.
  if (raw_.Empty() && failures_.Empty()) return std::nullopt;
  return last_;
}

// A bucket goes whole into the column holding its start; it is not split between columns.
void TrendData::ScanLevel(const Level& level, Millis from, Millis to, int columns,
                          std::vector<Envelope>& out) {
  const auto key = [](const Bucket& b) { return b.start; };
  for (std::size_t i = level.ring.LowerBound(from, key); i < level.ring.Size(); ++i) {
    const Bucket& b = level.ring[i];
    if (b.start >= to) break;
    // No check for -1 is needed: the search begins at `from` and the loop breaks at `to`.
    out[static_cast<std::size_t>(ColumnOf(b.start, from, to, columns))].Add(b.e);
  }
  // The newest bucket is not in the ring yet; without this step the latest data would be missing
  // from the plot. It may lie outside the window, so here the column is checked.
  if (level.isOpen) {
    const int c = ColumnOf(level.open.start, from, to, columns);
    if (c >= 0) out[static_cast<std::size_t>(c)].Add(level.open.e);
  }
}

void TrendData::Columns(Millis from, Millis to, int columns, std::vector<Envelope>& out) const {
  // Done before the early return, so `out` has one entry per column, without leftovers from an
  // earlier call, even for an empty window.
  out.assign(static_cast<std::size_t>(std::max(columns, 0)), Envelope{});
  if (columns <= 0 || to <= from) return;
  const Millis columnMs = (to - from) / columns;
  // The readings themselves unless a column is as wide as an envelope; a
  // coarser level also where a finer one has dropped what `from` needs.
  const bool rawComplete = raw_.Size() < raw_.Capacity() || raw_[0].t <= from;
  const bool secondsComplete =
      seconds_.ring.Size() < seconds_.ring.Capacity() || seconds_.ring[0].start <= from;
  // Over 800 columns, ten minutes give 750 ms a column and use the readings, an hour gives 4500 ms
  // and uses seconds, and a day gives 108000 ms and uses quarter minutes. The two checks below run
  // in this order so that a window too old for the readings can fall through both levels.
  int level = columnMs >= kQuarterMinute ? 2 : columnMs >= kSecond ? 1 : 0;
  if (level == 0 && !rawComplete) level = 1;
  if (level == 1 && !secondsComplete) level = 2;
  if (level == 2) {
    ScanLevel(quarterMinutes_, from, to, columns, out);
    return;
  }
  if (level == 1) {
    ScanLevel(seconds_, from, to, columns, out);
    return;
  }
  const auto key = [](const Reading& r) { return r.t; };
  for (std::size_t i = raw_.LowerBound(from, key); i < raw_.Size(); ++i) {
    const Reading& r = raw_[i];
    if (r.t >= to) break;
    out[static_cast<std::size_t>(ColumnOf(r.t, from, to, columns))].Add(r.v);
  }
}

void TrendData::FailureColumns(Millis from, Millis to, int columns, std::vector<bool>& out) const {
  out.assign(static_cast<std::size_t>(std::max(columns, 0)), false);
  if (columns <= 0 || to <= from) return;
  // One search per marked column: skips the rest of a column's failures, so
  // a run of failures costs no more than a few.
  const auto key = [](Millis t) { return t; };
  std::size_t i = failures_.LowerBound(from, key);
  while (i < failures_.Size() && failures_[i] < to) {
    const int c = ColumnOf(failures_[i], from, to, columns);
    out[static_cast<std::size_t>(c)] = true;
    // The first time belonging to column c + 1, rounded up. For [0, 1000) in 3 columns and c = 0
    // it is 334; rounding down would give 333, still in column 0, and a failure at that time would
    // be found again without end. After the last column it equals `to`, which ends the loop.
    const Millis next = from + ((static_cast<Millis>(c) + 1) * (to - from) + columns - 1) / columns;
    i = failures_.LowerBound(next, key);
  }
}

}  // namespace kova::monitor
