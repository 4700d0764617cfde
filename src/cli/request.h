// A request and its reply: the request's bytes are sent, the stream is read
// until a reply that passes its check carries the request's command letter
// (data frames and other replies are skipped), and the request is sent again
// when none came within the timeout, up to `retries` more times.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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
};

Exchange RunRequest(PortSession& session, const std::vector<std::uint8_t>& request,
                    std::chrono::milliseconds timeout, int retries);

}  // namespace kova::cli
