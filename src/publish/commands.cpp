// The target payload is read by a small strict reader of just the JSON it
// needs (an object of string keys and number values), bounded by the payload:
// every read checks the position against its end first.
#include "publish/commands.h"

#include <cmath>

#include "protocol/numbers.h"

namespace kova::publish {
namespace {

// Each payload becomes either values or an error text, never both. A mode is judged by its single
// character, while a target goes through Reader, a cursor that only moves forward over text it
// doesn't own. ParseTargetCommand drives the object's grammar and skips white space between
// tokens. A failed String or Number can leave the cursor inside a token, so the caller must give
// up at the first failure.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A JSON string of plain characters (escapes refused: no key needs them).
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Without the cast, a signed char would make bytes from 0x80 up negative and refuse them as
      // control characters.
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      out.push_back(c);
    }
    return std::nullopt;
  }

  // A JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  std::optional<double> Number() {
    const std::size_t start = pos_;
    Take('-');
    // After a leading 0 no further digit is taken: "01" stops before the 1, which the caller then
    // refuses as neither "," nor "}".
    if (!Take('0') && !Digits()) return std::nullopt;
    if (Take('.') && !Digits()) return std::nullopt;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return std::nullopt;
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    return protocol::ReadDecimal(number.data(), number.data() + number.size());
  }

 private:
  bool Digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // False when no digit was there, which is what refuses "1." and "1e+".
    return pos_ > start;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

ModeCommand ParseModeCommand(std::string_view payload) {
  ModeCommand result;
  // The size is tested first, so an empty payload is never indexed; "1" followed by a line feed is
  // refused too.
  if (payload.size() == 1 && payload[0] >= '0' && payload[0] <= '2') {
    result.mode = payload[0] - '0';
  } else {
    result.error = "a mode is 0, 1 or 2";
  }
  return result;
}

TargetCommand ParseTargetCommand(std::string_view payload) {
  TargetCommand result;
  // Clears what was already stored: {"tt": 20, "x": 1} fails at "x" and must not leave 20 behind.
  const auto fail = [&result](const char* message) {
    result.tt.reset();
    result.trh.reset();
    result.error = message;
    return result;
  };
  const char* const form = "a target is {\"tt\": number, \"trh\": number}";
  Reader in(payload);
  in.SkipSpace();
  if (!in.Take('{')) return fail(form);
  for (bool first = true;; first = false) {
    in.SkipSpace();
    if (first && in.Take('}')) return fail(form);
    // A comma leads back here, where a key is required, so a trailing comma is refused.
    const auto key = in.String();
    if (!key) return fail(form);
    in.SkipSpace();
    if (!in.Take(':')) return fail(form);
    in.SkipSpace();
    std::optional<float>* slot = nullptr;
    if (*key == "tt") slot = &result.tt;
    if (*key == "trh") slot = &result.trh;
    if (slot == nullptr) return fail("a target takes only \"tt\" and \"trh\"");
    if (slot->has_value()) return fail("a target names \"tt\" and \"trh\" once each");
    const auto number = in.Number();
    if (!number) return fail("\"tt\" and \"trh\" must be numbers");
    const float value = protocol::RoundToFloat(*number);
    // Tested after rounding: 1e39 is a well-formed number but exceeds the single-precision
    // maximum, about 3.4e38.
    if (!std::isfinite(value)) return fail("\"tt\" and \"trh\" must be finite single-precision numbers");
    *slot = value;
    in.SkipSpace();
    if (in.Take('}')) break;
    if (!in.Take(',')) return fail(form);
  }
  in.SkipSpace();
  if (!in.AtEnd()) return fail(form);
  // {"tt": 20} is well formed and gets this far with trh still empty.
  if (!result.tt || !result.trh) return fail("a target needs both \"tt\" and \"trh\"");
  return result;
}

}  // namespace kova::publish
