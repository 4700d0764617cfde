// Response parser: checks a received frame, shows it in the raw pane, then
// stores and shows what it carries. Text frames are shown before their
// checksum is tested, binary frames only once their CRC has passed.
//
// Bounds: a frame whose length leaves no room for the zero after it
// (length >= capacity) is dropped untouched. Every value is read from the
// frame's payload only, the bytes before its two checksum digits or its two
// CRC bytes, never from the check itself nor from what an earlier frame left
// behind it in the buffer:
// - a text number stops where the checksum digits start at the latest (so
//   "11.50" followed by the digits "68" reads 11.50), and a text field that
//   starts there or later reads as 0;
// - a binary value whose four bytes do not all lie before the CRC reads as 0.
#include "protocol/response_parser.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame_checks.h"
#include "protocol/frame_grammar.h"
#include "protocol/numbers.h"

namespace kova::protocol {
namespace {

constexpr char kDegreeCelsius[] = "\xA1\xC9";  // "℃" in code page 949

// The parsers' formatting buffer: texts are cut at kFormatBufferSize - 1
// characters, as snprintf with that limit would cut them (the longest text
// the formats give from floats is 254 characters, so none is cut).
class FormatBuffer {
 public:
  FormatBuffer& Put(const char* text) {
    const std::size_t room = static_cast<std::size_t>(limit_ - end_);
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(end_, text, n);
    end_ += n;
    return *this;
  }
  FormatBuffer& Fixed(float value, int precision) {
    end_ = FormatFixed(end_, limit_, static_cast<double>(value), precision);
    return *this;
  }
  const char* Text() {
    *end_ = '\0';
    return buffer_;
  }

 private:
  char buffer_[kFormatBufferSize];
  char* end_ = buffer_;
  char* const limit_ = buffer_ + kFormatBufferSize - 1;
};

const char* AsText(const std::uint8_t* frame) { return reinterpret_cast<const char*>(frame); }

// The byte at `offset` of the frame, or 0 past its end.
std::uint8_t ByteAt(const std::uint8_t* frame, std::uint16_t length, std::size_t offset) {
  return offset < length ? frame[offset] : 0;
}

// A number of a text frame from its start offset, read no further than the
// payload's end (where the checksum digits start).
float TextField(const std::uint8_t* frame, std::size_t payloadEnd, std::size_t offset) {
  if (offset >= payloadEnd) return 0.0f;
  return RoundToFloat(ReadDecimal(AsText(frame) + offset, AsText(frame) + payloadEnd));
}

// A binary value at `offset`, when all four of its bytes lie before the CRC.
float BinaryField(const std::uint8_t* frame, std::size_t payloadEnd, std::size_t offset) {
  if (offset + 4 > payloadEnd) return 0.0f;
  return ReadFloatLE(frame + offset);
}

// "T=..., RH=...": the head of both data-frame texts.
void PutTemperatureAndHumidity(FormatBuffer& text, const DeviceReadings& r) {
  text.Put("T=").Fixed(r.T, 1).Put(kDegreeCelsius);
  text.Put(", RH=").Fixed(r.RH, 1).Put("%RH");
}

void ShowTwoValues(FrameView& view, const DeviceReadings& r) {
  FormatBuffer text;
  PutTemperatureAndHumidity(text, r);
  view.SetParsedText(text.Text());
}

void ShowFiveValues(FrameView& view, const DeviceReadings& r) {
  FormatBuffer text;
  PutTemperatureAndHumidity(text, r);
  text.Put(", AH=").Fixed(r.AH, 2).Put("g/m^3");
  text.Put(", TAH=").Fixed(r.TAH, 2).Put("g/m^3");
  text.Put(", DEWP=").Fixed(r.DEWP, 1).Put(kDegreeCelsius);
  view.SetParsedText(text.Text());
}

void ShowTargetSetting(FrameView& view, char letter, const DeviceReadings& r) {
  const char head[] = {letter, '\0'};
  FormatBuffer text;
  text.Put(head).Put(" : tt=").Fixed(r.tt, 1);
  text.Put(", trh=").Fixed(r.trh, 1);
  text.Put(", tah=").Fixed(r.tah, 2);
  view.ShowMessage(text.Text());
}

constexpr std::uint16_t kLongTextFrame = 25;

// Where the two framings differ once a frame has passed its check.
struct Framing {
  float (*field)(const std::uint8_t* frame, std::size_t payloadEnd, std::size_t offset);
  std::size_t data[5];    // offsets of T, RH, AH, TAH, DEWP in a data frame
  bool shortForm;         // below 25 bytes a data frame carries T and RH only
  char letters[3];        // mode change, read target, write target
  const char* modeChanged;
  std::size_t target[3];  // offsets of tt, trh, tah in a target reply
};

constexpr Framing kTextFraming = {
    TextField, {1, 7, 12, 19, 26}, true, {'a', 'b', 'c'}, "a : Mode change o.k", {5, 11, 16}};
constexpr Framing kBinaryFraming = {
    BinaryField, {2, 6, 10, 14, 18}, false, {'f', 'g', 'h'}, "f : Mode change o.k", {5, 9, 13}};

// The values of a checked frame, the same steps in both framings: byte 1
// names the kind, then the fields its kind carries are read.
FrameValues ReadValues(const Framing& f, const std::uint8_t* frame, std::uint16_t length,
                       std::size_t payloadEnd) {
  FrameValues v;
  const std::uint8_t kind = ByteAt(frame, length, kTypeOffset);
  if (kind == kDataMark) {
    v.T = f.field(frame, payloadEnd, f.data[0]);
    v.RH = f.field(frame, payloadEnd, f.data[1]);
    if (f.shortForm && length < kLongTextFrame) {
      v.carries = FrameValues::Carries::TwoReadings;
      return v;
    }
    v.AH = f.field(frame, payloadEnd, f.data[2]);
    v.TAH = f.field(frame, payloadEnd, f.data[3]);
    v.DEWP = f.field(frame, payloadEnd, f.data[4]);
    v.carries = FrameValues::Carries::FiveReadings;
    return v;
  }
  if (kind != kReplyMark) return v;

  v.letter = static_cast<char>(ByteAt(frame, length, kLetterOffset));
  v.carries = FrameValues::Carries::Letter;
  v.modeChanged = v.letter == f.letters[0];
  if (v.letter == f.letters[1] || v.letter == f.letters[2]) {
    v.tt = f.field(frame, payloadEnd, f.target[0]);
    v.trh = f.field(frame, payloadEnd, f.target[1]);
    v.tah = f.field(frame, payloadEnd, f.target[2]);
    v.carries = FrameValues::Carries::Target;
  }
  return v;
}

// The steps after the check: a data frame or a reply turns the indicator
// once, then its values are stored and shown.
void UseValues(FrameView& view, const Framing& f, const FrameValues& v) {
  if (v.carries == FrameValues::Carries::Nothing) return;
  view.ActivityIndicator();
  DeviceReadings& r = view.Readings();

  switch (v.carries) {
    case FrameValues::Carries::TwoReadings:
      r.T = v.T;
      r.RH = v.RH;
      ShowTwoValues(view, r);
      return;
    case FrameValues::Carries::FiveReadings:
      r.T = v.T;
      r.RH = v.RH;
      r.AH = v.AH;
      r.TAH = v.TAH;
      r.DEWP = v.DEWP;
      ShowFiveValues(view, r);
      return;
    case FrameValues::Carries::Letter:
      if (v.modeChanged) view.ShowMessage(f.modeChanged);
      return;
    case FrameValues::Carries::Target:
      r.tt = v.tt;
      r.trh = v.trh;
      r.tah = v.tah;
      ShowTargetSetting(view, v.letter, r);
      return;
    case FrameValues::Carries::Nothing:
      return;
  }
}

}  // namespace

FrameValues ReadAsciiValues(const std::uint8_t* frame, std::uint16_t length) {
  return ReadValues(kTextFraming, frame, length, length >= 4 ? length - 4u : 0);
}

FrameValues ReadBinaryValues(const std::uint8_t* frame, std::uint16_t length) {
  return ReadValues(kBinaryFraming, frame, length, length >= 2 ? length - 2u : 0);
}

void ParseAsciiFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                     std::size_t capacity) {
  if (length >= capacity) return;
  const bool passed = CheckTextFrame(frame, length).passed;
  ParseAsciiFrame(view, frame, length, capacity,
                  {passed, passed ? ReadAsciiValues(frame, length) : FrameValues{}});
}

void ParseBinaryFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                      std::size_t capacity) {
  if (length >= capacity) return;
  const bool passed = CheckBinaryFrame(frame, length).passed;
  ParseBinaryFrame(view, frame, length, capacity,
                   {passed, passed ? ReadBinaryValues(frame, length) : FrameValues{}});
}

void ParseAsciiFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                     std::size_t capacity, const CheckedFrame& checked) {
  if (length >= capacity) return;  // no room for the zero after the frame
  frame[length] = 0;
  view.SetRawText(AsText(frame));
  if (!checked.passed) return;
  UseValues(view, kTextFraming, checked.values);
}

void ParseBinaryFrame(FrameView& view, std::uint8_t* frame, std::uint16_t length,
                      std::size_t capacity, const CheckedFrame& checked) {
  if (length >= capacity) return;  // no room for the zero after the frame
  if (!checked.passed) return;
  frame[length] = 0;
  view.SetRawText(AsText(frame));
  UseValues(view, kBinaryFraming, checked.values);
}

}  // namespace kova::protocol
