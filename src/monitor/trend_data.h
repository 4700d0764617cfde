// The readings behind the trend plot: T, RH and DEWP of every data frame that
// passed its check, and the times of frames whose check failed, held for a
// day at 10 frames a second. Kept three ways as the data arrives: every
// reading in a ring, and min/max envelopes per second and per 15 seconds, so
// that the envelopes of a plot's pixel columns come from at most a few
// thousand entries whatever the time span.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kova::monitor {

// Milliseconds on the monotonic clock since the data's origin.
using Millis = std::int64_t;

enum Series : int { kT = 0, kRH = 1, kDewp = 2 };
inline constexpr int kSeriesCount = 3;

struct Reading {
  Millis t = 0;
  float v[kSeriesCount] = {NAN, NAN, NAN};  // NaN: not in the frame
};

// A fixed-capacity ring, oldest first; a push onto a full ring drops the oldest.
// Its room is reserved at once but filled as items arrive, so a day's ring
// costs memory only for what it holds.
template <class T>
class Ring {
 public:
  explicit Ring(std::size_t capacity) : capacity_(capacity) { items_.reserve(capacity); }
  void Push(const T& item) {
    if (capacity_ == 0) return;
    const std::size_t at = (start_ + size_) % capacity_;
    if (at < items_.size()) {
      items_[at] = item;
    } else {
      items_.push_back(item);  // still filling: at == items_.size()
    }
    if (size_ < capacity_) {
      ++size_;
    } else {
      start_ = (start_ + 1) % capacity_;
    }
  }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return items_[(start_ + i) % capacity_]; }
  const T& Back() const { return (*this)[size_ - 1]; }
  // The first index whose key is not below `key`, for items sorted by `keyOf`.
  template <class KeyOf>
  std::size_t LowerBound(Millis key, KeyOf keyOf) const {
    std::size_t lo = 0, hi = size_;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (keyOf((*this)[mid]) < key) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

 private:
  std::size_t capacity_;
  std::vector<T> items_;
  std::size_t start_ = 0, size_ = 0;
};

// Min and max of each series over some readings; a series without a value
// there has has[s] false.
struct Envelope {
  float min[kSeriesCount] = {0, 0, 0};
  float max[kSeriesCount] = {0, 0, 0};
  bool has[kSeriesCount] = {false, false, false};
  bool Any() const { return has[0] || has[1] || has[2]; }
  void Add(const float* v);
  void Add(const Envelope& e);
};

class TrendData {
 public:
  static constexpr Millis kDayMs = 24LL * 3600 * 1000;
  // A day at 10 frames a second, with a little room.
  static constexpr std::size_t kDefaultCapacity = 24 * 3600 * 10 + 1000;

  explicit TrendData(std::size_t rawCapacity = kDefaultCapacity);

  // Readings and failures arrive in time order; an earlier time than the
  // last one is taken as the last one (the monotonic clock never goes back,
  // but a caller's rounding might).
  void Add(const Reading& reading);
  void AddFailure(Millis t);

  std::size_t Size() const { return raw_.Size(); }
  std::size_t Failures() const { return failures_.Size(); }
  // The time of the oldest reading or failure held, and of the newest.
  std::optional<Millis> First() const;
  std::optional<Millis> Last() const;
  // The newest reading, if any.
  const Reading* Newest() const { return raw_.Empty() ? nullptr : &raw_.Back(); }
  // The reading held nearest in time to `t` (the earlier of two as near),
  // if any.
  const Reading* Nearest(Millis t) const;

  // The envelope of each of `columns` equal columns of [from, to) into `out`
  // (resized to `columns`). Each reading, or each second's or 15 seconds'
  // envelope when a column is that wide, goes to the column of its time.
  void Columns(Millis from, Millis to, int columns, std::vector<Envelope>& out) const;
  // For each column, whether a failed frame fell in it.
  void FailureColumns(Millis from, Millis to, int columns, std::vector<bool>& out) const;

 private:
  struct Bucket {
    Millis start = 0;
    Envelope e;
  };
  struct Level {
    Millis length;
    Ring<Bucket> ring;
    Bucket open;
    bool isOpen = false;
  };
  void AddToLevel(Level& level, const Reading& r);
  static void ScanLevel(const Level& level, Millis from, Millis to, int columns,
                        std::vector<Envelope>& out);

  Ring<Reading> raw_;
  Level seconds_;
  Level quarterMinutes_;
  Ring<Millis> failures_;
  Millis last_ = 0;
};

}  // namespace kova::monitor
