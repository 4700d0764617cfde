// The publisher thread's one wait: for the broker's socket (readable, and
// writable when the client has bytes to send), for a wake-up from another
// thread, or for a timeout. POSIX waits with poll() on the socket and an
// eventfd; Windows with WaitForMultipleObjects on an event the socket's
// readiness sets (WSAEventSelect) and an event Wake sets.
#pragma once

#include <string>

namespace kova::publish {

class LoopWait {
 public:
  LoopWait() = default;
  ~LoopWait();
  LoopWait(const LoopWait&) = delete;
  LoopWait& operator=(const LoopWait&) = delete;

  // Makes the wake-up; false with a message when it cannot be made.
  bool Open(std::string& error);

  // From any thread: the current or next Wait returns.
  void Wake();

  struct Ready {
    bool woken = false;
    bool readable = false;  // or closed, or failed: reading tells which
    bool writable = false;  // or a connect attempt has ended
  };
  // Waits at most `timeoutMs` (-1: no limit) for a wake-up or for `socket`
  // (-1: none) to be readable, or writable when `wantWrite`. A wake-up is
  // taken: Wake before Wait still ends the next Wait. False when waiting
  // itself failed.
  bool Wait(int socket, bool wantWrite, int timeoutMs, Ready& ready);

  // Called first on the publisher's thread: signals stay with the command's
  // thread, whose handlers wake the port wait.
  static void KeepSignalsAway();

 private:
#ifdef _WIN32
  void* wakeEvent_ = nullptr;
  void* socketEvent_ = nullptr;
#else
  int wakeFd_ = -1;
#endif
};

}  // namespace kova::publish
