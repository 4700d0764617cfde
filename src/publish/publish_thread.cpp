/*
 * Runs the publisher and its client in one loop on a second thread. Post queues records, port
 * events and replies in in_ and wakes the loop, which empties the queue, lets publisher and client
 * act, then waits for the socket or the nearest deadline. Checked commands travel back through
 * out_ to TakeCommands. One mutex guards both queues and the finish request. Start must come
 * first; Finish or the destructor joins the thread.
 */
#include "publish/publish_thread.h"

#include <cstdio>

#include "publish/mosquitto_client.h"

namespace kova::publish {

// Commands checked by the publisher go to the command's thread.
class PublishThread::CommandForwarder : public CommandSink {
 public:
  explicit CommandForwarder(PublishThread& owner) : owner_(owner) {}
  void OnModeCommand(int mode) override { Forward({Command::Type::Mode, mode, 0, 0}); }
  void OnTargetCommand(float tt, float trh) override { Forward({Command::Type::Target, 0, tt, trh}); }

 private:
  // The lock ends before the callback runs, so a command thread woken at once finds mutex_ free
  // for TakeCommands.
  void Forward(const Command& command) {
    {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      owner_.out_.push_back(command);
    }
    if (owner_.wakePort_) owner_.wakePort_();
  }
  PublishThread& owner_;
};

PublishThread::PublishThread(ConnectSettings connect, PublisherSettings publisher,
                             std::function<void()> wakePort, std::function<void()> stop)
    : connectSettings_(std::move(connect)),
      publisherSettings_(std::move(publisher)),
      wakePort_(std::move(wakePort)),
      stop_(std::move(stop)) {}

// Destroying a joinable std::thread ends the process, so a running one is joined here; with a
// bound of 0 the last words are not waited for.
PublishThread::~PublishThread() {
  if (thread_.joinable()) Finish(std::chrono::milliseconds(0));
}

bool PublishThread::Start(std::string& error) {
  client_ = std::make_unique<MosquittoClient>(connectSettings_);
  if (!client_->Ready(error)) return false;
  if (!wait_.Open(error)) return false;
  publisher_ = std::make_unique<Publisher>(*client_, publisherSettings_, stats_);
  forwarder_ = std::make_unique<CommandForwarder>(*this);
  publisher_->SetCommandSink(forwarder_.get());
  // Started last, since Run uses the client, the publisher and the wait without checking them.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PublishThread::Post(Item item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_.push_back(std::move(item));
  }
  wait_.Wake();
}

void PublishThread::OnRecord(const stream::FrameRecord& record) { Post(record); }

void PublishThread::OnPortEvent(const stream::PortEvent& event) { Post(event); }

void PublishThread::Reply(const std::string& payload) { Post(payload); }

std::vector<Command> PublishThread::TakeCommands() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Command> out;
  out.swap(out_);
  return out;
}

bool PublishThread::Finish(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return offlineDelivered_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishRequested_ = true;
    finishBy_ = std::chrono::steady_clock::now() + bound;
  }
  wait_.Wake();
  // The join makes the thread's write to offlineDelivered_ visible here without a lock; a later
  // call finds nothing to join and returns the same result.
  thread_.join();
  return offlineDelivered_;
}

void PublishThread::Run() {
  LoopWait::KeepSignalsAway();

  std::string lastProblem;
  bool wasConnected = false;
  const auto report = [&] {
    if (publisher_->GaveUp() != Fatal::kNone) {
      // The command says why it ends.
      if (gaveUp_.load() == Fatal::kNone) {
        // The reason is in place before the atomic store, and the check around it lets stop_ run
        // only once.
        gaveUpReason_ = publisher_->LastProblem();
        gaveUp_.store(publisher_->GaveUp());
        if (stop_) stop_();
      }
      return;
    }
    // One line on each change of the connection, for a person watching.
    if (publisher_->Connected() != wasConnected) {
      wasConnected = publisher_->Connected();
      if (wasConnected) {
        std::fprintf(stderr, "kova publish: connected to %s:%d\n", connectSettings_.broker.host.c_str(),
                     connectSettings_.broker.port);
      } else if (publisher_->Takeovers() >= 2) {
        // The first quick loss gets the ordinary line below, the second this one; a third makes
        // the publisher give up and is handled above.
        std::fprintf(stderr, "kova publish: %s; backing off\n", TakeoverText(connectSettings_.clientId).c_str());
      } else {
        std::fprintf(stderr, "kova publish: broker connection lost (%s); reconnecting\n",
                     publisher_->LastProblem().c_str());
      }
      // Remembered so that retries failing with the same words print nothing more.
      lastProblem = publisher_->LastProblem();
    } else if (!wasConnected && publisher_->LastProblem() != lastProblem) {
      lastProblem = publisher_->LastProblem();
      if (!lastProblem.empty())
        std::fprintf(stderr, "kova publish: cannot connect to %s:%d (%s); trying again\n",
                     connectSettings_.broker.host.c_str(), connectSettings_.broker.port,
                     lastProblem.c_str());
    }
  };

  publisher_->Start();
  bool finishing = false;
  std::chrono::steady_clock::time_point finishBy{};
  for (;;) {
    std::deque<Item> items;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Items and the finish request are taken under one lock, so whatever was posted before
      // Finish is handled before BeginShutdown, after which the publisher ignores records.
      items.swap(in_);
      if (finishRequested_ && !finishing) {
        finishing = true;
        finishBy = finishBy_;
      }
    }
    for (auto& item : items) {
      if (auto* record = std::get_if<stream::FrameRecord>(&item)) {
        stats_.OnRecord(*record);
        publisher_->OnRecord(*record);
      } else if (auto* event = std::get_if<stream::PortEvent>(&item)) {
        // Counted first: the publisher may send a link report from inside its call, and that reads
        // these same statistics.
        stats_.OnPortEvent(*event);
        publisher_->OnPortEvent(*event);
      } else {
        publisher_->Reply(std::get<std::string>(item));
      }
    }
    client_->DeliverDeferred();
    if (finishing) {
      publisher_->BeginShutdown();
      if (publisher_->Finished() || std::chrono::steady_clock::now() >= finishBy) break;
    }
    publisher_->Tick();
    const auto now = std::chrono::steady_clock::now();
    if (const auto due = client_->Deadline(); due && now >= *due) client_->Housekeeping();
    report();

    std::optional<std::chrono::steady_clock::time_point> deadline = publisher_->Deadline();
    const auto sooner = [&deadline](std::optional<std::chrono::steady_clock::time_point> t) {
      if (t && (!deadline || *t < *deadline)) deadline = t;
    };
    sooner(client_->Deadline());
    if (finishing) sooner(finishBy);
    int timeout = -1;
    if (deadline) {
      // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero timeouts. A past
      // deadline gives 0, and 90 s is cut to 60000, after which the loop works out the wait anew.
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      timeout = static_cast<int>(ms < 0 ? 0 : (ms > 60000 ? 60000 : ms));
    }
    LoopWait::Ready ready;
    if (!wait_.Wait(client_->Socket(), client_->WantWrite(), timeout, ready)) break;
    if (ready.readable) client_->OnReadable();
    if (ready.writable) client_->OnWritable();
    client_->DeliverDeferred();
    // Reported again because the next pass may leave the loop before it reaches the report above.
    report();
  }
  offlineDelivered_ = publisher_->OfflineDelivered();
  client_->Disconnect();
}

}  // namespace kova::publish
