// The messages waiting for the broker: a bounded first-in first-out queue
// that drops its oldest message when full and counts what it dropped, and the
// reconnect backoff.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace kova::publish {

struct OutMessage {
  std::string topic;
  std::string payload;
  int qos = 1;
  bool retain = false;
};

class Outbox {
 public:
  explicit Outbox(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  // Appends; when the queue already holds `capacity` messages the oldest goes.
  void Push(OutMessage message);
  bool Empty() const { return queue_.empty(); }
  std::size_t Size() const { return queue_.size(); }
  const OutMessage& Front() const { return queue_.front(); }
  void Pop() { queue_.pop_front(); }
  unsigned long long Dropped() const { return dropped_; }
  std::size_t Capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::deque<OutMessage> queue_;
  unsigned long long dropped_ = 0;
};

// Waits between connection attempts: 1 s after the first failure, doubled
// after each further one, never more than 30 s; back to 1 s once connected.
class Backoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kMost{30000};
  std::chrono::milliseconds Next() {
    const auto delay = next_;
    next_ = next_ * 2 > kMost ? kMost : next_ * 2;
    return delay;
  }
  void Reset() { next_ = kFirst; }

 private:
  std::chrono::milliseconds next_ = kFirst;
};

}  // namespace kova::publish
