// Request frames: "$cmd" or "#cmd", the command letter, the payload, then the
// text tail (checksum as two uppercase hex digits, CR LF) or the binary tail
// (the Crc16 result, high-order byte first).
#include "protocol/request_frames.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "protocol/frame_checks.h"
#include "protocol/numbers.h"
#include "text/hex.h"

namespace kova::protocol {
namespace {

// Writes the head "$cmd<letter>" or "#cmd<letter>"; returns its length.
std::size_t PutHead(std::uint8_t* out, bool text, char letter) {
  out[0] = text ? '$' : '#';
  out[1] = 'c';
  out[2] = 'm';
  out[3] = 'd';
  out[4] = static_cast<std::uint8_t>(letter);
  return 5;
}

// Checksum8 of out[0..length), two uppercase digits, CR LF.
std::size_t PutTextTail(std::uint8_t* out, std::size_t length) {
  const std::uint8_t sum = Checksum8(out, static_cast<std::uint8_t>(length));
  out[length] = static_cast<std::uint8_t>(text::HexDigit(static_cast<unsigned>(sum) >> 4));
  out[length + 1] = static_cast<std::uint8_t>(text::HexDigit(sum));
  out[length + 2] = '\r';
  out[length + 3] = '\n';
  return length + 4;
}

// Crc16 of out[0..length), high-order byte first.
std::size_t PutBinaryTail(std::uint8_t* out, std::size_t length) {
  const std::uint16_t crc = Crc16(out, static_cast<std::uint16_t>(length));
  out[length] = static_cast<std::uint8_t>(crc >> 8);
  out[length + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  return length + 2;
}

// The float's four bytes, least significant first.
std::size_t PutFloatLE(std::uint8_t* out, std::size_t at, float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return at + 4;
}

}  // namespace

std::size_t BuildModeChangeRequest(std::uint8_t targetModeLowByte, std::uint8_t* out) {
  if (IsTextFraming(targetModeLowByte)) {
    std::size_t n = PutHead(out, true, 'a');
    out[n++] = static_cast<std::uint8_t>('0' + targetModeLowByte);
    return PutTextTail(out, n);
  }
  std::size_t n = PutHead(out, false, 'f');
  out[n++] = targetModeLowByte;  // the plain number, not a digit
  return PutBinaryTail(out, n);
}

std::size_t BuildReadTargetRequest(std::uint8_t targetModeLowByte, std::uint8_t* out) {
  if (IsTextFraming(targetModeLowByte)) return PutTextTail(out, PutHead(out, true, 'b'));
  return PutBinaryTail(out, PutHead(out, false, 'g'));
}

std::size_t BuildWriteTargetRequest(std::uint8_t targetModeLowByte, float targetTemp,
                                    float targetHumidity, std::uint8_t* out) {
  if (IsTextFraming(targetModeLowByte)) {
    // "$cmdc %.1f %.1f" with a limit of 256 bytes, terminator included; from
    // floats it is at most 91 characters long.
    char payload[kTransmitRoom];
    char* const limit = payload + sizeof payload - 1;
    char* p = payload;
    std::memcpy(p, "$cmdc ", 6);
    p += 6;
    p = FormatFixed(p, limit, static_cast<double>(targetTemp), 1);
    if (p < limit) *p++ = ' ';
    p = FormatFixed(p, limit, static_cast<double>(targetHumidity), 1);
    const auto length = static_cast<std::size_t>(p - payload);
    std::memcpy(out, payload, length);
    return PutTextTail(out, length);
  }
  std::size_t n = PutHead(out, false, 'h');
  n = PutFloatLE(out, n, targetTemp);
  n = PutFloatLE(out, n, targetHumidity);
  return PutBinaryTail(out, n);
}

float ReadTypedValue(const char* text) {
  // Only what fits the edit's fetch buffer counts, terminator excluded.
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(kTypedValueBufferSize - 1) && text[n] != '\0') ++n;
  return RoundToFloat(ReadDecimal(text, text + n));
}

namespace {

// The one-decimal text of a value, as the text request writes it.
std::string OneDecimal(float value) {
  std::string text;
  AppendFixed(text, static_cast<double>(value), 1);
  return text;
}

}  // namespace

bool TargetTempFitsReply(float targetTemp) {
  return std::isfinite(targetTemp) && OneDecimal(targetTemp).size() <= 5;
}

bool TargetHumidityFitsReply(float targetHumidity) {
  const std::string text = OneDecimal(targetHumidity);
  return std::isfinite(targetHumidity) && text.size() <= 4 && text[0] != '-';
}

}  // namespace kova::protocol
