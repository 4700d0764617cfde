// The module's side of the line: the frames the KOVA module sends (data frames
// in its three output modes, replies to the three requests in both framings)
// and the reading of the requests it receives. Shared by the simulator and the
// end-to-end tests, so both agree on every byte.
//
// Text frames put each number at the offset the tool reads it from. Two
// layouts: Separated (the default) closes the last number with a blank before
// the checksum digits, so no reader can take those digits as more of the
// number; Tight is the bare layout (15-byte short and 34-byte long data
// frames, 25-byte replies "b"/"c"), where the checksum digits follow the last
// number directly and the tool must end that number where the checksum begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova::module {

using Frame = std::vector<std::uint8_t>;

enum class Framing { Text, Binary };
enum class TextLayout { Separated, Tight };

// Output modes: 0 short text data frames, 1 long text, 2 binary.
inline constexpr int kModeShortText = 0;
inline constexpr int kModeLongText = 1;
inline constexpr int kModeBinary = 2;

// One measurement as the module holds it (single precision, like the tool).
struct Readings {
  float T = 0.0f;     // degrees Celsius
  float RH = 0.0f;    // percent
  float AH = 0.0f;    // g/m^3
  float TAH = 0.0f;   // g/m^3, from the target setting
  float DEWP = 0.0f;  // degrees Celsius
};

// The module's target setting.
struct TargetSetting {
  float tt = 25.0f;   // target temperature
  float trh = 50.0f;  // target relative humidity
  float tah = 0.0f;   // target absolute humidity, computed from tt and trh
};

// Data frames. Short text: "$", T "%5.1f" from offset 1, RH "%4.1f" from 7.
// Long text adds AH "%5.2f" from 12, TAH "%5.2f" from 19, DEWP "%4.1f" from 26.
// Binary: "#", blank, five little-endian floats, CRC.
Frame BuildShortTextData(const Readings& r, TextLayout layout = TextLayout::Separated);
Frame BuildLongTextData(const Readings& r, TextLayout layout = TextLayout::Separated);
Frame BuildBinaryData(const Readings& r);
// Mode 2 or more: binary.
Frame BuildDataFrame(int mode, const Readings& r, TextLayout layout = TextLayout::Separated);

// Replies. Mode change: "$cmda" with the mode digit, or "#cmdf" with the mode
// byte. Read target "b"/"g" and write target "c"/"h": tt from offset 5, trh
// from 11, tah from 16 (text) or three floats from offset 5 (binary).
Frame BuildModeReply(Framing framing, int mode);
Frame BuildReadTargetReply(Framing framing, const TargetSetting& s,
                           TextLayout layout = TextLayout::Separated);
Frame BuildWriteTargetReply(Framing framing, const TargetSetting& s,
                            TextLayout layout = TextLayout::Separated);

// Makes the frame's own check fail: the checksum digits (text) or the CRC
// bytes (binary) are changed; the rest stays as it was.
void CorruptCheck(Frame& frame);

// A run of `length` bytes (at least 1) whose first byte is neither "$" nor
// "#", drawn from `randomBits` (one call per byte).
template <class Next>
Frame BuildGarbage(std::size_t length, Next&& randomBits) {
  Frame g;
  for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
    g.push_back(static_cast<std::uint8_t>(randomBits() & 0xFF));
  }
  if (g[0] == '$' || g[0] == '#') g[0] = '?';
  return g;
}

// A request as the module understood it.
enum class RequestKind { ModeChange, ReadTarget, WriteTarget };
struct Request {
  RequestKind kind = RequestKind::ModeChange;
  Framing framing = Framing::Text;
  int mode = 0;               // mode change: 0, 1, or 2 for binary output
  float temp = 0.0f;          // write target
  float humidity = 0.0f;      // write target
};

// What the reader found in the received bytes, in order.
struct Received {
  enum class Kind { Request, BadCheck, Garbage };
  Kind kind = Kind::Garbage;
  Frame bytes;                // exactly the bytes this item covers
  Request request;            // Kind::Request only
};

// Finds requests in the bytes from the tool, which may arrive in any pieces.
// A frame whose checksum or CRC fails is reported as BadCheck and ignored by
// the module; bytes outside any frame are reported as Garbage.
class RequestReader {
 public:
  // Longest text request accepted; longer runs without CR LF are garbage.
  static constexpr std::size_t kMaxTextRequest = 128;

  void Feed(const std::uint8_t* data, std::size_t count, std::vector<Received>& out);
  // Reports whatever partial frame is held as garbage and forgets it (the
  // simulator calls it when the line has been quiet for a while).
  void Flush(std::vector<Received>& out);
  bool HasPartial() const { return !pending_.empty(); }

 private:
  void Scan(std::vector<Received>& out);
  Frame pending_;
};

// Lower-case hexadecimal of the bytes, two digits each, no separator.
std::string Hex(const Frame& bytes);
std::string Hex(const std::uint8_t* data, std::size_t count);

// One-line description of a frame the module sends or receives, for logs.
std::string Describe(const Received& item);

}  // namespace kova::module
