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

// The target a text reply to the read-target and write-target requests can
// carry back as written. Its fields start at fixed bytes (tt at 5, trh at 11,
// tah at 16), and a number is read up to the first byte that cannot continue
// it, so a field holds its number and at least one byte that ends it: tt at
// most 5 characters with one decimal ("-99.9" to "999.9"), trh at most 4
// ("0.0" to "99.9", a relative humidity never being below 0). A value is
// judged by its one-decimal text ("%.1f"), as the text request writes it:
// 999.94 fits, 999.95 ("1000.0") does not. The dialog sends whatever is
// typed; kova refuses what does not fit unless forced.
inline constexpr const char* kTargetTempRange = "-99.9 to 999.9";
inline constexpr const char* kTargetHumidityRange = "0 to 99.9";
bool TargetTempFitsReply(float targetTemp);
bool TargetHumidityFitsReply(float targetHumidity);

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
