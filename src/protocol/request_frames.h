// The three requests of the tool (mode change, read target, write target) in
// the text framing ("$", checksum digits, CR LF) and the binary framing ("#",
// CRC-16), built from the low byte of the Target mode selection and the typed
// target values alone: no window and no port are needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova::protocol {

// No request is longer than this (write target in the text framing with
// -3e38 in both edits).
inline constexpr std::size_t kMaxRequestLength = 95;

// A low byte of 0 or 1 selects the text framing, anything else the binary one.
constexpr bool IsTextFraming(std::uint8_t targetModeLowByte) { return targetModeLowByte < 2; }

// Each builder writes its frame from out[0] and returns its length. `out` must
// have room for at least kTransmitRoom bytes (the slot's transmit buffer has 4096).
inline constexpr std::size_t kTransmitRoom = 256;
std::size_t BuildModeChangeRequest(std::uint8_t targetModeLowByte, std::uint8_t* out);
std::size_t BuildReadTargetRequest(std::uint8_t targetModeLowByte, std::uint8_t* out);
std::size_t BuildWriteTargetRequest(std::uint8_t targetModeLowByte, float targetTemp,
                                    float targetHumidity, std::uint8_t* out);

// The command letter a request carries (its fifth byte), which its reply
// carries too; 0 when the request is too short.
constexpr char CommandLetterOf(const std::uint8_t* request, std::size_t length) {
  return length > 4 ? static_cast<char>(request[4]) : '\0';
}

// Size of the buffer a typed value is fetched into, terminator included: only
// the first 9 characters of an edit's text count.
inline constexpr int kTypedValueBufferSize = 10;

// A typed value as the write request reads it: the zero-terminated text, of
// which only the first 9 characters count (as the edit's fetch buffer cuts
// it; cutting it before the call changes nothing), converted as atof does
// with "." as the decimal point, rounded to single precision; no number gives
// 0.0.
float ReadTypedValue(const char* text);

}  // namespace kova::protocol
