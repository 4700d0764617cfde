// A request and its reply (request_exchange.h).
#include "stream/request_exchange.h"

#include "protocol/request_frames.h"

namespace kova::stream {

RequestExchange::RequestExchange(Write write, std::chrono::milliseconds timeout, int retries, std::string port)
    : write_(std::move(write)), timeout_(timeout), retries_(retries), port_(std::move(port)) {}

// Returns true even when the first write fails, because Send then ends the exchange itself; the
// caller learns of it from the status, not from the result.
bool RequestExchange::Begin(std::vector<std::uint8_t> request, MonoTime now) {
  if (Waiting()) return false;
  letter_ = protocol::CommandLetterOf(request.data(), request.size());
  request_ = std::move(request);
  // Set before Send, which may replace it with kWriteFailed before Begin returns.
  status_ = Status::kWaiting;
  reply_ = FrameRecord{};
  sends_ = 0;
  failedChecks_ = 0;
  failure_.clear();
  Send(now);
  return true;
}

void RequestExchange::Send(MonoTime now) {
  std::string reason;
  if (!write_(request_.data(), request_.size(), reason)) {
    End(Status::kWriteFailed, "cannot write the request to " + (port_.empty() ? std::string("the port") : port_) +
                                  ": " + (reason.empty() ? std::string("the write failed") : reason));
    return;
  }
  // Only a write that succeeded is counted, and each one starts a fresh full timeout from its own
  // `now`.
  ++sends_;
  deadline_ = now + timeout_;
}

void RequestExchange::End(Status status, std::string failure) {
  status_ = status;
  failure_ = std::move(failure);
}

void RequestExchange::Tick(MonoTime now) {
  if (!Waiting() || now < deadline_) return;
  // With retries_ at 2, the timeouts after sends 1 and 2 write again; the one after send 3 finds 3
  // <= 2 false and falls through to the failure text.
  if (sends_ <= retries_) return Send(now);
  std::string text = "no reply from the module" + (port_.empty() ? std::string() : " on " + port_) + " within " +
                     std::to_string(timeout_.count()) + " ms after " + std::to_string(sends_) +
                     (sends_ == 1 ? " send" : " sends");
  text += failedChecks_ == 0 ? "; no frame with a failed check arrived"
                             : "; " + std::to_string(failedChecks_) + " frame(s) with a failed check arrived";
  End(Status::kNoReply, std::move(text));
}

std::optional<MonoTime> RequestExchange::Deadline() const {
  if (!Waiting()) return std::nullopt;
  return deadline_;
}

void RequestExchange::OnRecord(const FrameRecord& record) {
  if (!Waiting() || !record.IsFrame()) return;
  // Tested before the kind and letter, so a damaged frame counts whatever it claims to be. The
  // count runs over all sends of one request and does not move the deadline.
  if (!record.Passed()) {
    ++failedChecks_;
    return;
  }
  if (record.kind != Kind::Reply || record.command != letter_) return;
  reply_ = record;
  End(Status::kReplied, {});
}

void RequestExchange::OnPortEvent(const PortEvent& event) {
  // Done even when nothing waits, and before the message below is built, so a loss is reported
  // under the event's own port name. A refused port's name is not taken over.
  if (!event.port.empty() && event.type != PortEvent::Type::Refused) port_ = event.port;
  if (Waiting() && event.type == PortEvent::Type::Lost) {
    End(Status::kLost, (port_.empty() ? std::string("the port") : port_) + " lost" +
                           (event.reason.empty() ? std::string() : ": " + event.reason));
  }
}

}  // namespace kova::stream
