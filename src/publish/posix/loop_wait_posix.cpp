/*
 * Lets a thread sleep in poll on an eventfd and an optional socket, while another thread can end
 * that sleep through the eventfd. Open must succeed before Wake or Wait is used.
 */
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "publish/loop_wait.h"

namespace kova::publish {

LoopWait::~LoopWait() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool LoopWait::Open(std::string& error) {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    error = "cannot create the publisher's wake-up descriptor";
    return false;
  }
  return true;
}

void LoopWait::Wake() {
  const std::uint64_t one = 1;
  // A full counter still wakes the poll: nothing to do when the write fails.
  if (write(wakeFd_, &one, sizeof one) < 0) return;
}

bool LoopWait::Wait(int socket, bool wantWrite, int timeoutMs, Ready& ready) {
  ready = {};
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {socket, POLLIN, 0}};
  if (wantWrite) fds[1].events |= POLLOUT;
  const nfds_t count = socket >= 0 ? 2 : 1;
  // A signal that interrupts poll is no failure: the caller gets true with nothing ready.
  if (poll(fds, count, timeoutMs) < 0) return errno == EINTR;
  if (fds[0].revents & POLLIN) {
    std::uint64_t value = 0;
    // Reading resets the counter, so three wakes before one wait end it once.
    if (read(wakeFd_, &value, sizeof value) < 0) value = 0;
    ready.woken = true;
  }
  if (count == 2) {
    // Errors and hang-ups count as readable, so the socket's owner gets called.
    ready.readable = (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    ready.writable = (fds[1].revents & POLLOUT) != 0;
  }
  return true;
}

// The mask applies to the calling thread and threads it creates afterwards.
void LoopWait::KeepSignalsAway() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
}

}  // namespace kova::publish
