// Record writers. Numbers are text::ShortestDecimal's (shortest round trip,
// never the locale's decimal sign), JSON is text::JsonObject's, and times
// are text::LocalTimeAt's local reading with its offset from the calendar, so
// the offset always agrees with the clock time written beside it.
#include "stream/record_writers.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "text/decimal.h"
#include "text/hex.h"
#include "text/json.h"
#include "text/local_time.h"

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
  if (value) row += text::ShortestDecimal(*value);
}

void JsonValue(text::JsonObject& line, const char* key, const std::optional<float>& value) {
  if (value) line.Number(key, *value);
}

void TextValue(std::string& line, const char* name, const std::optional<float>& value,
               ValueStyle style = ValueStyle::Shortest) {
  if (!value) return;
  if (!line.empty()) line += ' ';
  line += name;
  line += '=';
  line += style == ValueStyle::Tenths ? FormatTenths(*value) : text::ShortestDecimal(*value);
}

}  // namespace

std::string FormatTime(WallTime wall) {
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(wall);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(ms);
  const auto milli = (ms - seconds).count();
  const text::LocalReading local = text::LocalTimeAt(seconds.time_since_epoch().count());
  const text::CivilTime& c = local.civil;
  const std::int64_t offset = local.offset;  // seconds east of UTC
  const char sign = offset < 0 ? '-' : '+';
  const std::int64_t east = offset < 0 ? -offset : offset;
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", c.year,
                c.month, c.day, c.hour, c.minute, c.second, static_cast<int>(milli), sign,
                static_cast<int>(east / 3600), static_cast<int>(east / 60 % 60));
  return out;
}

// The raw column has the byte itself.
std::string CommandText(char letter) {
  const auto byte = static_cast<unsigned char>(letter);
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, letter);
  return "\\x" + text::HexBytes({&byte, 1});
}

std::string FormatTenths(float value) {
  // Wide enough for the largest float written out in full.
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
  if (result.ec != std::errc{}) return text::ShortestDecimal(value);
  return std::string(digits, result.ptr);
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
  row += text::HexBytes(r.raw);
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
  text::JsonObject line;
  line.Text(kTime, FormatTime(r.wall));
  if (r.IsFrame()) line.Text(kFraming, Name(r.framing));
  line.Text(kKind, Name(r.kind));
  if (r.IsFrame()) {
    line.Text(kCheck, Name(r.check));
    if (!r.checkReceived.empty()) line.Text(kCheckReceived, r.checkReceived);
    if (!r.checkComputed.empty()) line.Text(kCheckComputed, r.checkComputed);
  }
  for (const ValueField& f : kReadings) JsonValue(line, f.name, r.*f.value);
  if (r.command) line.Text(kCommand, CommandText(*r.command));
  for (const ValueField& f : kTargets) JsonValue(line, f.name, r.*f.value);
  line.Text(kRaw, text::HexBytes(r.raw));
  return line.Line();
}

std::string JsonReadings(const FrameRecord& r) {
  text::JsonObject line;
  line.Text(kTime, FormatTime(r.wall));
  for (const ValueField& f : kReadings) JsonValue(line, f.name, r.*f.value);
  return line.Json();
}

std::string JsonLine(const PortEvent& e) {
  text::JsonObject line;
  line.Text(kTime, FormatTime(e.wall));
  line.Text(kEvent, Name(e.type));
  line.Text(kPort, e.port);
  if (!e.device.empty()) line.Text(kDevice, e.device);
  if (!e.reason.empty()) line.Text(kReason, e.reason);
  return line.Line();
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
    line += text::HexBytes(r.raw);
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
  if (!r.Passed() || (!r.T && !r.command)) line += " raw=" + text::HexBytes(r.raw);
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
