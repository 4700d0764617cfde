// A request and its reply, for every front end that waits for the module's
// answer (kova's request commands, kova publish's commands from MQTT): the
// request is written, the records are watched until a reply that passes its
// check carries the request's command letter (data frames, other replies and
// damaged frames are skipped, the damaged ones counted), and the request is
// written again when none came within the timeout, up to `retries` more
// times. A lost port or a failed write ends it. Event-driven: it observes the
// port's records and events, and its owner calls Tick at Deadline; a caller
// that blocks waits for records until Deadline and ticks in its loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stream/link_stats.h"

namespace kova::stream {

class RequestExchange : public RecordObserver {
 public:
  // Writes the request to the port; false when the write failed, with
  // `reason` saying why (without the port's name), or left empty.
  using Write = std::function<bool(const std::uint8_t* bytes, std::size_t count, std::string& reason)>;

  enum class Status {
    kIdle,         // nothing begun
    kWaiting,      // written, its reply awaited
    kReplied,      // Reply() holds the reply
    kNoReply,      // none within the timeout after every send
    kLost,         // the port was lost meanwhile
    kWriteFailed,  // the request could not be written
  };

  // `port` names the port in the messages ("COM3"); a port event with a
  // name sets it too.
  RequestExchange(Write write, std::chrono::milliseconds timeout, int retries, std::string port = {});

  // Writes `request` (its command letter at byte 4) and waits from `now`;
  // false, with nothing written, while another request waits.
  bool Begin(std::vector<std::uint8_t> request, MonoTime now);
  // At or after Deadline: writes again, or ends with kNoReply after the last.
  void Tick(MonoTime now);
  std::optional<MonoTime> Deadline() const;
  bool Waiting() const { return status_ == Status::kWaiting; }

  Status GetStatus() const { return status_; }
  const FrameRecord& Reply() const { return reply_; }
  int Sends() const { return sends_; }
  unsigned long long FailedChecks() const { return failedChecks_; }
  // Why it ended without a reply, one line for a person:
  //   no reply from the module on COM3 within 1000 ms after 3 sends; no frame
  //   with a failed check arrived   (or "; 2 frame(s) with a failed check arrived")
  //   COM3 lost: the device hung up
  //   cannot write the request to COM3: the device hung up
  // Empty while waiting and after a reply.
  const std::string& Failure() const { return failure_; }

  void OnRecord(const FrameRecord& record) override;
  void OnPortEvent(const PortEvent& event) override;

 private:
  void Send(MonoTime now);
  void End(Status status, std::string failure);

  Write write_;
  std::chrono::milliseconds timeout_;
  int retries_;
  std::string port_;

  std::vector<std::uint8_t> request_;
  char letter_ = 0;
  Status status_ = Status::kIdle;
  FrameRecord reply_;
  int sends_ = 0;
  unsigned long long failedChecks_ = 0;
  MonoTime deadline_{};
  std::string failure_;
};

}  // namespace kova::stream
