// Record writers: the one CSV writer and the one JSON-lines writer of the
// program, and the readable text line of kova's terminal output. Every number
// is written with "." whatever the locale, as the shortest decimal that reads
// back to the same single-precision value; times are local time (as TZ sets
// it) with milliseconds and the UTC offset: 2026-12-31T09:15:02.123+09:00.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "stream/link_stats.h"

namespace kova::stream {

// The columns of a record, in the order every format writes them.
enum class Column {
  Time, Framing, Kind, Check, CheckReceived, CheckComputed,
  T, RH, AH, TAH, DEWP,
  Command, tt, trh, tah,
  Raw,
};
inline constexpr int kColumnCount = 16;

struct ColumnInfo {
  Column column;
  const char* name;  // the CSV header's name and the JSON key
  // A value column's field of the record (null for the other columns), and
  // the decimals the dialog shows it with.
  std::optional<float> FrameRecord::*value;
  int decimals;
};
// Every column, in order (Columns()[int(c)] describes c).
const ColumnInfo* Columns();
const ColumnInfo& ColumnOf(Column column);

// The keys an event's JSON line has after "time" (and the names of these
// cells wherever a format gives them columns of their own).
enum class EventField { Event, Port, Device, Reason };
const char* Name(EventField field);

// The CSV header: the record's column names in the order of CsvRow, the same
// names as JsonLine's keys (no line end), then the port event's columns
// port, device, reason (empty in a frame's row).
const char* CsvHeader();
// One row, with its line end ("\n"); empty cells where a value is absent
// (framing and the check of unreadable runs among them). A reply's command
// letter is written as itself when it is printable ASCII, else as \xNN;
// non-finite values as inf, -inf, nan.
std::string CsvRow(const FrameRecord& record);
// A port event's row: its time, its name in the kind column ("port-lost",
// "port-back", "port-open", "port-refused"), every value empty, then the
// port as named, the device and the reason (each empty when not known).
std::string CsvRow(const PortEvent& event);
// One JSON object, without blanks, with the CSV's names as keys in the CSV's
// order, numbers as numbers (null for an infinity or NaN, which JSON cannot
// write), absent values left out (an empty check value too), framing and
// the check left out for unreadable runs; with its line end.
std::string JsonLine(const FrameRecord& record);
// The record's time and the readings it carries, under JsonLine's keys, as one
// JSON object without a line end (the MQTT state payload).
std::string JsonReadings(const FrameRecord& record);
// {"time":...,"event":"port-lost","port":"COM3","device":"/dev/ttyUSB0","reason":...}
// One shape for every event ("port-open", "port-lost", "port-back",
// "port-refused"); "device" and "reason" only when not empty.
std::string JsonLine(const PortEvent& event);
// A readable line for a terminal, with its line end:
//   <time> text data ok T=25.3 RH=45.6
//   <time> binary reply ok command=g tt=25 trh=50 tah=11.5
//   <time> text data bad received=07 computed=06 raw=2420...
//   <time> unreadable 3 bytes 414243
// A frame that failed, or passed but carried no value, shows its raw bytes.
std::string TextLine(const FrameRecord& record);
// The values part of TextLine, without the leading blank: "T=25.3 RH=45.6",
// "command=g tt=25 trh=50 tah=11.5"; empty when the record carries none.
// Tenths writes each value with one decimal ("T=23.0 tt=25.0"), so a column
// of them reads evenly (the monitor's frames list); lines and files keep
// the shortest form.
enum class ValueStyle { Shortest, Tenths };
std::string ValuesText(const FrameRecord& record, ValueStyle style = ValueStyle::Shortest);
//   <time> port-lost COM3 on /dev/ttyUSB0: <reason>
//   <time> port-back COM3 on /dev/ttyUSB1
//   <time> port-refused COM3 on /dev/ttyUSB0: another converter (...), not ...
std::string TextLine(const PortEvent& event);

// Helpers the writers share, exposed for other formats of the same records
// (MQTT payloads, the monitor's list). Values are text::ShortestDecimal's,
// raw bytes text::HexBytes', JSON text::JsonObject's.
std::string FormatTime(WallTime wall);  // local time with ms and +HH:MM
std::string FormatTenths(float value);  // one decimal, "." always: "23.0"
// A reply's command letter as the CSV cell has it: the character when it is
// printable ASCII, else \xNN.
std::string CommandText(char letter);

enum class Format { Text, Csv, JsonLines };

// Writes records and events to a stdio stream in one format, flushed after
// each line. CSV writes its header at once (so a file without rows has it)
// unless told the file already has one. Nothing more is written once a
// write failed.
class StreamWriter : public RecordObserver {
 public:
  StreamWriter(std::FILE* out, Format format, bool headerWritten = false);
  void OnRecord(const FrameRecord& record) override;
  void OnPortEvent(const PortEvent& event) override;
  // False once a write or flush failed; Error() says why ("No space left on
  // device", the C library's text).
  bool Good() const { return good_; }
  const std::string& Error() const { return error_; }
  // Records written (events and the header not counted).
  unsigned long long Rows() const { return rows_; }

 private:
  bool Put(const std::string& line);  // false when the line was not written whole
  std::FILE* out_;
  Format format_;
  bool good_ = true;
  std::string error_;
  unsigned long long rows_ = 0;
};

}  // namespace kova::stream
