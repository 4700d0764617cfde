/*
 * Compares JSON text and topic names built by the publish code with literal expected strings, and
 * feeds command payloads to the two parsers. No broker or port takes part: each case calls the
 * functions directly. Readings start from one data record whose check passed, and a case changes
 * only the fields it is about. Several expected strings hold a whole payload, so a change in
 * member order, number format or spacing fails them even if the JSON still means the same.
 */
#include "publish/payloads.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

#include "publish/commands.h"
#include "stream/record_writers.h"
#include "text/json.h"

namespace kova::publish {
namespace {

using stream::FrameRecord;
using stream::Kind;

// The wall time is fixed, so records made by separate calls share one expected time. AH, TAH and
// DEWP stay unset, as in a short frame; a case that wants them sets them itself.
FrameRecord Data(float t, float rh) {
  FrameRecord r;
  r.kind = Kind::Data;
  r.check = stream::Check::Ok;
  r.wall = stream::WallTime(std::chrono::milliseconds(1798711265123));
  r.T = t;
  r.RH = rh;
  return r;
}

TEST(StatePayload, TimeAndTheValuesTheFrameCarries) {
  FrameRecord shortFrame = Data(25.1f, 50.2f);
  // The expected time goes through the same formatter and JSON quoting that the other writers use,
  // so these cases check where the time stands in the payload, not how it is spelled.
  const std::string time = text::JsonString(stream::FormatTime(shortFrame.wall));
  EXPECT_EQ(StatePayload(shortFrame).value_or(""), "{\"time\":" + time + ",\"T\":25.1,\"RH\":50.2}");

  FrameRecord longFrame = Data(-3.5f, 99.9f);
  longFrame.AH = 11.5f;
  longFrame.TAH = 12.25f;
  // 0.1f has no exact binary value; the payload must say 0.1 and not the longer digits that appear
  // when the float is widened to a double.
  longFrame.DEWP = 0.1f;
  EXPECT_EQ(StatePayload(longFrame).value_or(""),
            "{\"time\":" + time + ",\"T\":-3.5,\"RH\":99.9,\"AH\":11.5,\"TAH\":12.25,\"DEWP\":0.1}");
}

TEST(StatePayload, AValueThatIsNoNumberIsNull) {
  FrameRecord r = Data(std::numeric_limits<float>::quiet_NaN(), 50.0f);
  r.AH = std::numeric_limits<float>::infinity();
  const std::string payload = StatePayload(r).value_or("");
  // A value that is set but not finite becomes null, while one that was never set is left out: the
  // closing brace right after AH shows that TAH and DEWP do not appear.
  EXPECT_NE(payload.find("\"T\":null,\"RH\":50,\"AH\":null}"), std::string::npos) << payload;
}

TEST(StatePayload, NothingForFailedFramesRepliesAndUnreadableRuns) {
  // Each record here keeps good values for T and RH, so the changed check or kind alone must be
  // what makes the result empty.
  FrameRecord bad = Data(25.0f, 50.0f);
  bad.check = stream::Check::Bad;
  EXPECT_FALSE(StatePayload(bad));
  FrameRecord reply = Data(25.0f, 50.0f);
  reply.kind = Kind::Reply;
  EXPECT_FALSE(StatePayload(reply));
  FrameRecord run = Data(25.0f, 50.0f);
  run.kind = Kind::Unreadable;
  EXPECT_FALSE(StatePayload(run));
}

TEST(LinkPayload, AllFieldsWithNullBeforeTheFirstGoodFrame) {
  // With neither open nor closed set the state is lost, and lastGood without a value is written as
  // null.
  LinkReport report;
  report.time = stream::WallTime(std::chrono::seconds(1798711265));
  report.port = "COM3";
  report.framesOk = 12;
  report.framesBad = 1;
  report.unreadableBytes = 7;
  report.queueDropped = 3;
  const std::string time = text::JsonString(stream::FormatTime(report.time));
  EXPECT_EQ(LinkPayload(report), "{\"time\":" + time +
                                     ",\"port\":\"COM3\",\"state\":\"lost\",\"frames_ok\":12,"
                                     "\"frames_bad\":1,\"unreadable_bytes\":7,\"last_good\":null,"
                                     "\"queue_dropped\":3}");
  report.open = true;
  report.lastGood = report.time;
  const std::string open = LinkPayload(report);
  EXPECT_NE(open.find("\"state\":\"open\""), std::string::npos);
  EXPECT_NE(open.find("\"last_good\":" + time), std::string::npos);
  // open is still true here, so this also pins the precedence: closed wins over open.
  report.closed = true;
  EXPECT_NE(LinkPayload(report).find("\"state\":\"closed\""), std::string::npos);
}

TEST(ErrorPayload, QuotesTheMessage) {
  EXPECT_EQ(ErrorPayload("a \"mode\" is 0"), "{\"error\":\"a \\\"mode\\\" is 0\"}");
}

TEST(Discovery, OneRetainedSensorConfigPerValueAndLinkCounterWithFullKeys) {
  const Topics topics = MakeTopics("kova", "box7-com3");
  EXPECT_EQ(topics.state, "kova/box7-com3/state");
  EXPECT_EQ(topics.readings, "kova/box7-com3/readings");
  EXPECT_EQ(topics.setTarget, "kova/box7-com3/set/target");
  DiscoverySettings settings;
  settings.id = "box7-com3";
  settings.staleAfterSeconds = 3;
  settings.softwareVersion = "1.0";
  const auto configs = DiscoveryConfigs(settings, topics);
  // The order matters: the indexes below rely on the five readings coming first and the four link
  // counters after them.
  const char* const fields[] = {"temperature", "humidity", "absolute_humidity", "target_absolute_humidity",
                                "dew_point", "frames_ok", "frames_bad", "unreadable_bytes", "queue_dropped"};
  // An ASSERT, because the loops below index configs by position and would run past its end if it
  // were shorter.
  ASSERT_EQ(configs.size(), std::size(fields));
  for (std::size_t i = 0; i < std::size(fields); ++i)
    EXPECT_EQ(configs[i].topic, std::string("homeassistant/sensor/kova_box7-com3_") + fields[i] + "/config");

  const std::string blocks =
      "\"device\":{\"identifiers\":[\"kova_box7-com3\"],\"name\":\"KOVA box7-com3\",\"manufacturer\":\"KOVA\","
      "\"model\":\"KOVA temperature and humidity module\",\"sw_version\":\"1.0\"},"
      "\"origin\":{\"name\":\"kova publish\",\"sw_version\":\"1.0\"}";
  // Only the readings carry this block. Mode all means that both topics must say online, so a
  // reading goes unavailable when the frames stop although the port is still open. The 3 is
  // staleAfterSeconds.
  const std::string availability =
      "\"availability\":[{\"topic\":\"kova/box7-com3/availability\"},{\"topic\":\"kova/box7-com3/readings\"}],"
      "\"availability_mode\":\"all\",\"expire_after\":3,";
  // The literal is split before the C because a hex escape takes every hex digit that follows it:
  // written together, \xB0C would be read as one number. The template yields none for a missing
  // member, which short frames need for AH, TAH and DEWP.
  EXPECT_EQ(configs[0].payload,
            "{\"name\":\"Temperature\",\"unique_id\":\"kova_box7-com3_temperature\","
            "\"state_topic\":\"kova/box7-com3/state\","
            "\"value_template\":\"{{ value_json.T if value_json.T is defined else none }}\","
            "\"unit_of_measurement\":\"\xC2\xB0" "C\",\"device_class\":\"temperature\","
            "\"state_class\":\"measurement\",\"suggested_display_precision\":1," +
                availability + blocks + "}");
  EXPECT_EQ(configs[2].payload,
            "{\"name\":\"Absolute humidity\",\"unique_id\":\"kova_box7-com3_absolute_humidity\","
            "\"state_topic\":\"kova/box7-com3/state\","
            "\"value_template\":\"{{ value_json.AH if value_json.AH is defined else none }}\","
            "\"unit_of_measurement\":\"g/m\xC2\xB3\",\"device_class\":\"absolute_humidity\","
            "\"state_class\":\"measurement\",\"suggested_display_precision\":2," +
                availability + blocks + "}");
  // A counter depends on the availability topic alone and has no expire_after, so it stays
  // available while the readings are stale.
  EXPECT_EQ(configs[5].payload,
            "{\"name\":\"Frames passed\",\"unique_id\":\"kova_box7-com3_frames_ok\","
            "\"state_topic\":\"kova/box7-com3/link\","
            "\"value_template\":\"{{ value_json.frames_ok if value_json.frames_ok is defined else none }}\","
            "\"state_class\":\"total_increasing\",\"availability_topic\":\"kova/box7-com3/availability\","
            "\"entity_category\":\"diagnostic\"," +
                blocks + "}");
  struct Expected {
    const char* key;
    const char* unitAndClass;
    int precision;
  };
  const Expected readings[] = {
      {"T", "\"unit_of_measurement\":\"\xC2\xB0" "C\",\"device_class\":\"temperature\"", 1},
      {"RH", "\"unit_of_measurement\":\"%\",\"device_class\":\"humidity\"", 1},
      {"AH", "\"unit_of_measurement\":\"g/m\xC2\xB3\",\"device_class\":\"absolute_humidity\"", 2},
      {"TAH", "\"unit_of_measurement\":\"g/m\xC2\xB3\",\"device_class\":\"absolute_humidity\"", 2},
      {"DEWP", "\"unit_of_measurement\":\"\xC2\xB0" "C\",\"device_class\":\"temperature\"", 1},
  };
  for (std::size_t i = 0; i < std::size(readings); ++i) {
    const std::string& p = configs[i].payload;
    SCOPED_TRACE(p);
    // Readings use the short member names of the state payload, such as T for temperature, so the
    // key comes from this table and not from fields.
    EXPECT_NE(p.find("\"value_template\":\"" + ValueTemplate(readings[i].key) + "\""), std::string::npos);
    EXPECT_NE(p.find(std::string(readings[i].unitAndClass) +
                     ",\"state_class\":\"measurement\",\"suggested_display_precision\":" +
                     std::to_string(readings[i].precision) + "," + availability),
              std::string::npos);
  }
  for (std::size_t i = std::size(readings); i < configs.size(); ++i) {
    EXPECT_NE(configs[i].payload.find("\"entity_category\":\"diagnostic\""), std::string::npos);
    // For the counters the topic suffix and the member name in the link payload are the same word,
    // so fields serves as both.
    EXPECT_NE(configs[i].payload.find(ValueTemplate(fields[i])), std::string::npos);
  }
}

TEST(Commands, ModeIsExactlyOneDigitFromZeroToTwo) {
  // The digit's character code less that of 0 gives the mode: "2" gives 2.
  for (const char* good : {"0", "1", "2"}) EXPECT_EQ(ParseModeCommand(good).mode, good[0] - '0');
  // Nothing is trimmed or converted: a space, a newline, a leading zero or JSON around a valid
  // digit is enough to refuse it.
  for (const char* bad : {"", "3", "-1", " 1", "1 ", "01", "1\n", "x", "\"1\"", "{\"mode\":1}"}) {
    const ModeCommand c = ParseModeCommand(bad);
    EXPECT_FALSE(c.mode) << bad;
    EXPECT_NE(c.error, "") << bad;
  }
}

TEST(Commands, TargetIsAnObjectOfExactlyTtAndTrhAsFiniteNumbers) {
  // The values are listed as tt, then trh, whatever the member order in the payload. 3.4e38 is
  // just below the largest float, about 3.403e38. The -0.0 case passes with either sign of zero,
  // since the two compare equal.
  const std::pair<const char*, std::pair<float, float>> good[] = {
      {"{\"tt\": 25.0, \"trh\": 50.0}", {25.0f, 50.0f}},
      {"{\"trh\":50,\"tt\":-5.5}", {-5.5f, 50.0f}},
      {" \n{ \"tt\" : 2.5e1 ,\"trh\" : 0 } \t", {25.0f, 0.0f}},
      {"{\"tt\":-0.0,\"trh\":1E-3}", {-0.0f, 0.001f}},
      {"{\"tt\":3.4e38,\"trh\":50}", {3.4e38f, 50.0f}},
  };
  for (const auto& [payload, values] : good) {
    const TargetCommand c = ParseTargetCommand(payload);
    ASSERT_TRUE(c.ok()) << payload << ": " << c.error;
    EXPECT_EQ(*c.tt, values.first) << payload;
    EXPECT_EQ(*c.trh, values.second) << payload;
  }
  for (const char* bad :
       {"", "{}", "[]", "25 50", "{\"tt\":25.0}", "{\"trh\":50.0}", "{\"tt\":25,\"trh\":50,\"x\":1}",
        "{\"tt\":25,\"tt\":26,\"trh\":50}", "{\"tt\":\"25\",\"trh\":50}", "{\"tt\":NaN,\"trh\":50}",
        "{\"tt\":Infinity,\"trh\":50}", "{\"tt\":1e39,\"trh\":50}", "{\"tt\":25,5,\"trh\":50}",
        "{\"tt\":+25,\"trh\":50}", "{\"tt\":025,\"trh\":50}", "{\"tt\":25.,\"trh\":50}",
        "{\"tt\":.5,\"trh\":50}", "{\"tt\":25,\"trh\":50,}", "{\"tt\":25,\"trh\":50} x",
        "{\"tt\":25,\"trh\":50}{}", "{\"tt\":25 \"trh\":50}", "{\"t\\u0074\":25,\"trh\":50}",
        "{\"tt\":null,\"trh\":50}", "{\"tt\":25,\"trh\":1e}", "{\"tt\":25,\"trh\":50",
        "{'tt': 25, 'trh': 50}", "{\"tt\":-,\"trh\":50}", "{\"tt\":1e999999999,\"trh\":50}"}) {
    const TargetCommand c = ParseTargetCommand(bad);
    EXPECT_FALSE(c.ok()) << bad;
    // A refusal leaves both values unset, even where one of them was fine, as tt is in the payload
    // whose trh is 1e, so half a target cannot be picked up.
    EXPECT_FALSE(c.tt || c.trh) << bad;
  }
  // Bytes after a NUL are part of the payload, and refused.
  EXPECT_FALSE(ParseTargetCommand(std::string_view("{\"tt\":25,\"trh\":50}\0x", 24)).ok());
}

}  // namespace
}  // namespace kova::publish
