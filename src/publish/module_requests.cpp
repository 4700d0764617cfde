/*
 * Turns a mode or target command into a request frame, passes it to the exchange and answers with
 * the reply's JSON or an error text. Records, port events and ticks go to the exchange first, then
 * through one shared check that answers once it stops waiting.
 */
#include "publish/module_requests.h"

#include "protocol/request_frames.h"
#include "publish/payloads.h"

namespace kova::publish {

// The exchange's write callback captures this, so the object must stay at its address while the
// exchange can write.
ModuleRequests::ModuleRequests(Write write, Answer answer, std::chrono::milliseconds timeout,
                               int retries, std::function<stream::MonoTime()> now)
    : write_(std::move(write)),
      answer_(std::move(answer)),
      now_(std::move(now)),
      exchange_([this](const std::uint8_t* bytes, std::size_t count,
                       std::string&) { return write_(bytes, count); },
                timeout, retries) {}

void ModuleRequests::OnModeCommand(int mode) {
  if (Busy()) return answer_(ErrorPayload("busy: another request waits for its reply"));
  const auto lowByte = static_cast<std::uint8_t>(mode);
  std::vector<std::uint8_t> frame(protocol::kTransmitRoom);
  // The builder writes into a full-size buffer, which then shrinks to the length it returns.
  frame.resize(protocol::BuildModeChangeRequest(lowByte, frame.data()));
  Begin(std::move(frame));
}

void ModuleRequests::OnTargetCommand(float tt, float trh) {
  if (Busy()) return answer_(ErrorPayload("busy: another request waits for its reply"));
  std::vector<std::uint8_t> frame(protocol::kTransmitRoom);
  frame.resize(protocol::BuildWriteTargetRequest(0, tt, trh, frame.data()));
  Begin(std::move(frame));
}

void ModuleRequests::Begin(std::vector<std::uint8_t> frame) {
  pending_ = exchange_.Begin(std::move(frame), now_());
  // If the exchange has already ended inside Begin, the answer goes out now, not at the next
  // event.
  AnswerIfEnded();
}

void ModuleRequests::AnswerIfEnded() {
  if (!pending_ || exchange_.Waiting()) return;
  // Cleared before the callback runs, so later events cannot answer the same request again.
  pending_ = false;
  if (exchange_.GetStatus() == stream::RequestExchange::Status::kReplied) {
    answer_(ReplyPayload(exchange_.Reply()));
  } else {
    answer_(ErrorPayload(exchange_.Failure()));
  }
}

void ModuleRequests::OnRecord(const stream::FrameRecord& record) {
  exchange_.OnRecord(record);
  AnswerIfEnded();
}

void ModuleRequests::OnPortEvent(const stream::PortEvent& event) {
  exchange_.OnPortEvent(event);
  AnswerIfEnded();
}

void ModuleRequests::Tick() {
  exchange_.Tick(now_());
  AnswerIfEnded();
}

std::optional<stream::MonoTime> ModuleRequests::Deadline() const { return exchange_.Deadline(); }

}  // namespace kova::publish
