// The response parser: a received frame (from a record of the program's
// frame stream, or any frame handed over) is checked, shown in the raw pane,
// and its values are stored in the readings and shown formatted (data frames
// in the parsed pane, command replies in the message pane). The parsers keep no state; what they need of
// the main dialog is the small FrameView interface, so tests use a recording
// fake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova::protocol {

// Values parsed from the module and the typed targets of the write request,
// all single precision.
struct DeviceReadings {
  float T = 0.0f;     // temperature, degrees Celsius
  float RH = 0.0f;    // relative humidity, percent
  float AH = 0.0f;    // absolute humidity, g/m^3
  float TAH = 0.0f;   // target absolute humidity, g/m^3
  float DEWP = 0.0f;  // dew point, degrees Celsius
  float typedTargetTemp = 0.0f;      // edit 1000, written by the write request
  float typedTargetHumidity = 0.0f;  // edit 1001, written by the write request
  float tt = 0.0f;   // module's target temperature, from the last reply
  float trh = 0.0f;  // module's target relative humidity
  float tah = 0.0f;  // module's target absolute humidity
};

// What the parsers need of the main dialog. Texts are zero-terminated narrow
// strings in code page 949 ("\xA1\xC9" is the degree-Celsius sign); the front
// ends convert them for display.
class FrameView {
 public:
  virtual ~FrameView() = default;
  virtual void SetRawText(const char* text) = 0;     // edit 1002, "Raw rxed"
  virtual void SetParsedText(const char* text) = 0;  // edit 1003, "Parsed"
  virtual void ShowMessage(const char* text) = 0;    // static 1007, "msg"
  virtual void ActivityIndicator() = 0;              // one quarter turn
  virtual DeviceReadings& Readings() = 0;
};

// Size of the formatting buffer the texts are written into (terminator included).
inline constexpr std::size_t kFormatBufferSize = 256;

// `frame` points to the frame's first byte inside a writable buffer of
// `capacity` bytes (the receive buffer: 4608 in the program); `length` is the
// count read. A zero byte is written after the frame (text frames always,
// binary ones once the CRC has passed); no byte at or past `capacity` is ever
// read or written, and a length that leaves no room for the zero
// (length >= capacity) drops the frame with no effect at all. Values are read
// from the frame's payload only, the bytes before its checksum digits or CRC:
// a text number stops where the checksum digits begin, and a field that
// starts there or later (a binary value not wholly before the CRC) reads as
// 0, so stale bytes behind the frame are never read.
void ParseAsciiFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                     std::size_t capacity);
void ParseBinaryFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                      std::size_t capacity);

// What a frame that has passed its check carries, read by the parsers' own
// field readers (the parsers store and show exactly these values). Byte 1
// names the kind: a blank a data frame, "c" a reply, anything else nothing.
struct FrameValues {
  enum class Carries {
    Nothing,       // byte 1 neither a blank nor "c": no values, no indicator turn
    TwoReadings,   // a short text data frame: T and RH
    FiveReadings,  // T, RH, AH, TAH, DEWP
    Letter,        // a reply with only its letter: a mode change, or a letter unknown
    Target,        // a read- or write-target reply: letter, tt, trh, tah
  };
  Carries carries = Carries::Nothing;
  float T = 0.0f, RH = 0.0f, AH = 0.0f, TAH = 0.0f, DEWP = 0.0f;
  char letter = '\0';  // byte 4 of a reply (0 when the frame ends before it)
  float tt = 0.0f, trh = 0.0f, tah = 0.0f;
  bool modeChanged = false;  // the letter is its framing's mode-change letter
};

// A frame the receive path has already checked and read (its record): the
// parsers show and store it exactly as above, without checking or reading it
// again. `values` counts only when `passed`.
struct CheckedFrame {
  bool passed = false;
  FrameValues values;
};
void ParseAsciiFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                     std::size_t capacity, const CheckedFrame& checked);
void ParseBinaryFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                      std::size_t capacity, const CheckedFrame& checked);

// The values of a frame of `length` bytes that has passed its check; nothing
// at or past `length` is read. The caller checks the frame first (see
// frame_checks.h, or ParseAsciiFrame/ParseBinaryFrame's check).
FrameValues ReadAsciiValues(const std::uint8_t* frame, std::uint16_t length);
FrameValues ReadBinaryValues(const std::uint8_t* frame, std::uint16_t length);

}  // namespace kova::protocol
