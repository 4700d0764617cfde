/*
 * Builds JSON text by appending to one string. Each member call first goes through Key or Next,
 * which place the comma and, in an object, the key, then appends the value right behind; nested
 * objects and arrays are copied in as finished text. Strings and keys share one escaping routine.
 */
#include "text/json.h"

#include <cmath>

#include "text/decimal.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace kova::text {
namespace {

void AppendEscape(std::string& out, unsigned byte) {
  out += "\\u";
  out += HexNumber(byte, 4);
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      AppendEscape(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t n = Utf8SequenceLength(p, static_cast<std::size_t>(end - p)); n != 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      // Steps over the whole sequence, and `continue` skips the single-byte step below.
      p += n;
      continue;
    } else {
      AppendEscape(out, c);
    }
    ++p;
  }
  out += '"';
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendString(out, text);
  return out;
}

std::string& JsonObject::Key(std::string_view key) {
  // More than one character means a member is already there, so a comma must separate the next
  // one.
  if (text_.size() > 1) text_ += ',';
  AppendString(text_, key);
  text_ += ':';
  return text_;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  AppendString(Key(key), value);
  return *this;
}

JsonObject& JsonObject::Number(std::string_view key, float value) {
  // JSON has no notation for infinity or NaN, so both are written as null and cannot be told apart
  // on reading.
  Key(key) += std::isfinite(value) ? ShortestDecimal(value) : "null";
  return *this;
}

JsonObject& JsonObject::Int(std::string_view key, std::int64_t value) {
  Key(key) += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Count(std::string_view key, std::uint64_t value) {
  Key(key) += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::Null(std::string_view key) {
  Key(key) += "null";
  return *this;
}

JsonObject& JsonObject::Object(std::string_view key, const JsonObject& value) {
  Key(key) += value.Json();
  return *this;
}

JsonObject& JsonObject::Array(std::string_view key, const JsonArray& value) {
  Key(key) += value.Json();
  return *this;
}

std::string& JsonArray::Next() {
  if (text_.size() > 1) text_ += ',';
  return text_;
}

JsonArray& JsonArray::Text(std::string_view value) {
  AppendString(Next(), value);
  return *this;
}

JsonArray& JsonArray::Object(const JsonObject& value) {
  Next() += value.Json();
  return *this;
}

}  // namespace kova::text
