// The network side of `kova publish` on a thread of its own: the publisher
// and its libmosquitto client run there in one loop that waits on the
// broker's socket and a wake-up (publish/loop_wait.h), single-threaded as
// they are written. The serial side stays on the command's thread, in its
// event-driven port wait, and talks to this thread only through two queues:
// records, port events and command answers in; checked commands out (with a
// wake-up of the port wait). Why a thread and not one loop: the port wait
// (the serial layer's ReadWait) waits on the port alone, on every platform,
// and a broker that is slow to answer, or a host name being resolved, must
// never hold up the reading of the port.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "publish/loop_wait.h"
#include "publish/mqtt_client.h"
#include "publish/publisher.h"
#include "stream/link_stats.h"

namespace kova::publish {

class MosquittoClient;

// A checked command for the port side.
struct Command {
  enum class Type { Mode, Target } type = Type::Mode;
  int mode = 0;
  float tt = 0, trh = 0;
};

class PublishThread : public stream::RecordObserver {
 public:
  // `wakePort` ends the command thread's port wait (it must be callable from
  // any thread); it is called when commands are waiting. `stop` asks the
  // command to end (from this thread), once the publisher gave up.
  PublishThread(ConnectSettings connect, PublisherSettings publisher, std::function<void()> wakePort,
                std::function<void()> stop = {});
  ~PublishThread() override;
  PublishThread(const PublishThread&) = delete;
  PublishThread& operator=(const PublishThread&) = delete;

  // Sets up the client and starts the thread; false with a message when the
  // client cannot be set up (a CA file that cannot be read).
  bool Start(std::string& error);

  // From the command's thread: every record and port event, in order.
  void OnRecord(const stream::FrameRecord& record) override;
  void OnPortEvent(const stream::PortEvent& event) override;
  void Reply(const std::string& payload);
  std::vector<Command> TakeCommands();
  // Why the publisher gave up (a refused login, a client id taken over), from
  // any thread; Fatal::kNone while it goes on.
  Fatal GaveUp() const { return gaveUp_.load(); }
  // The broker's words for it ("the broker refused the login: not
  // authorised"); read once Finish returned.
  const std::string& GaveUpReason() const { return gaveUpReason_; }

  // Ends: everything queued and "offline" are handed over and waited for, at
  // most `bound`; then a clean disconnect. Returns true when the broker
  // acknowledged "offline".
  bool Finish(std::chrono::milliseconds bound);

 private:
  using Item = std::variant<stream::FrameRecord, stream::PortEvent, std::string>;
  void Post(Item item);
  void Run();

  ConnectSettings connectSettings_;
  PublisherSettings publisherSettings_;
  std::function<void()> wakePort_;
  std::function<void()> stop_;
  std::atomic<Fatal> gaveUp_{Fatal::kNone};
  std::string gaveUpReason_;  // written by the thread before gaveUp_

  std::unique_ptr<MosquittoClient> client_;
  stream::LinkStats stats_;  // the thread's own, fed by the records it is given
  std::unique_ptr<Publisher> publisher_;
  class CommandForwarder;
  std::unique_ptr<CommandForwarder> forwarder_;

  LoopWait wait_;
  std::thread thread_;
  std::mutex mutex_;
  std::deque<Item> in_;           // guarded by mutex_
  std::vector<Command> out_;      // guarded by mutex_
  bool finishRequested_ = false;  // guarded by mutex_
  std::chrono::steady_clock::time_point finishBy_{};  // guarded by mutex_
  bool offlineDelivered_ = false;                      // written by the thread before it ends
};

}  // namespace kova::publish
