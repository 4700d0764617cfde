// Commands carried to the module for `kova publish --allow-commands`: the
// request is built and sent exactly as `kova mode` and `kova write-target`
// send it (mode M in the framing M selects, the target in the text framing),
// and the reply with the request's command letter is awaited for `timeout`,
// the request sent again up to `retries` times. The reply's record, or
// {"error": ...}, goes to the answer callback. One request at a time: a
// command that arrives while one waits is answered with an error.
// Event-driven over the one request exchange (stream/request_exchange.h): it
// sees the stream's records, and the loop calls Tick at Deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "publish/publisher.h"
#include "stream/link_stats.h"
#include "stream/request_exchange.h"

namespace kova::publish {

class ModuleRequests : public CommandSink, public stream::RecordObserver {
 public:
  // Writes a request to the port; false when the write failed.
  using Write = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;
  using Answer = std::function<void(const std::string& payload)>;

  ModuleRequests(Write write, Answer answer, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                 int retries = 2, std::function<stream::MonoTime()> now = [] {
                   return std::chrono::steady_clock::now();
                 });

  void OnModeCommand(int mode) override;
  void OnTargetCommand(float tt, float trh) override;
  void OnRecord(const stream::FrameRecord& record) override;
  void OnPortEvent(const stream::PortEvent& event) override;

  void Tick();
  std::optional<stream::MonoTime> Deadline() const;
  bool Busy() const { return exchange_.Waiting(); }

 private:
  void Begin(std::vector<std::uint8_t> frame);
  // Answers once the exchange has ended.
  void AnswerIfEnded();

  Write write_;
  Answer answer_;
  std::function<stream::MonoTime()> now_;
  stream::RequestExchange exchange_;
  bool pending_ = false;  // a request begun and not yet answered
};

}  // namespace kova::publish
