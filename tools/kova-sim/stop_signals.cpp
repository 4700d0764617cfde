// The run's stop signals on a signalfd.
#include "stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>

namespace kova::sim {

StopSignals::~StopSignals() {
  // The destructor also runs when Open() was never called or failed; fd_ is then -1 and there is
  // nothing to close.
  if (fd_ >= 0) close(fd_);
}

bool StopSignals::Open() {
  signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  // Blocked before the signalfd is made: unblocked, a SIGTERM would take its default action and
  // end the process.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  return fd_ >= 0;
}

std::string StopSignals::Take() {
  signalfd_siginfo si{};
  const ssize_t n = read(fd_, &si, sizeof si);
  return n == sizeof si ? std::string("signal ") + strsignal(static_cast<int>(si.ssi_signo)) : "signal";
}

}  // namespace kova::sim
