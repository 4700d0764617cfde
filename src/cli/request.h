// A request and its reply over a port session: the one exchange
// (stream/request_exchange.h) run to its end, the session's wait bounded by
// the exchange's deadline: the request is sent, the stream is read until a
// reply that passes its check carries the request's command letter (data
// frames and other replies are skipped), and the request is sent again when
// none came within the timeout, up to `retries` more times.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/port_session.h"
#include "stream/frame_record.h"

namespace kova::cli {

struct Exchange {
  enum class Status { kReplied, kNoReply, kLost, kStopped, kSendFailed };
  Status status = Status::kNoReply;
  stream::FrameRecord reply;         // with kReplied
  int sends = 0;                     // how many times the request went out
  unsigned long long failedChecks = 0;  // frames whose check failed meanwhile
  std::string failure;               // why there is no reply, one line
};

Exchange RunRequest(PortSession& session, const std::vector<std::uint8_t>& request,
                    std::chrono::milliseconds timeout, int retries);

}  // namespace kova::cli
