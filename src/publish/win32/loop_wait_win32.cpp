// Windows has no poll() over a socket and an event together: the socket's
// changes are tied to an event by WSAEventSelect and both events are waited
// for at once. An event records changes only (data that was waiting before
// WSAEventSelect, or room to send that did not change, sets nothing), so the
// socket's state itself is read with select() and no wait: before waiting,
// which ends the wait at once when the socket is ready already, and after,
// which is what the wait reports, as poll() reports it.
#include <winsock2.h>
#include <windows.h>

#include "publish/loop_wait.h"

namespace kova::publish {
namespace {

// The socket's state now, by select() without waiting. A failed connect is
// in the exception set: readable (reading reports it) and writable (an
// attempt that ended), as poll() reports it.
void ReadState(SOCKET s, bool wantWrite, LoopWait::Ready& ready) {
  fd_set reading{}, writing{}, failed{};
  reading.fd_count = 1;
  reading.fd_array[0] = s;
  if (wantWrite) {
    writing.fd_count = 1;
    writing.fd_array[0] = s;
    failed.fd_count = 1;
    failed.fd_array[0] = s;
  }
  timeval now{0, 0};
  if (select(0, &reading, wantWrite ? &writing : nullptr, wantWrite ? &failed : nullptr, &now) == SOCKET_ERROR) {
    ready.readable = true;  // a socket closed under us: the client finds out by reading it
    return;
  }
  ready.readable = reading.fd_count == 1 || (wantWrite && failed.fd_count == 1);
  ready.writable = wantWrite && (writing.fd_count == 1 || failed.fd_count == 1);
}

}  // namespace

LoopWait::~LoopWait() {
  if (wakeEvent_ != nullptr) CloseHandle(wakeEvent_);
  if (socketEvent_ != nullptr) WSACloseEvent(socketEvent_);
}

bool LoopWait::Open(std::string& error) {
  wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset: a wait takes it
  socketEvent_ = WSACreateEvent();
  if (wakeEvent_ == nullptr || socketEvent_ == WSA_INVALID_EVENT) {
    if (socketEvent_ == WSA_INVALID_EVENT) socketEvent_ = nullptr;
    error = "cannot create the publisher's wake-up event";
    return false;
  }
  return true;
}

void LoopWait::Wake() { SetEvent(wakeEvent_); }

bool LoopWait::Wait(int socket, bool wantWrite, int timeoutMs, Ready& ready) {
  ready = {};
  const auto s = static_cast<SOCKET>(socket);
  HANDLE handles[2] = {wakeEvent_, socketEvent_};
  DWORD count = 1;
  // Untied after the wait: the socket stays non-blocking, as libmosquitto
  // made it, and no event is left recorded for the next wait.
  const auto untie = [&] {
    WSAEventSelect(s, nullptr, 0);
    WSAResetEvent(socketEvent_);
  };
  if (socket >= 0) {
    long events = FD_READ | FD_CLOSE;
    if (wantWrite) events |= FD_WRITE | FD_CONNECT;
    if (WSAEventSelect(s, socketEvent_, events) != 0) {
      ready.readable = true;  // a socket closed under us: the client finds out by reading it
      return true;
    }
    count = 2;
    // Tied first, then read: a change after the reading sets the event.
    ReadState(s, wantWrite, ready);
    if (ready.readable || ready.writable) {
      untie();
      ready.woken = WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0;
      return true;
    }
  }
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  const DWORD rc = WaitForMultipleObjects(count, handles, FALSE, timeout);
  if (rc == WAIT_FAILED) {
    if (count == 2) untie();
    return false;
  }
  ready.woken = rc == WAIT_OBJECT_0 || WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0;
  if (count == 2) {
    untie();
    ReadState(s, wantWrite, ready);
  }
  return true;
}

void LoopWait::KeepSignalsAway() {
  // Console control events arrive on a thread of their own: nothing to keep away.
}

}  // namespace kova::publish
