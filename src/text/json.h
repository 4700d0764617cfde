// The one JSON writer of the program: every JSON line and payload our tools
// print is built here, compact (no blank anywhere: {"a":1,"b":"x"}), its
// members in the order they are added.
// - Strings are quoted; '"' and '\' are escaped with a backslash, LF, CR and
//   TAB as \n, \r, \t, any other byte below 0x20 as \u00NN (upper-case hex).
//   Well-formed UTF-8 passes through as it is; any other byte of 0x80 and up
//   is written as the code point of the same number (\u00NN), so the output
//   is valid JSON (and valid UTF-8) whatever the text held.
// - Numbers: floats as ShortestDecimal writes them, null for an infinity or
//   NaN (which JSON cannot write); integers in decimal.
// - Keys are written as strings are; no check for a key given twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kova::text {

// `text` as a quoted, escaped JSON string.
std::string JsonString(std::string_view text);

class JsonArray;

class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  JsonObject& Number(std::string_view key, float value);
  JsonObject& Int(std::string_view key, std::int64_t value);
  JsonObject& Count(std::string_view key, std::uint64_t value);
  JsonObject& Null(std::string_view key);
  JsonObject& Object(std::string_view key, const JsonObject& value);
  JsonObject& Array(std::string_view key, const JsonArray& value);

  // The object so far, closed: "{}" when nothing was added.
  std::string Json() const { return text_ + '}'; }
  // The same with a line end, for JSON lines.
  std::string Line() const { return text_ + "}\n"; }

 private:
  std::string& Key(std::string_view key);
  std::string text_ = "{";
};

class JsonArray {
 public:
  JsonArray& Text(std::string_view value);
  JsonArray& Object(const JsonObject& value);
  std::string Json() const { return text_ + ']'; }

 private:
  std::string& Next();
  std::string text_ = "[";
};

}  // namespace kova::text
