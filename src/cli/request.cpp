// Request and reply over a port session (request.h).
#include "cli/request.h"

#include "stream/request_exchange.h"

namespace kova::cli {

// Runs one request to its end. The exchange object listens on the session's hub, so the records
// that WaitOnce publishes reach it, while this loop supplies the waiting and, through Tick, the
// time. It sends through a lambda over Send, which also passes on the reason for a failed write.
// Afterwards its status is translated into an Exchange, and a stop overrides whatever that status
// was.
Exchange RunRequest(PortSession& session, const std::vector<std::uint8_t>& request,
                    std::chrono::milliseconds timeout, int retries) {
  stream::RequestExchange exchange(
      [&session](const std::uint8_t* bytes, std::size_t count, std::string& reason) {
        if (session.Send(bytes, count)) return true;
        reason = session.SendFailure();
        return false;
      },
      timeout, retries, session.Port());
  // Added before Begin, so that no record is missed once the request is out. The hub is given the
  // address of a local object, so every way out of the loop must reach the Remove below.
  session.Hub().Add(&exchange);
  Exchange ex;
  bool stopped = false;
  bool lost = false;
  exchange.Begin(request, session.Now());
  while (exchange.Waiting()) {
    const PortSession::Wait w = session.WaitOnce(exchange.Deadline());
    if (w == PortSession::Wait::kStopped) {
      stopped = true;
      break;
    }
    // The session's loss is the exchange's too (the port-lost event).
    if (w == PortSession::Wait::kLost && exchange.Waiting()) {
      lost = true;
      break;
    }
    exchange.Tick(session.Now());
  }
  session.Hub().Remove(&exchange);
  ex.sends = exchange.Sends();
  ex.failedChecks = exchange.FailedChecks();
  ex.failure = exchange.Failure();
  switch (exchange.GetStatus()) {
    case stream::RequestExchange::Status::kReplied:
      ex.status = Exchange::Status::kReplied;
      ex.reply = exchange.Reply();
      break;
    case stream::RequestExchange::Status::kLost: ex.status = Exchange::Status::kLost; break;
    case stream::RequestExchange::Status::kWriteFailed: ex.status = Exchange::Status::kSendFailed; break;
    // kWaiting is still possible here when a loss or a stop left the loop early; `lost` tells the
    // two apart, and the stop is set further down.
    case stream::RequestExchange::Status::kNoReply:
    case stream::RequestExchange::Status::kIdle:
    case stream::RequestExchange::Status::kWaiting:
      ex.status = lost ? Exchange::Status::kLost : Exchange::Status::kNoReply;
      break;
  }
  if (stopped) {
    ex.status = Exchange::Status::kStopped;
    ex.failure = "stopped before a reply came";
  }
  if (ex.status == Exchange::Status::kLost && ex.failure.empty()) ex.failure = session.Error();
  return ex;
}

}  // namespace kova::cli
