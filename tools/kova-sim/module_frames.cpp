// Module-side frames: building what the module sends, reading what it receives.
#include "module_frames.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "protocol/frame_checks.h"
#include "text/hex.h"

namespace kova::module {
namespace {

using protocol::Checksum8;
using protocol::Crc16;
using protocol::ReadFloatLE;

// Outgoing frames are filled from the start byte onwards and closed last by CloseText() or
// CloseBinary(), because the check covers everything before it. In the other direction
// RequestReader collects bytes in pending_, and Scan() cuts them at start bytes, at CR LF or by
// the length that a binary letter implies. ReadText() and ReadBinary() then verify the check
// before they interpret letter and payload. Each byte fed ends up in exactly one Received item or
// stays in pending_ for the next Feed() or Flush().
void AppendText(Frame& f, const char* text) {
  f.insert(f.end(), text, text + std::strlen(text));
}

// Closes a text frame: the checksum of everything so far as two upper-case
// hexadecimal digits, then CR LF. Text frames stay far below 256 bytes, so the
// 8-bit count covers the whole frame.
void CloseText(Frame& f) {
  const std::uint8_t sum = Checksum8(f.data(), static_cast<std::uint8_t>(f.size()));
  f.push_back(static_cast<std::uint8_t>(text::HexDigit(static_cast<unsigned>(sum) >> 4u)));
  f.push_back(static_cast<std::uint8_t>(text::HexDigit(static_cast<unsigned>(sum))));
  f.push_back('\r');
  f.push_back('\n');
}

// Closes a binary frame: high-order byte of the Crc16 result first.
void CloseBinary(Frame& f) {
  const std::uint16_t crc = Crc16(f.data(), static_cast<std::uint16_t>(f.size()));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

// Shifting the bit pattern makes the order independent of the host: 25.0f is 0x41C80000 and goes
// out as 00 00 C8 41.
void AppendFloatLE(Frame& f, float v) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
}

double D(float v) { return static_cast<double>(v); }

// The blank that closes the last number of a Separated text frame.
void EndNumbers(Frame& f, TextLayout layout) {
  if (layout == TextLayout::Separated) f.push_back(' ');
}

// Read and write replies differ only in their letter; binary framing ignores the layout. With 25,
// 50 and 0 the text body is "$cmdb 25.0 50.0  0.00", 21 characters, which the checksum and CR LF
// bring to 25 in the Tight layout.
Frame TargetReply(Framing framing, char textLetter, char binaryLetter, const TargetSetting& s,
                  TextLayout layout) {
  Frame f;
  if (framing == Framing::Text) {
    char body[96];
    std::snprintf(body, sizeof body, "$cmd%c%5.1f %4.1f %5.2f", textLetter, D(s.tt), D(s.trh),
                  D(s.tah));
    AppendText(f, body);
    EndNumbers(f, layout);
    CloseText(f);
  } else {
    AppendText(f, "#cmd");
    f.push_back(static_cast<std::uint8_t>(binaryLetter));
    AppendFloatLE(f, s.tt);
    AppendFloatLE(f, s.trh);
    AppendFloatLE(f, s.tah);
    CloseBinary(f);
  }
  return f;
}

bool IsStart(std::uint8_t c) { return c == '$' || c == '#'; }

// The two numbers of a text write-target payload (" 25.0 50.0"), blank
// separated, "." as the decimal point whatever the locale.
bool ReadTwoNumbers(const std::uint8_t* begin, const std::uint8_t* end, float& a, float& b) {
  const char* p = reinterpret_cast<const char*>(begin);
  const char* e = reinterpret_cast<const char*>(end);
  float* outs[2] = {&a, &b};
  for (float* out : outs) {
    while (p < e && *p == ' ') ++p;
    double v = 0.0;
    auto [next, ec] = std::from_chars(p, e, v);
    if (ec != std::errc() || next == p) return false;
    *out = static_cast<float>(v);
    p = next;
  }
  while (p < e && *p == ' ') ++p;
  // Only blanks may follow the second number, so a third one makes the payload invalid.
  return p == e;
}

// Text request "$cmd" letter payload hh CR LF, `n` bytes ending with CR LF.
Received ReadText(const std::uint8_t* f, std::size_t n) {
  // The kind starts as Garbage, so an early return that does not set it reports these bytes as
  // garbage.
  Received r;
  r.bytes.assign(f, f + n);
  // The shortest is "$cmdb" with two digits and CR LF, 5 + 2 + 2 = 9 bytes; past this test f[4]
  // and f[n - 4] are in range.
  if (n < 9) return r;  // shorter than the shortest request: garbage
  const int hi = text::HexValue(static_cast<char>(f[n - 4]));
  const int lo = text::HexValue(static_cast<char>(f[n - 3]));
  const std::uint8_t sum = Checksum8(f, static_cast<std::uint8_t>(n - 4));
  if (hi < 0 || lo < 0 || n - 4 > 255 || static_cast<int>(sum) != hi * 16 + lo) {
    r.kind = Received::Kind::BadCheck;
    return r;
  }
  if (std::memcmp(f + 1, "cmd", 3) != 0) return r;
  const std::uint8_t* payload = f + 5;
  const std::uint8_t* payloadEnd = f + (n - 4);
  Request q;
  q.framing = Framing::Text;
  switch (f[4]) {
    case 'a':
      if (payloadEnd - payload != 1 || payload[0] < '0' || payload[0] > '9') return r;
      q.kind = RequestKind::ModeChange;
      // Digits 2 to 9 all select binary output: a 7 is stored as mode 2.
      q.mode = std::min(payload[0] - '0', kModeBinary);
      break;
    case 'b':
      if (payload != payloadEnd) return r;
      q.kind = RequestKind::ReadTarget;
      break;
    case 'c':
      if (!ReadTwoNumbers(payload, payloadEnd, q.temp, q.humidity)) return r;
      q.kind = RequestKind::WriteTarget;
      break;
    default:
      return r;
  }
  r.kind = Received::Kind::Request;
  r.request = q;
  return r;
}

// Five bytes of "#cmd" and letter, the payload, and two of CRC: 5 + 1 + 2 = 8 for a mode byte, 7
// with no payload, 5 + 8 + 2 = 15 for two floats. Zero means no such request.
std::size_t BinaryLength(std::uint8_t letter) {
  switch (letter) {
    case 'f': return 8;
    case 'g': return 7;
    case 'h': return 15;
    default: return 0;
  }
}

Received ReadBinary(const std::uint8_t* f, std::size_t n) {
  Received r;
  r.bytes.assign(f, f + n);
  // The CRC runs over the frame including its own two bytes, which must leave zero, so no stored
  // value is compared.
  if (Crc16(f, static_cast<std::uint16_t>(n)) != 0) {
    r.kind = Received::Kind::BadCheck;
    return r;
  }
  Request q;
  q.framing = Framing::Binary;
  switch (f[4]) {
    case 'f':
      q.kind = RequestKind::ModeChange;
      q.mode = std::min(static_cast<int>(f[5]), kModeBinary);
      break;
    case 'g':
      q.kind = RequestKind::ReadTarget;
      break;
    // Only 'h' gets here, because Scan() passes on just the letters for which BinaryLength() is
    // not zero.
    default:
      q.kind = RequestKind::WriteTarget;
      q.temp = ReadFloatLE(f + 5);
      q.humidity = ReadFloatLE(f + 9);
      break;
  }
  r.kind = Received::Kind::Request;
  r.request = q;
  return r;
}

}  // namespace

Frame BuildShortTextData(const Readings& r, TextLayout layout) {
  char body[64];
  std::snprintf(body, sizeof body, "$%5.1f %4.1f", D(r.T), D(r.RH));
  Frame f;
  AppendText(f, body);
  EndNumbers(f, layout);
  CloseText(f);
  return f;
}

Frame BuildLongTextData(const Readings& r, TextLayout layout) {
  char body[128];
  // The double blanks hold the offsets: AH fills 12 to 16, so TAH starts at 19, fills up to 23,
  // and DEWP starts at 26.
  std::snprintf(body, sizeof body, "$%5.1f %4.1f %5.2f  %5.2f  %4.1f", D(r.T), D(r.RH), D(r.AH),
                D(r.TAH), D(r.DEWP));
  Frame f;
  AppendText(f, body);
  EndNumbers(f, layout);
  CloseText(f);
  return f;
}

Frame BuildBinaryData(const Readings& r) {
  Frame f{'#', ' '};
  AppendFloatLE(f, r.T);
  AppendFloatLE(f, r.RH);
  AppendFloatLE(f, r.AH);
  AppendFloatLE(f, r.TAH);
  AppendFloatLE(f, r.DEWP);
  CloseBinary(f);
  return f;
}

Frame BuildDataFrame(int mode, const Readings& r, TextLayout layout) {
  if (mode == kModeShortText) return BuildShortTextData(r, layout);
  if (mode == kModeLongText) return BuildLongTextData(r, layout);
  return BuildBinaryData(r);
}

Frame BuildModeReply(Framing framing, int mode) {
  Frame f;
  if (framing == Framing::Text) {
    AppendText(f, "$cmda");
    f.push_back(static_cast<std::uint8_t>('0' + std::clamp(mode, 0, 9)));
    CloseText(f);
  } else {
    AppendText(f, "#cmdf");
    // Without the clamp the cast would wrap, turning 300 into 44 instead of 255.
    f.push_back(static_cast<std::uint8_t>(std::clamp(mode, 0, 255)));
    CloseBinary(f);
  }
  return f;
}

Frame BuildReadTargetReply(Framing framing, const TargetSetting& s, TextLayout layout) {
  return TargetReply(framing, 'b', 'g', s, layout);
}

Frame BuildWriteTargetReply(Framing framing, const TargetSetting& s, TextLayout layout) {
  return TargetReply(framing, 'c', 'h', s, layout);
}

void CorruptCheck(Frame& frame) {
  if (frame.size() < 4) return;
  if (frame[0] == '$') {
    // Replace the first checksum digit by another hexadecimal digit.
    std::uint8_t& d = frame[frame.size() - 4];
    // The digit is sure to change: '0' becomes '1' and anything else becomes '0'.
    d = (d == '0') ? '1' : '0';
  } else {
    frame[frame.size() - 1] ^= 0x5A;
  }
}

void RequestReader::Feed(const std::uint8_t* data, std::size_t count, std::vector<Received>& out) {
  pending_.insert(pending_.end(), data, data + count);
  Scan(out);
}

void RequestReader::Flush(std::vector<Received>& out) {
  if (pending_.empty()) return;
  Received g;
  g.bytes = std::move(pending_);
  // A moved-from vector need not be empty, and HasPartial() relies on this one being so.
  pending_.clear();
  out.push_back(std::move(g));
}

// Each pass either moves pos forward or stops to wait for more bytes. pending_ stays untouched
// until the end, since p points into it.
void RequestReader::Scan(std::vector<Received>& out) {
  std::size_t pos = 0;
  auto emitGarbageTo = [&](std::size_t end) {
    Received g;
    g.bytes.assign(pending_.begin() + static_cast<std::ptrdiff_t>(pos),
                   pending_.begin() + static_cast<std::ptrdiff_t>(end));
    out.push_back(std::move(g));
    pos = end;
  };
  // The next start byte after `from`, or the end of what is held.
  auto nextStart = [&](std::size_t from) {
    std::size_t i = from;
    while (i < pending_.size() && !IsStart(pending_[i])) ++i;
    return i;
  };
  while (pos < pending_.size()) {
    const std::uint8_t* p = pending_.data() + pos;
    const std::size_t avail = pending_.size() - pos;
    if (!IsStart(p[0])) {
      emitGarbageTo(nextStart(pos));
      continue;
    }
    if (p[0] == '$') {
      // A text request ends with CR LF; another start byte first means the
      // frame was cut short.
      std::size_t i = 1;
      bool done = false;
      while (i < avail && i < kMaxTextRequest) {
        if (IsStart(p[i])) break;
        if (p[i] == '\n' && p[i - 1] == '\r') {
          done = true;
          break;
        }
        ++i;
      }
      if (done) {
        out.push_back(ReadText(p, i + 1));
        pos += i + 1;
      } else if (i < avail || i >= kMaxTextRequest) {
        // The byte at i is left for the next pass: in "$cm$cmdb" the first three bytes are garbage
        // and the second "$" starts a fresh request.
        emitGarbageTo(pos + i);
      } else {
        break;  // wait for the rest
      }
      continue;
    }
    // Binary request: its letter gives its length.
    if (avail < 5) break;
    const std::size_t need = BinaryLength(p[4]);
    if (std::memcmp(p + 1, "cmd", 3) != 0 || need == 0) {
      // The search starts one byte further on, because pos itself holds a start byte and would be
      // found again without end.
      emitGarbageTo(nextStart(pos + 1));
      continue;
    }
    if (avail < need) break;
    // A "$" or "#" inside the payload does not cut a binary request short, as its length alone
    // decides where it ends.
    out.push_back(ReadBinary(p, need));
    pos += need;
  }
  // What remains is an unfinished request, now at the front for the next Feed().
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::string Hex(const std::uint8_t* data, std::size_t count) {
  return text::HexBytes({data, count}, text::HexCase::Lower);
}

std::string Hex(const Frame& bytes) { return Hex(bytes.data(), bytes.size()); }

std::string Describe(const Received& item) {
  if (item.kind == Received::Kind::BadCheck) return "request with a bad check, ignored";
  if (item.kind == Received::Kind::Garbage) return "bytes outside any request, ignored";
  const Request& q = item.request;
  const char* framing = q.framing == Framing::Text ? "text" : "binary";
  char text[160];
  switch (q.kind) {
    case RequestKind::ModeChange:
      std::snprintf(text, sizeof text, "mode-change request (%s), mode %d", framing, q.mode);
      break;
    case RequestKind::ReadTarget:
      std::snprintf(text, sizeof text, "read-target request (%s)", framing);
      break;
    case RequestKind::WriteTarget:
      std::snprintf(text, sizeof text, "write-target request (%s), tt=%g trh=%g", framing,
                    D(q.temp), D(q.humidity));
      break;
  }
  return text;
}

}  // namespace kova::module
