// Request and reply over a port session (request.h).
#include "cli/request.h"

#include "protocol/request_frames.h"

namespace kova::cli {
namespace {

// Catches the reply with the awaited letter, and counts failed frames.
class ReplyCatcher : public stream::RecordObserver {
 public:
  explicit ReplyCatcher(char letter) : letter_(letter) {}
  void OnRecord(const stream::FrameRecord& r) override {
    if (r.IsFrame() && !r.Passed()) ++failedChecks;
    if (!caught && r.Passed() && r.kind == stream::Kind::Reply && r.command == letter_) {
      caught = true;
      reply = r;
    }
  }
  bool caught = false;
  stream::FrameRecord reply;
  unsigned long long failedChecks = 0;

 private:
  char letter_;
};

}  // namespace

Exchange RunRequest(PortSession& session, const std::vector<std::uint8_t>& request,
                    std::chrono::milliseconds timeout, int retries) {
  Exchange ex;
  ReplyCatcher catcher(protocol::CommandLetterOf(request.data(), request.size()));
  session.Hub().Add(&catcher);
  for (int attempt = 0; attempt <= retries && !catcher.caught; ++attempt) {
    if (!session.Send(request.data(), request.size())) {
      ex.status = Exchange::Status::kSendFailed;
      break;
    }
    ++ex.sends;
    const MonoTime until = session.Now() + timeout;
    PortSession::Wait w = PortSession::Wait::kProgress;
    while (!catcher.caught && w == PortSession::Wait::kProgress) w = session.WaitOnce(until);
    if (w == PortSession::Wait::kLost) ex.status = Exchange::Status::kLost;
    if (w == PortSession::Wait::kStopped) ex.status = Exchange::Status::kStopped;
    if (w == PortSession::Wait::kLost || w == PortSession::Wait::kStopped) break;
  }
  session.Hub().Remove(&catcher);
  ex.failedChecks = catcher.failedChecks;
  if (catcher.caught) {
    ex.status = Exchange::Status::kReplied;
    ex.reply = catcher.reply;
  }
  return ex;
}

}  // namespace kova::cli
