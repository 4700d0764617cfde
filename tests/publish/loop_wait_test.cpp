// The publisher thread's wait on a real loopback TCP connection, in both
// trees (poll() and an eventfd on POSIX, WSAEventSelect and events on
// Windows): a wake-up from another thread or from before the wait ends it,
// once; a socket with data waiting is readable on every wait until it is
// read, as poll() reports it, and data that arrives ends a wait under way;
// writable only when asked; a peer that closes makes it readable; a timeout
// ends a wait with nothing ready.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <thread>

#include "publish/loop_wait.h"

namespace kova::publish {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
constexpr Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
using Length = std::size_t;
constexpr Socket kNoSocket = -1;
void CloseSocket(Socket s) { close(s); }
#endif

// Both ends of a connection on 127.0.0.1.
class LoopbackPair {
 public:
  LoopbackPair() {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const Socket listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      near_ = socket(AF_INET, SOCK_STREAM, 0);
      if (connect(near_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) far_ = accept(listener, nullptr, nullptr);
    }
    CloseSocket(listener);
  }
  ~LoopbackPair() {
    if (near_ != kNoSocket) CloseSocket(near_);
    if (far_ != kNoSocket) CloseSocket(far_);
  }
  bool Ready() const { return near_ != kNoSocket && far_ != kNoSocket; }
  int Near() const { return static_cast<int>(near_); }
  bool SendFromFar(const char* text) { return send(far_, text, static_cast<Length>(std::strlen(text)), 0) > 0; }
  int ReadNear(char* buffer, std::size_t size) { return static_cast<int>(recv(near_, buffer, static_cast<Length>(size), 0)); }
  void CloseFar() {
    CloseSocket(far_);
    far_ = kNoSocket;
  }

 private:
  Socket near_ = kNoSocket;
  Socket far_ = kNoSocket;
};

class LoopWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(wait_.Open(error)) << error;
    ASSERT_TRUE(pair_.Ready());
  }
  LoopWait::Ready WaitOnce(int socket, bool wantWrite, int timeoutMs) {
    LoopWait::Ready ready;
    EXPECT_TRUE(wait_.Wait(socket, wantWrite, timeoutMs, ready));
    return ready;
  }
  LoopWait wait_;
  LoopbackPair pair_;
};

TEST_F(LoopWaitTest, AWakeUpBeforeTheWaitEndsItOnceThenTheTimeoutEndsTheNext) {
  wait_.Wake();
  wait_.Wake();  // two wake-ups before a wait are taken by that one wait
  const auto start = std::chrono::steady_clock::now();
  LoopWait::Ready ready = WaitOnce(-1, false, 10000);
  EXPECT_TRUE(ready.woken);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ready = WaitOnce(pair_.Near(), false, 50);
  EXPECT_FALSE(ready.woken);
  EXPECT_FALSE(ready.readable);
  EXPECT_FALSE(ready.writable);
}

TEST_F(LoopWaitTest, AWakeUpFromAnotherThreadEndsAWaitUnderWay) {
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wait_.Wake();
  });
  const auto start = std::chrono::steady_clock::now();
  const LoopWait::Ready ready = WaitOnce(pair_.Near(), false, 20000);
  waker.join();
  EXPECT_TRUE(ready.woken);
  EXPECT_FALSE(ready.readable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(LoopWaitTest, DataWaitingIsReadableOnEveryWaitUntilItIsRead) {
  ASSERT_TRUE(pair_.SendFromFar("ab"));
  for (int i = 0; i < 3; ++i) {
    const LoopWait::Ready ready = WaitOnce(pair_.Near(), false, 5000);
    EXPECT_TRUE(ready.readable) << i;
    EXPECT_FALSE(ready.writable) << i;
  }
  char buffer[8];
  ASSERT_EQ(pair_.ReadNear(buffer, sizeof buffer), 2);
  EXPECT_FALSE(WaitOnce(pair_.Near(), false, 50).readable);
}

TEST_F(LoopWaitTest, DataArrivingDuringAWaitEndsIt) {
  std::thread sender([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pair_.SendFromFar("c");
  });
  const auto start = std::chrono::steady_clock::now();
  const LoopWait::Ready ready = WaitOnce(pair_.Near(), false, 20000);
  sender.join();
  EXPECT_TRUE(ready.readable);
  EXPECT_FALSE(ready.woken);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(LoopWaitTest, WritableOnlyWhenAskedAndOnEveryWait) {
  EXPECT_FALSE(WaitOnce(pair_.Near(), false, 50).writable);
  EXPECT_TRUE(WaitOnce(pair_.Near(), true, 5000).writable);
  EXPECT_TRUE(WaitOnce(pair_.Near(), true, 5000).writable);
}

TEST_F(LoopWaitTest, APeerThatClosesMakesItReadable) {
  pair_.CloseFar();
  EXPECT_TRUE(WaitOnce(pair_.Near(), false, 5000).readable);
  char buffer[8];
  EXPECT_EQ(pair_.ReadNear(buffer, sizeof buffer), 0);  // the end of the stream
}

}  // namespace
}  // namespace kova::publish
