// The JSON writer: string escapes (controls, quotes, well-formed and
// ill-formed UTF-8), numbers as the record writers give them, and objects
// and arrays built compact in the order of their members.
#include "text/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kova::text {
namespace {

TEST(JsonString, EscapesAndPassesThrough) {
  const struct {
    const char* name;
    // A std::string so that the row with a NUL inside keeps all three of its characters.
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", "plain", "\"plain\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", "\n\r\t", "\"\\n\\r\\t\""},
      {"other controls as upper-case \\u00NN", "\x01\x1F\x08\x0C", "\"\\u0001\\u001F\\u0008\\u000C\""},
      {"NUL inside", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"DEL and slash as they are", "\x7F/", "\"\x7F/\""},
      {"valid UTF-8 passes", "caf\xC3\xA9 \xE2\x84\x83 \xF0\x9F\x99\x82", "\"caf\xC3\xA9 \xE2\x84\x83 \xF0\x9F\x99\x82\""},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      // Bytes that are no UTF-8 are written as code points of their value.
      {"code page 949 degree sign", "\xA1\xC9", "\"\\u00A1\\u00C9\""},
      {"cut sequence at the end", "x\xE2\x84", "\"x\\u00E2\\u0084\""},
      {"cut sequence before ASCII", "\xE2\x84x", "\"\\u00E2\\u0084x\""},
      {"overlong form", "\xC0\xAF", "\"\\u00C0\\u00AF\""},
      {"overlong three bytes", "\xE0\x80\xAF", "\"\\u00E0\\u0080\\u00AF\""},
      {"surrogate", "\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
      {"lone continuation byte", "\x80", "\"\\u0080\""},
      {"0xFF", "\xFF", "\"\\u00FF\""},
      {"valid after invalid", "\xFF\xC3\xA9", "\"\\u00FF\xC3\xA9\""},
  };
  // The refused sequences are near misses. C0 AF and E0 80 AF would both decode to '/' (0x2F),
  // which has a one-byte form; ED A0 80 would be the surrogate U+D800; F4 90 80 80 would be
  // U+110000, one past the accepted F4 8F BF BF. Each bad byte is escaped by itself, so reading
  // resumes at the next one: after FF, the pair C3 A9 still passes unchanged.
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.name;
}

TEST(JsonObject, MembersInOrderWithoutBlanks) {
  EXPECT_EQ(JsonObject().Json(), "{}");
  EXPECT_EQ(JsonObject().Line(), "{}\n");
  JsonObject o;
  o.Text("time", "2026-12-31T09:15:02.123+09:00").Number("T", 25.3f).Number("RH", -0.0f);
  // The count is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly, so
  // it must be written as an unsigned integer.
  o.Int("n", -42).Count("frames_ok", 18446744073709551615ull).Null("last_good");
  EXPECT_EQ(o.Json(),
            "{\"time\":\"2026-12-31T09:15:02.123+09:00\",\"T\":25.3,\"RH\":-0,\"n\":-42,"
            "\"frames_ok\":18446744073709551615,\"last_good\":null}");
  // Json was already called above; asking again gives the same text, so reading the object neither
  // closes nor empties it.
  EXPECT_EQ(o.Line(), o.Json() + "\n");
}

// JSON has no literal for infinity or NaN. The member stays, with null as its value, so a reader
// still finds the key. An exponent with a leading zero, as in 1e-07, is valid JSON.
TEST(JsonObject, NumbersJsonCannotWriteAreNull) {
  const struct {
    float value;
    const char* json;
  } cases[] = {
      {25.0f, "{\"v\":25}"},
      {1e-7f, "{\"v\":1e-07}"},
      {3.4028235e38f, "{\"v\":3.4028235e+38}"},
      {std::numeric_limits<float>::infinity(), "{\"v\":null}"},
      {-std::numeric_limits<float>::infinity(), "{\"v\":null}"},
      {std::numeric_limits<float>::quiet_NaN(), "{\"v\":null}"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonObject().Number("v", c.value).Json(), c.json) << c.json;
}

TEST(JsonObject, KeysAreEscapedAsStrings) {
  EXPECT_EQ(JsonObject().Text("a\"\n\xFF", "\x01").Json(), "{\"a\\\"\\n\\u00FF\":\"\\u0001\"}");
}

TEST(JsonObject, NestedObjectsAndArrays) {
  // Built first and then handed over as a finished value: it is nested as an object, not quoted
  // and escaped as Text would do.
  JsonObject device;
  device.Array("identifiers", JsonArray().Text("kova_1")).Text("name", "KOVA 1");
  JsonObject o;
  o.Text("name", "Temperature");
  o.Array("availability", JsonArray().Object(JsonObject().Text("topic", "a")).Object(JsonObject().Text("topic", "b")));
  // Empty members still appear, as {} and [], and the commas around them stay right.
  o.Object("device", device).Object("empty", JsonObject()).Array("none", JsonArray());
  EXPECT_EQ(o.Json(),
            "{\"name\":\"Temperature\",\"availability\":[{\"topic\":\"a\"},{\"topic\":\"b\"}],"
            "\"device\":{\"identifiers\":[\"kova_1\"],\"name\":\"KOVA 1\"},\"empty\":{},\"none\":[]}");
}

}  // namespace
}  // namespace kova::text
