// libFuzzer target: the binary-frame parser on a full receive buffer with
// stale contents behind the frame.
#include "frame_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kova::fuzz::RunParser(data, size, &kova::protocol::ParseBinaryFrame, false);
}
