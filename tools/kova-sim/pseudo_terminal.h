// The simulator's pseudo-terminal (POSIX): the master it serves the line on
// and the slave, which it holds open itself. Holding the slave means the
// master never sees a hang-up while no tool is connected; bytes the tool does
// not read simply wait in the line's queue (the tool purges it when it opens).
// The slave is raw at 9600 baud: nothing is echoed back or edited.
//
// Contract: Open() once; Read() and Write() never block (the caller waits
// for the master with poll(), PollFd()); Hangup() waits at most 500 ms and
// closes both ends; after it, or Close(), PollFd() is -1 and the device path
// stays known (the links compare against it).
//
// Not named pty.h: whatever links kova_module has this folder on its include
// path, and tests include the system's <pty.h> for openpty().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova::sim {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { Close(); }

  // False when there is no pseudo-terminal: `error` then holds the system's
  // reason when it refused a master, and stays empty when the slave side
  // could not be named or opened.
  bool Open(std::string& error);
  const std::string& Device() const { return device_; }
  int PollFd() const { return master_; }

  // Reads what the tool wrote, up to `size` bytes: the count, or 0 when
  // nothing is waiting (or the line fails: poll() reports that).
  std::size_t Read(std::uint8_t* buf, std::size_t size);
  // Writes what the line takes of `data`: the count (0 when the line is
  // full: wait for POLLOUT), or -1 on a write error (errno says which).
  long Write(const std::uint8_t* data, std::size_t size);

  // Hangs up the line. Closing the master discards what the tool has not read
  // yet, so the frames sent first reach it: the hang-up waits until the
  // slave's input queue has stayed empty for 10 ms (the tool has read
  // everything; the kernel moves written bytes to that queue a moment after
  // the write), for at most 500 ms.
  void Hangup();
  void Close();

 private:
  int master_ = -1, slave_ = -1;
  std::string device_;
};

}  // namespace kova::sim
