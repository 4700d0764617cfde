// Record writers. Numbers go through std::to_chars (shortest round trip,
// never the locale's decimal sign), times through the platform's local-time
// conversion (local_time.h), whose UTC offset is taken as the difference
// between the local and the UTC reading of the same second, so the offset
// always agrees with the clock time written beside it.
#include "stream/record_writers.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "stream/local_time.h"
#include "stream/utf8.h"

namespace kova::stream {
namespace {

// The columns of a record, in the order every format writes them: the CSV's
// header and the JSON keys are these names.
constexpr const char* kTime = "time";
constexpr const char* kFraming = "framing";
constexpr const char* kKind = "kind";
constexpr const char* kCheck = "check";
constexpr const char* kCheckReceived = "check_received";
constexpr const char* kCheckComputed = "check_computed";
constexpr const char* kCommand = "command";
constexpr const char* kRaw = "raw";

// The values a record may carry, after the check columns: a data frame's
// readings, and after the command letter a target reply's values.
struct ValueField {
  const char* name;
  std::optional<float> FrameRecord::*value;
};
constexpr ValueField kReadings[] = {{"T", &FrameRecord::T},
                                    {"RH", &FrameRecord::RH},
                                    {"AH", &FrameRecord::AH},
                                    {"TAH", &FrameRecord::TAH},
                                    {"DEWP", &FrameRecord::DEWP}};
constexpr ValueField kTargets[] = {
    {"tt", &FrameRecord::tt}, {"trh", &FrameRecord::trh}, {"tah", &FrameRecord::tah}};

// The decimals of each value column, as the dialog shows the readings and
// the target setting (T=25.3, AH=10.52, tah=11.50).
constexpr int kReadingDecimals[] = {1, 1, 2, 2, 1};
constexpr int kTargetDecimals[] = {1, 1, 2};

// A port event's keys after "time". In JSON lines an event is told by its
// "event" key; in CSV by its kind, and its port, device and reason have
// columns of their own after the record's, empty in a frame's row.
constexpr const char* kEvent = "event";
constexpr const char* kPort = "port";
constexpr const char* kDevice = "device";
constexpr const char* kReason = "reason";
constexpr EventField kEventColumns[] = {EventField::Port, EventField::Device, EventField::Reason};

struct ColumnTable {
  ColumnInfo columns[kColumnCount];
};

constexpr ColumnTable MakeColumnTable() {
  ColumnTable t{};
  int i = 0;
  const auto add = [&t, &i](const char* name, std::optional<float> FrameRecord::*value, int decimals) {
    t.columns[i] = {static_cast<Column>(i), name, value, decimals};
    ++i;
  };
  for (const char* name : {kTime, kFraming, kKind, kCheck, kCheckReceived, kCheckComputed}) add(name, nullptr, 0);
  for (int r = 0; r < 5; ++r) add(kReadings[r].name, kReadings[r].value, kReadingDecimals[r]);
  add(kCommand, nullptr, 0);
  for (int r = 0; r < 3; ++r) add(kTargets[r].name, kTargets[r].value, kTargetDecimals[r]);
  add(kRaw, nullptr, 0);
  return t;
}
constexpr ColumnTable kColumnTable = MakeColumnTable();
static_assert(kColumnTable.columns[kColumnCount - 1].column == Column::Raw);


// A second as the civil time of its UTC reading, and back.
detail::CivilTime CivilOf(std::chrono::sys_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{t - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

std::chrono::sys_seconds SecondsOf(const detail::CivilTime& c) {
  const std::chrono::year_month_day date{std::chrono::year{c.year},
                                         std::chrono::month{static_cast<unsigned>(c.month)},
                                         std::chrono::day{static_cast<unsigned>(c.day)}};
  return std::chrono::sys_days{date} + std::chrono::hours{c.hour} + std::chrono::minutes{c.minute} +
         std::chrono::seconds{c.second};
}

// RFC 4180: a cell holding a comma, a quote or a line end is quoted.
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void CsvValue(std::string& row, const std::optional<float>& value) {
  row += ',';
  if (value) row += FormatValue(*value);
}

// JSON has no infinities nor NaN: such a value is written as null.
void JsonValue(std::string& line, const char* key, const std::optional<float>& value) {
  if (!value) return;
  line += ",\"";
  line += key;
  line += "\":";
  line += std::isfinite(*value) ? FormatValue(*value) : "null";
}

void JsonText(std::string& line, const char* key, const std::string& value) {
  line += ",\"";
  line += key;
  line += "\":";
  line += JsonString(value);
}

void TextValue(std::string& line, const char* name, const std::optional<float>& value,
               ValueStyle style = ValueStyle::Shortest) {
  if (!value) return;
  if (!line.empty()) line += ' ';
  line += name;
  line += '=';
  line += style == ValueStyle::Tenths ? FormatTenths(*value) : FormatValue(*value);
}

}  // namespace

std::string FormatTime(WallTime wall) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(wall);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(ms);
  const auto milli = (ms - seconds).count();
  detail::CivilTime c{};
  std::int64_t offset = 0;  // seconds east of UTC
  if (detail::ToLocalTime(seconds.time_since_epoch().count(), c)) {
    offset = (SecondsOf(c) - seconds).count();
  } else {
    c = CivilOf(seconds);
  }
  const char sign = offset < 0 ? '-' : '+';
  const std::int64_t east = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", c.year,
                c.month, c.day, c.hour, c.minute, c.second, static_cast<int>(milli), sign,
                static_cast<int>(east / 3600), static_cast<int>(east / 60 % 60));
  return text;
}

// The raw column has the byte itself.
std::string CommandText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, letter);
  std::string out = "\\x";
  out += HexUpper(&byte, 1);
  return out;
}

std::string FormatValue(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FormatTenths(float value) {
  // Wide enough for the largest float written out in full.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
  if (result.ec != std::errc{}) return FormatValue(value);
  return std::string(text, result.ptr);
}

// Quotes and escapes; valid UTF-8 passes through, any other byte of 0x80 or
// above is written as the code point of the same number (\u00NN), so the line
// stays valid JSON whatever the text held.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  const auto escape = [&out](unsigned byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\u%04X", byte);
    out += code;
  };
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
      escape(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      const std::size_t n = Utf8SequenceLength(p, static_cast<std::size_t>(end - p));
      if (n == 0) {
        escape(c);
      } else {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
        continue;
      }
    }
    ++p;
  }
  out += '"';
  return out;
}

const ColumnInfo* Columns() { return kColumnTable.columns; }

const ColumnInfo& ColumnOf(Column column) { return kColumnTable.columns[static_cast<int>(column)]; }

const char* Name(EventField field) {
  switch (field) {
    case EventField::Event:
      return kEvent;
    case EventField::Port:
      return kPort;
    case EventField::Device:
      return kDevice;
    case EventField::Reason:
      break;
  }
  return kReason;
}

const char* CsvHeader() {
  static const std::string header = [] {
    std::string h;
    const auto add = [&h](const char* name) {
      if (!h.empty()) h += ',';
      h += name;
    };
    for (const ColumnInfo& c : kColumnTable.columns) add(c.name);
    for (const EventField f : kEventColumns) add(Name(f));
    return h;
  }();
  return header.c_str();
}

std::string CsvRow(const FrameRecord& r) {
  std::string row = FormatTime(r.wall);
  if (r.IsFrame()) {
    row += ',';
    row += Name(r.framing);
    row += ',';
    row += Name(r.kind);
    row += ',';
    row += Name(r.check);
    row += ',';
    row += r.checkReceived;
    row += ',';
    row += r.checkComputed;
  } else {
    row += ",,";
    row += Name(r.kind);
    row += ",,,";
  }
  for (const ValueField& f : kReadings) CsvValue(row, r.*f.value);
  row += ',';
  if (r.command) row += CsvCell(CommandText(*r.command));
  for (const ValueField& f : kTargets) CsvValue(row, r.*f.value);
  row += ',';
  row += HexUpper(r.raw);
  row += ",,,\n";  // no port, device or reason
  return row;
}

std::string CsvRow(const PortEvent& e) {
  std::string row = FormatTime(e.wall);
  row += ",,";
  row += Name(e.type);
  // Every record column after the kind is empty: check to raw.
  row.append(static_cast<std::size_t>(kColumnCount - 1 - static_cast<int>(Column::Kind)), ',');
  for (const EventField f : kEventColumns) {
    row += ',';
    row += CsvCell(f == EventField::Port ? e.port : f == EventField::Device ? e.device : e.reason);
  }
  row += '\n';
  return row;
}

std::string JsonLine(const FrameRecord& r) {
  std::string line = "{\"";
  line += kTime;
  line += "\":";
  line += JsonString(FormatTime(r.wall));
  if (r.IsFrame()) JsonText(line, kFraming, Name(r.framing));
  JsonText(line, kKind, Name(r.kind));
  if (r.IsFrame()) {
    JsonText(line, kCheck, Name(r.check));
    if (!r.checkReceived.empty()) JsonText(line, kCheckReceived, r.checkReceived);
    if (!r.checkComputed.empty()) JsonText(line, kCheckComputed, r.checkComputed);
  }
  for (const ValueField& f : kReadings) JsonValue(line, f.name, r.*f.value);
  if (r.command) JsonText(line, kCommand, CommandText(*r.command));
  for (const ValueField& f : kTargets) JsonValue(line, f.name, r.*f.value);
  JsonText(line, kRaw, HexUpper(r.raw));
  line += "}\n";
  return line;
}

std::string JsonReadings(const FrameRecord& r) {
  std::string line = "{\"";
  line += kTime;
  line += "\":";
  line += JsonString(FormatTime(r.wall));
  for (const ValueField& f : kReadings) JsonValue(line, f.name, r.*f.value);
  line += '}';
  return line;
}

std::string JsonLine(const PortEvent& e) {
  std::string line = "{\"";
  line += kTime;
  line += "\":";
  line += JsonString(FormatTime(e.wall));
  JsonText(line, kEvent, Name(e.type));
  JsonText(line, kPort, e.port);
  if (!e.device.empty()) JsonText(line, kDevice, e.device);
  if (!e.reason.empty()) JsonText(line, kReason, e.reason);
  line += "}\n";
  return line;
}

std::string ValuesText(const FrameRecord& r, ValueStyle style) {
  std::string text;
  for (const ValueField& f : kReadings) TextValue(text, f.name, r.*f.value, style);
  if (r.command) {
    if (!text.empty()) text += ' ';
    text += kCommand;
    text += '=';
    text += CommandText(*r.command);
  }
  for (const ValueField& f : kTargets) TextValue(text, f.name, r.*f.value, style);
  return text;
}

std::string TextLine(const FrameRecord& r) {
  std::string line = FormatTime(r.wall);
  if (!r.IsFrame()) {
    line += " unreadable ";
    line += std::to_string(r.raw.size());
    line += r.raw.size() == 1 ? " byte " : " bytes ";
    line += HexUpper(r.raw);
    line += '\n';
    return line;
  }
  line += ' ';
  line += Name(r.framing);
  line += ' ';
  line += Name(r.kind);
  line += ' ';
  line += Name(r.check);
  if (!r.Passed()) {
    if (!r.checkReceived.empty()) {
      line += " received=" + r.checkReceived + " computed=" + r.checkComputed;
    }
  }
  if (const std::string values = ValuesText(r); !values.empty()) line += ' ' + values;
  // A frame that failed, or that carried nothing readable, shows its bytes.
  if (!r.Passed() || (!r.T && !r.command)) line += " raw=" + HexUpper(r.raw);
  line += '\n';
  return line;
}

std::string TextLine(const PortEvent& e) {
  std::string line = FormatTime(e.wall);
  line += ' ';
  line += Name(e.type);
  line += ' ';
  line += e.port;
  if (!e.device.empty()) line += " on " + e.device;
  if (!e.reason.empty()) line += ": " + e.reason;
  line += '\n';
  return line;
}

StreamWriter::StreamWriter(std::FILE* out, Format format, bool headerWritten)
    : out_(out), format_(format) {
  // A CSV file has its header whatever follows, rows or none.
  if (format_ == Format::Csv && !headerWritten) Put(std::string(CsvHeader()) + "\n");
}

void StreamWriter::OnRecord(const FrameRecord& record) {
  if (!good_) return;
  bool written = false;
  switch (format_) {
    case Format::Csv:
      written = Put(CsvRow(record));
      break;
    case Format::JsonLines:
      written = Put(JsonLine(record));
      break;
    case Format::Text:
      written = Put(TextLine(record));
      break;
  }
  if (written) ++rows_;
}

void StreamWriter::OnPortEvent(const PortEvent& event) {
  if (!good_) return;
  switch (format_) {
    case Format::Csv:
      Put(CsvRow(event));
      return;
    case Format::JsonLines:
      Put(JsonLine(event));
      return;
    case Format::Text:
      Put(TextLine(event));
      return;
  }
}

bool StreamWriter::Put(const std::string& line) {
  errno = 0;
  const bool ok = out_ != nullptr &&
                  std::fwrite(line.data(), 1, line.size(), out_) == line.size() &&
                  std::fflush(out_) == 0;
  if (!ok && good_) {
    good_ = false;
    error_ = out_ == nullptr ? "no file" : errno != 0 ? std::strerror(errno) : "the write failed";
  }
  return ok;
}

}  // namespace kova::stream
