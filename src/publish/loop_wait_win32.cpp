// Windows has no poll() over a socket and an event together: the socket's
// readiness is tied to an event by WSAEventSelect and both events are waited
// for at once. WSAEventSelect is asked again before each wait, which records
// a condition that already holds (data waiting, a socket that can send), so
// the wait behaves as poll() does rather than reporting changes only.
#include <winsock2.h>
#include <windows.h>

#include "publish/loop_wait.h"

namespace kova::publish {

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
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  HANDLE handles[2] = {wakeEvent_, socketEvent_};
  DWORD count = 1;
  const auto s = static_cast<SOCKET>(socket);
  if (socket >= 0) {
    long events = FD_READ | FD_CLOSE | FD_CONNECT;
    if (wantWrite) events |= FD_WRITE;
    WSAResetEvent(socketEvent_);
    if (WSAEventSelect(s, socketEvent_, events) == 0) {
      count = 2;
    } else {
      // A socket closed under us: let the client find out by reading it.
      ready.readable = true;
      return true;
    }
  }
  const DWORD rc = WaitForMultipleObjects(count, handles, FALSE, timeout);
  if (rc == WAIT_FAILED) return false;
  if (WaitForSingleObject(wakeEvent_, 0) == WAIT_OBJECT_0 || rc == WAIT_OBJECT_0) ready.woken = true;
  if (count == 2) {
    WSANETWORKEVENTS happened{};
    if (WSAEnumNetworkEvents(s, socketEvent_, &happened) == 0) {
      ready.readable = (happened.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
      ready.writable = (happened.lNetworkEvents & (FD_WRITE | FD_CONNECT)) != 0;
      // A refused or failed connect: reading reports it to the client.
      if ((happened.lNetworkEvents & FD_CONNECT) && happened.iErrorCode[FD_CONNECT_BIT] != 0)
        ready.readable = true;
    } else {
      ready.readable = true;
    }
    // The socket stays non-blocking, as libmosquitto made it, but is no
    // longer tied to the event between waits.
    WSAEventSelect(s, nullptr, 0);
  }
  return true;
}

void LoopWait::KeepSignalsAway() {
  // Console control events arrive on a thread of their own: nothing to keep away.
}

}  // namespace kova::publish
