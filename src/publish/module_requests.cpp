#include "publish/module_requests.h"

#include "protocol/request_frames.h"
#include "publish/payloads.h"

namespace kova::publish {

ModuleRequests::ModuleRequests(Write write, Answer answer, std::chrono::milliseconds timeout,
                               int retries, std::function<stream::MonoTime()> now)
    : write_(std::move(write)),
      answer_(std::move(answer)),
      timeout_(timeout),
      retries_(retries),
      now_(std::move(now)) {}

void ModuleRequests::OnModeCommand(int mode) {
  if (Busy()) return answer_(ErrorPayload("busy: another request waits for its reply"));
  const auto lowByte = static_cast<std::uint8_t>(mode);
  std::vector<std::uint8_t> frame(protocol::kTransmitRoom);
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
  letter_ = protocol::CommandLetterOf(frame.data(), frame.size());
  frame_ = std::move(frame);
  sendsLeft_ = 1 + retries_;
  sawBad_ = false;
  Send();
}

void ModuleRequests::Send() {
  --sendsLeft_;
  deadline_ = now_() + timeout_;
  if (!write_(frame_.data(), frame_.size())) Fail("cannot write the request to the port");
}

void ModuleRequests::Fail(const std::string& message) {
  letter_ = 0;
  answer_(ErrorPayload(message));
}

void ModuleRequests::OnRecord(const stream::FrameRecord& record) {
  if (!Busy() || !record.IsFrame()) return;
  if (!record.Passed()) {
    sawBad_ = true;
    return;
  }
  if (record.kind != stream::Kind::Reply || record.command != letter_) return;
  letter_ = 0;
  answer_(ReplyPayload(record));
}

void ModuleRequests::OnPortEvent(const stream::PortEvent& event) {
  if (Busy() && event.type == stream::PortEvent::Type::Lost) Fail("the port was lost: " + event.reason);
}

void ModuleRequests::Tick() {
  if (!Busy() || now_() < deadline_) return;
  if (sendsLeft_ > 0) return Send();
  Fail(std::string("no reply from the module within ") + std::to_string(timeout_.count()) +
       " ms, sent " + std::to_string(1 + retries_) + " times" +
       (sawBad_ ? " (frames with a failed check arrived)" : " (no frame with a failed check arrived)"));
}

std::optional<stream::MonoTime> ModuleRequests::Deadline() const {
  if (!Busy()) return std::nullopt;
  return deadline_;
}

}  // namespace kova::publish
