// The simulator's pseudo-terminal: opening, raw mode, reads, writes, hang-up.
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kova::sim {

// Creates the master and slave pair, then moves bytes through the master only. The slave
// descriptor serves to set raw mode and, in Hangup(), to measure what is still unread. Open() has
// to succeed before the other calls are useful; descriptors opened before a failure stay in the
// members until Close() releases them.
bool PseudoTerminal::Open(std::string& error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error = std::strerror(errno);
    return false;
  }
  const char* name = ptsname(master_);
  if (name == nullptr) return false;
  device_ = name;
  slave_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return false;
  termios t{};
  if (tcgetattr(slave_, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave_, TCSANOW, &t);
  }
  return true;
}

std::size_t PseudoTerminal::Read(std::uint8_t* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = read(master_, buf, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    return 0;  // EAGAIN, or nothing more
  }
}

long PseudoTerminal::Write(const std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = write(master_, data, size);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    // A full queue is reported as 0, apart from real errors, so the caller can wait and offer the
    // same bytes again.
    if (n < 0 && errno == EAGAIN) return 0;
    return -1;
  }
}

void PseudoTerminal::Hangup() {
  // Each pass sleeps about 1 ms. A non-empty queue resets the count, so nine empty passes followed
  // by new bytes need ten more.
  for (int waited = 0, empty = 0; waited < 500 && empty < 10; ++waited) {
    poll(nullptr, 0, 1);
    int queued = 0;
    if (ioctl(slave_, FIONREAD, &queued) != 0) break;
    empty = queued == 0 ? empty + 1 : 0;
  }
  Close();
}

void PseudoTerminal::Close() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  // Marks both ends closed, so the destructor's later Close() does not close a reused descriptor
  // number.
  master_ = slave_ = -1;
}

}  // namespace kova::sim
