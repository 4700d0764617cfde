// libFuzzer target: number reading against the C library's strtod (the
// fuzzer runs in the "C" locale) for the decimal syntax both accept, and the
// request builders from the typed values the input gives.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/frame_checks.h"
#include "protocol/numbers.h"
#include "protocol/request_frames.h"

using namespace kova::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // An exactly-sized copy without terminator: ReadDecimal must stop at `end`.
  char* exact = new char[size ? size : 1];
  std::memcpy(exact, text, size);
  const double value = ReadDecimal(exact, exact + size);
  delete[] exact;

  // strtod also reads hexadecimal, inf and nan, which ReadDecimal does not.
  const std::string terminated(text, size);
  if (terminated.find_first_of("xXiInNpP") == std::string::npos) {
    const double reference = std::strtod(terminated.c_str(), nullptr);
    if (std::memcmp(&value, &reference, sizeof value) != 0) std::abort();
  }

  // Typed values from the first and second halves; the frames close properly.
  const std::string first = terminated.substr(0, size / 2);
  const std::string second = terminated.substr(size / 2);
  const float temp = ReadTypedValue(first.c_str());
  const float humidity = ReadTypedValue(second.c_str());
  std::uint8_t out[kTransmitRoom + 16];
  std::memset(out, 0xA5, sizeof out);
  std::size_t n = BuildWriteTargetRequest(0, temp, humidity, out);
  if (n > kMaxRequestLength || n < 4) std::abort();
  if (HexPairToByte(reinterpret_cast<const char*>(out) + n - 4) !=
      Checksum8(out, static_cast<std::uint8_t>(n - 4))) {
    std::abort();
  }
  if (out[n - 2] != '\r' || out[n - 1] != '\n' || out[n] != 0xA5) std::abort();
  n = BuildWriteTargetRequest(2, temp, humidity, out);
  if (n != 15 || Crc16(out, 15) != 0) std::abort();
  return 0;
}
