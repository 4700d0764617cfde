// Records and the exact lines each writer gives for them with TZ=UTC0, shared
// by the writer tests and their run under a comma-decimal locale.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "stream/record_writers.h"
#include "stream_support.h"

namespace kova::stream::test {

struct WriterCase {
  const char* name;
  FrameRecord record;
  std::string csv, json, text;
};

inline std::vector<WriterCase> WriterCases() {
  const std::string t0 = "2026-12-31T00:15:02.123+00:00";
  const std::string t1 = "2026-12-31T00:15:03.123+00:00";
  const Bytes junk = Ascii("ab,\"");

  FrameRecord odd;  // a reply with a comma for its letter and values JSON cannot write
  odd.wall = Wall();
  odd.kind = Kind::Reply;
  odd.framing = Framing::Binary;
  odd.check = Check::Ok;
  odd.checkReceived = odd.checkComputed = "1234";
  odd.command = ',';
  odd.tt = std::numeric_limits<float>::infinity();
  odd.trh = -std::numeric_limits<float>::infinity();
  odd.tah = 0.1f;
  odd.raw = {0x23, 0x63};

  FrameRecord control = odd;  // a letter that is no printable character
  control.command = '\x01';
  control.tt = control.trh = control.tah = std::nullopt;

  return {
      {"short text data", RecordOf(Ascii("$ 25.3 45.606\r\n")),
       t0 + ",text,data,ok,06,06,25.3,45.6,,,,,,,,242032352E332034352E3630360D0A,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"text\",\"kind\":\"data\",\"check\":\"ok\",\"check_received\":\"06\","
           "\"check_computed\":\"06\",\"T\":25.3,\"RH\":45.6,"
           "\"raw\":\"242032352E332034352E3630360D0A\"}\n",
       t0 + " text data ok T=25.3 RH=45.6\n"},
      {"long text data", RecordOf(Ascii("$ 25.3 45.6 10.52  12.34  14.2B3\r\n")),
       t0 + ",text,data,ok,B3,B3,25.3,45.6,10.52,12.34,14.2,,,,,"
            "242032352E332034352E362031302E3532202031322E3334202031342E3242330D0A,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"text\",\"kind\":\"data\",\"check\":\"ok\",\"check_received\":\"B3\","
           "\"check_computed\":\"B3\",\"T\":25.3,\"RH\":45.6,\"AH\":10.52,\"TAH\":12.34,"
           "\"DEWP\":14.2,"
           "\"raw\":\"242032352E332034352E362031302E3532202031322E3334202031342E3242330D0A\"}\n",
       t0 + " text data ok T=25.3 RH=45.6 AH=10.52 TAH=12.34 DEWP=14.2\n"},
      {"binary target reply",
       RecordOf(Hex("23 63 6D 64 67 00 00 C8 41 00 00 48 42 00 00 38 41 AF 0F")),
       t0 + ",binary,reply,ok,AF0F,AF0F,,,,,,g,25,50,11.5,23636D64670000C8410000484200003841AF0F,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"binary\",\"kind\":\"reply\",\"check\":\"ok\","
           "\"check_received\":\"AF0F\",\"check_computed\":\"AF0F\",\"command\":\"g\",\"tt\":25,"
           "\"trh\":50,\"tah\":11.5,\"raw\":\"23636D64670000C8410000484200003841AF0F\"}\n",
       t0 + " binary reply ok command=g tt=25 trh=50 tah=11.5\n"},
      {"mode-change reply", RecordOf(Ascii("$cmda46\r\n")),
       t0 + ",text,reply,ok,46,46,,,,,,a,,,,24636D646134360D0A,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"text\",\"kind\":\"reply\",\"check\":\"ok\",\"check_received\":\"46\","
           "\"check_computed\":\"46\",\"command\":\"a\",\"raw\":\"24636D646134360D0A\"}\n",
       t0 + " text reply ok command=a\n"},
      {"failed text frame", RecordOf(Ascii("$ 25.3 45.607\r\n"), Wall(1000)),
       t1 + ",text,data,bad,07,06,,,,,,,,,,242032352E332034352E3630370D0A,,,\n",
       "{\"time\":\"" + t1 +
           "\",\"framing\":\"text\",\"kind\":\"data\",\"check\":\"bad\",\"check_received\":\"07\","
           "\"check_computed\":\"06\",\"raw\":\"242032352E332034352E3630370D0A\"}\n",
       t1 + " text data bad received=07 computed=06 raw=242032352E332034352E3630370D0A\n"},
      {"frame too short for a check", RecordOf(Ascii("#")),
       t0 + ",binary,other,bad,,,,,,,,,,,,23,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"binary\",\"kind\":\"other\",\"check\":\"bad\",\"raw\":\"23\"}\n",
       t0 + " binary other bad raw=23\n"},
      {"unreadable run", MakeUnreadableRecord(junk.data(), junk.size(), MonoTime{}, Wall()),
       t0 + ",,unreadable,,,,,,,,,,,,,61622C22,,,\n",
       "{\"time\":\"" + t0 + "\",\"kind\":\"unreadable\",\"raw\":\"61622C22\"}\n",
       t0 + " unreadable 4 bytes 61622C22\n"},
      {"comma letter, infinities", odd,
       t0 + ",binary,reply,ok,1234,1234,,,,,,\",\",inf,-inf,0.1,2363,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"binary\",\"kind\":\"reply\",\"check\":\"ok\","
           "\"check_received\":\"1234\",\"check_computed\":\"1234\",\"command\":\",\","
           "\"tt\":null,\"trh\":null,\"tah\":0.1,\"raw\":\"2363\"}\n",
       t0 + " binary reply ok command=, tt=inf trh=-inf tah=0.1\n"},
      {"unprintable letter", control, t0 + ",binary,reply,ok,1234,1234,,,,,,\\x01,,,,2363,,,\n",
       "{\"time\":\"" + t0 +
           "\",\"framing\":\"binary\",\"kind\":\"reply\",\"check\":\"ok\","
           "\"check_received\":\"1234\",\"check_computed\":\"1234\",\"command\":\"\\\\x01\","
           "\"raw\":\"2363\"}\n",
       t0 + " binary reply ok command=\\x01\n"},
  };
}

}  // namespace kova::stream::test
