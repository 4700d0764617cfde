// The simulator's event loop: pacing the frames out, taking requests in.
#include "event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mono_clock.h"

namespace kova::sim {

// Run() takes a frame through the phases First, Pause and Second while poll() watches for incoming
// bytes and the stop signal. StartNext() fills tx_, TryWrite() moves txPos_ towards the current
// phase's limit, and Finish() empties tx_ and stamps lastEnd_, from which the next gap is
// measured. Receive() turns bytes into requests and queues the answers, which wait in replies_
// until CanStart() lets one go. CanStart() and TimeoutMs() work from the same gap and due times
// and have to change together, or the loop would wake too early or sleep past a due frame.
bool EventLoop::CanStart(std::int64_t now) const {
  if (lastEnd_ >= 0 && now < lastEnd_ + static_cast<std::int64_t>(o_.gapMs) * 1000) return false;
  if (!replies_.empty()) return true;
  return DataWanted() && now >= nextData_;
}

// Needs an empty tx_ and a true CanStart(): the data branch does not test DataWanted() again.
void EventLoop::StartNext(std::int64_t now) {
  if (!replies_.empty()) {
    tx_ = std::move(replies_.front());
    replies_.pop_front();
  } else {
    tx_ = module_.DataFrame(NowUs());
    ++dataSent_;
    nextData_ += static_cast<std::int64_t>(o_.periodMs) * 1000;
    // A late frame keeps the original rhythm if it can: with a period of 1000 ms, one due at 5.0 s
    // and started at 5.2 s leaves the next at 6.0 s. Started at 7.5 s, it moves the next to 8.5 s,
    // so missed periods do not come out as a burst.
    if (nextData_ <= now) nextData_ = now + static_cast<std::int64_t>(o_.periodMs) * 1000;
  }
  txPos_ = 0;
  // Half is rounded down, so 15 bytes go as 7 and 8. Unsplit, txSplit_ is the whole size and the
  // first phase already ends in Finish().
  txSplit_ = (o_.splitPauseMs > 0 && tx_->bytes.size() >= 2) ? tx_->bytes.size() / 2 : tx_->bytes.size();
  phase_ = Phase::First;
}

// Writes what the line takes; false on a write error.
bool EventLoop::TryWrite() {
  // The limit is an offset from the frame's start, so txPos_ carries on unchanged from one call or
  // phase to the next.
  const std::size_t limit = phase_ == Phase::First ? txSplit_ : tx_->bytes.size();
  while (txPos_ < limit) {
    const long n = pty_.Write(tx_->bytes.data() + txPos_, limit - txPos_);
    if (n == 0) return true;  // wait for POLLOUT
    if (n < 0) {
      std::fprintf(stderr, "kova-sim: write: %s\n", std::strerror(errno));
      return false;
    }
    txPos_ += static_cast<std::size_t>(n);
  }
  if (phase_ == Phase::First && limit < tx_->bytes.size()) {
    phase_ = Phase::Pause;
    const std::int64_t t = NowUs();
    log_.Line(t, "tx-part", tx_->kind, module::Hex(tx_->bytes.data(), txSplit_), "first part of: " + tx_->what);
    pauseUntil_ = t + static_cast<std::int64_t>(o_.splitPauseMs) * 1000;
    return true;
  }
  Finish();
  return true;
}

void EventLoop::Finish() {
  const std::int64_t t = NowUs();
  log_.Line(t, "tx", tx_->kind, module::Hex(tx_->bytes), tx_->what);
  lastEnd_ = t;
  tx_.reset();
  ++framesSent_;
  // Replies count here as well as data frames, unlike in dataSent_.
  if (o_.hangupAfter && framesSent_ >= *o_.hangupAfter) Hangup();
}

void EventLoop::Hangup() {
  pty_.Hangup();
  hungUp_ = true;
  log_.Line(NowUs(), "event", "hangup", "", "closed the pseudo-terminal after " + std::to_string(framesSent_) + " frames");
}

void EventLoop::Queue(Outgoing reply) {
  if (replies_.size() < kMaxReplies) {
    replies_.push_back(std::move(reply));
  } else {
    log_.Line(NowUs(), "event", "dropped", module::Hex(reply.bytes), "too many replies waiting: " + reply.what);
  }
}

void EventLoop::Receive(std::int64_t now) {
  std::uint8_t buf[4096];
  for (;;) {
    const std::size_t n = pty_.Read(buf, sizeof buf);
    if (n == 0) return;
    lastRx_ = now;
    std::vector<module::Received> items;
    reader_.Feed(buf, n, items);
    for (const module::Received& it : items) {
      const char* kind = it.kind == module::Received::Kind::Request   ? "request"
                         : it.kind == module::Received::Kind::BadCheck ? "bad-check"
                                                                       : "garbage";
      log_.Line(NowUs(), "rx", kind, module::Hex(it.bytes), module::Describe(it));
      if (it.kind == module::Received::Kind::Request) Queue(module_.Answer(it.request));
    }
  }
}

int EventLoop::TimeoutMs(std::int64_t now) const {
  std::int64_t due = now + 1000000;
  auto consider = [&](std::int64_t t) {
    if (t < due) due = t;
  };
  if (tx_ && phase_ == Phase::Pause) consider(pauseUntil_);
  if (!tx_ && (!replies_.empty() || DataWanted())) {
    std::int64_t start = replies_.empty() ? nextData_ : now;
    if (lastEnd_ >= 0) start = std::max(start, lastEnd_ + static_cast<std::int64_t>(o_.gapMs) * 1000);
    consider(start);
  }
  if (reader_.HasPartial()) consider(lastRx_ + kStaleRequestUs);
  if (due <= now) return 0;
  // Rounded up: 1 us left gives 1 ms, and 1001 us give 2 ms. Rounding down would yield 0 for the
  // last fraction and spin until the deadline.
  return static_cast<int>((due - now + 999) / 1000);
}

int EventLoop::Run(std::int64_t startUs) {
  nextData_ = startUs + static_cast<std::int64_t>(o_.periodMs) * 1000;
  if (o_.hangupAfter && *o_.hangupAfter == 0) Hangup();
  while (!hungUp_) {
    std::int64_t now = NowUs();
    if (!tx_ && CanStart(now)) StartNext(now);
    if (tx_ && phase_ == Phase::Pause && NowUs() >= pauseUntil_) phase_ = Phase::Second;
    if (tx_ && phase_ != Phase::Pause && !TryWrite()) {
      failed_ = true;
      break;
    }
    // TryWrite() may have hung up through Finish(), and the closed terminal must not be polled.
    if (hungUp_) break;
    now = NowUs();
    if (reader_.HasPartial() && now - lastRx_ >= kStaleRequestUs) {
      std::vector<module::Received> items;
      reader_.Flush(items);
      for (const auto& it : items) log_.Line(now, "rx", "garbage", module::Hex(it.bytes), "incomplete request, ignored");
    }
    // A frame that is ready to go (or a finished pause) loops at once.
    if (!tx_ && CanStart(now)) continue;
    if (tx_ && phase_ == Phase::Pause && now >= pauseUntil_) continue;
    pollfd fds[2] = {};
    fds[0].fd = pty_.PollFd();
    // POLLOUT is asked for only while a frame may be written now; otherwise an idle, writable
    // terminal would end the wait at once.
    fds[0].events = static_cast<short>(POLLIN | ((tx_ && phase_ != Phase::Pause) ? POLLOUT : 0));
    fds[1].fd = signals_.PollFd();
    fds[1].events = POLLIN;
    const int rc = poll(fds, 2, TimeoutMs(now));
    if (rc < 0 && errno != EINTR) {
      failed_ = true;
      break;
    }
    if (rc <= 0) continue;
    if (fds[1].revents & POLLIN) {
      const std::string what = signals_.Take();
      log_.Line(NowUs(), "event", "stop", "", what);
      break;
    }
    // Reading comes before the hang-up test, so bytes that arrive together with POLLHUP are still
    // logged.
    if (fds[0].revents & POLLIN) Receive(NowUs());
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The simulator holds the slave itself, so this is not the tool going
      // away: the line is lost (a vhangup). Waiting on it would spin.
      log_.Line(NowUs(), "event", "line-lost", "", "the pseudo-terminal reported a hang-up or an error");
      failed_ = true;
      break;
    }
  }
  log_.Line(NowUs(), "event", "exit", "", "frames sent: " + std::to_string(framesSent_));
  return failed_ ? 1 : 0;
}

}  // namespace kova::sim
