// The workbook of a recording. Sheets in this order: Summary (the source and
// the counts, written last, once they are known), Chart (a chart sheet), and
// Frames, Frames 2, ... (a header row and one row per record or event).
// libxlsxwriter's constant-memory mode writes each row out as the next
// begins: rows go strictly in order, and what is known only at the end (the
// column widths, the filter's range, the chart's ranges, the summary) is
// given before the workbook is closed.
#include "workbook/recording_workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/numbers.h"
#include "stream/record_writers.h"
#include "text/decimal.h"
#include "text/hex.h"
#include "text/utf8.h"
#include "workbook/two_axis_chart.h"

namespace kova::workbook {
namespace {

using stream::Column;
using stream::Columns;
using stream::RecordingReader;
using stream::RecordingRow;

// The frames sheets' columns: the recording's, with the UTC offset after
// the time, and the event's port and reason at the end.
constexpr lxw_col_t kTimeCol = 0;
constexpr lxw_col_t kOffsetCol = 1;
constexpr lxw_col_t ColOf(Column c) {
  return c == Column::Time ? kTimeCol : static_cast<lxw_col_t>(static_cast<int>(c) + 1);
}
constexpr lxw_col_t kPortCol = stream::kColumnCount + 1;
constexpr lxw_col_t kReasonCol = stream::kColumnCount + 2;
constexpr lxw_col_t kColCount = stream::kColumnCount + 3;
constexpr const char* kOffsetName = "utc_offset";

constexpr const char* kTimeFormat = "yyyy-mm-dd hh:mm:ss.000";
constexpr int kTimeWidth = 23;
constexpr double kWidestColumn = 80;  // raw bytes of a long run wrap beyond it
constexpr std::size_t kLongestCell = 32767;  // characters a cell holds
// A chart holds at most 255 series: three for each of the first 85 sheets.
constexpr std::size_t kMostChartedSheets = 85;

// Excel's day numbers: 25569 is 1970-01-01; day 61 (1900-03-01) is the
// first after the day that its calendar counts wrongly.
constexpr double kUnixEpochDay = 25569.0;
constexpr double kFirstTrueDay = 61.0;

std::string OffsetText(int offset);

// Text as a cell can hold it: valid UTF-8 as it is; any other byte of 0x80
// or more as the character of that number (as text::JsonString writes such a
// byte, \u00NN: a port name or reason in a Windows code page); controls
// other than tab and line ends, which XML cannot carry, as \xNN.
std::string CellText(const std::string& text) {
  bool plain = true;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    plain = plain && c >= 0x20 && c < 0x7F;
  }
  if (plain) return text;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\\x" + text::HexNumber(c, 2);
      ++p;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++p;
      continue;
    }
    const std::size_t n = text::Utf8SequenceLength(p, static_cast<std::size_t>(end - p));
    if (n == 0) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    }
  }
  return out;
}

// The time as the line has it, for times that no date-time cell holds.
std::string LocalText(stream::WallTime wall, int offset) {
  const auto local = std::chrono::floor<std::chrono::milliseconds>(wall) + std::chrono::seconds{offset};
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss<std::chrono::milliseconds> time{
      std::chrono::duration_cast<std::chrono::milliseconds>(local - day)};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text + OffsetText(offset);
}

std::string OffsetText(int offset) {
  const int east = offset < 0 ? -offset : offset;
  char text[16];
  std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', east / 3600, east / 60 % 60);
  return text;
}

// The local time the line shows as a day number.
double DayNumber(stream::WallTime wall, int offset) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() +
                  static_cast<long long>(offset) * 1000;
  return kUnixEpochDay + static_cast<double>(ms) / 86400000.0;
}

// A value at its column's decimals, as the dialog rounds it, and the text.
double Rounded(float value, int decimals, std::string& text) {
  text.clear();
  protocol::AppendFixed(text, static_cast<double>(value), decimals);
  double rounded = 0;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

struct FramesSheet {
  lxw_worksheet* sheet = nullptr;
  std::string name;
  lxw_row_t lastRow = 0;  // the header's row until a row is written
};

class Writer {
 public:
  Writer(const ConvertOptions& o, lxw_workbook* wb) : o_(o), wb_(wb) {
    header_ = workbook_add_format(wb_);
    format_set_bold(header_);
    format_set_bottom(header_, LXW_BORDER_THIN);
    time_ = workbook_add_format(wb_);
    format_set_num_format(time_, kTimeFormat);
    for (int d = 0; d < 3; ++d) {
      decimals_[d] = workbook_add_format(wb_);
      format_set_num_format(decimals_[d], d == 0 ? "0" : d == 1 ? "0.0" : "0.00");
    }
    bold_ = workbook_add_format(wb_);
    format_set_bold(bold_);
    summary_ = workbook_add_worksheet(wb_, "Summary");
    chartSheet_ = workbook_add_chartsheet(wb_, "Chart");
    chart_ = workbook_add_chart(wb_, LXW_CHART_SCATTER_STRAIGHT);
    for (lxw_col_t c = 0; c < kColCount; ++c) widths_[c] = static_cast<double>(std::string(HeaderName(c)).size());
  }

  static const char* HeaderName(lxw_col_t c) {
    if (c == kOffsetCol) return kOffsetName;
    if (c == kPortCol) return stream::Name(stream::EventField::Port);
    if (c == kReasonCol) return stream::Name(stream::EventField::Reason);
    for (int i = 0; i < stream::kColumnCount; ++i) {
      if (ColOf(Columns()[i].column) == c) return Columns()[i].name;
    }
    return "";
  }

  void Row(const RecordingRow& row) {
    if (sheets_.empty() || sheets_.back().lastRow >= o_.rowsPerSheet) NewSheet();
    FramesSheet& s = sheets_.back();
    const lxw_row_t r = ++s.lastRow;
    ws_ = s.sheet;
    row_ = r;
    Time(row.Wall(), row.utcOffset);
    Text(kOffsetCol, OffsetText(row.utcOffset));
    if (row.type == RecordingRow::Type::Event) {
      Text(ColOf(Column::Kind), stream::Name(row.event.type));
      Text(kPortCol, row.event.port);
      Text(kReasonCol, row.event.reason);
    } else {
      const stream::FrameRecord& f = row.record;
      if (f.IsFrame()) {
        Text(ColOf(Column::Framing), stream::Name(f.framing));
        Text(ColOf(Column::Check), stream::Name(f.check));
        Text(ColOf(Column::CheckReceived), f.checkReceived);
        Text(ColOf(Column::CheckComputed), f.checkComputed);
      }
      Text(ColOf(Column::Kind), stream::Name(f.kind));
      for (int i = 0; i < stream::kColumnCount; ++i) {
        const stream::ColumnInfo& c = Columns()[i];
        if (c.value == nullptr || !(f.*c.value)) continue;
        Value(ColOf(c.column), *(f.*c.value), c.decimals);
      }
      if (f.command) Text(ColOf(Column::Command), stream::CommandText(*f.command));
      Text(ColOf(Column::Raw), text::HexBytes(f.raw));
    }
    ++rows_;
    if (!first_) first_ = DayNumber(row.Wall(), row.utcOffset);
    last_ = DayNumber(row.Wall(), row.utcOffset);
  }

  // Everything that is known only at the end.
  void Finish(const RecordingReader& reader, bool& secondAxis) {
    if (sheets_.empty()) NewSheet();
    for (FramesSheet& s : sheets_) {
      for (lxw_col_t c = 0; c < kColCount; ++c) {
        worksheet_set_column(s.sheet, c, c, std::min(widths_[c], kWidestColumn) + 2, nullptr);
      }
      worksheet_autofilter(s.sheet, 0, 0, s.lastRow, kColCount - 1);
    }
    ChartAll();
    Summary(reader);
    secondAxis_.title = "RH (%)";
    UseSecondAxis(chart_, &secondAxis_);
    secondAxisUsed_ = &secondAxis;
  }

  void Closed() {
    ForgetSecondAxis(chart_);
    if (secondAxisUsed_ != nullptr) *secondAxisUsed_ = secondAxis_.written;
  }

  unsigned long long Rows() const { return rows_; }
  int Sheets() const { return static_cast<int>(sheets_.size()); }

 private:
  void NewSheet() {
    FramesSheet s;
    s.name = FramesSheetName(static_cast<int>(sheets_.size()) + 1);
    s.sheet = workbook_add_worksheet(wb_, s.name.c_str());
    worksheet_freeze_panes(s.sheet, 1, 0);
    worksheet_set_landscape(s.sheet);
    worksheet_repeat_rows(s.sheet, 0, 0);
    worksheet_print_across(s.sheet);
    for (lxw_col_t c = 0; c < kColCount; ++c) worksheet_write_string(s.sheet, 0, c, HeaderName(c), header_);
    sheets_.push_back(s);
  }

  void Width(lxw_col_t c, std::size_t chars) {
    widths_[c] = std::max(widths_[c], static_cast<double>(chars));
  }

  void Text(lxw_col_t c, const std::string& raw) {
    if (raw.empty()) return;
    const std::string text = CellText(raw);
    if (text.size() > kLongestCell) {
      // More than a cell holds (raw bytes of a long unreadable run, read
      // from a recording): the beginning, marked as cut.
      std::size_t at = kLongestCell - 3;
      while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;  // whole characters
      const std::string cut = text.substr(0, at) + "...";
      worksheet_write_string(ws_, row_, c, cut.c_str(), nullptr);
    } else {
      worksheet_write_string(ws_, row_, c, text.c_str(), nullptr);
    }
    Width(c, text.size());
  }

  void Time(stream::WallTime wall, int offset) {
    const double day = DayNumber(wall, offset);
    if (day < kFirstTrueDay) {
      // Before the calendar that date-time cells know: the line's own text.
      Text(kTimeCol, LocalText(wall, offset));
      return;
    }
    worksheet_write_number(ws_, row_, kTimeCol, day, time_);
    Width(kTimeCol, kTimeWidth);
  }

  void Value(lxw_col_t c, float v, int decimals) {
    if (!std::isfinite(v)) {
      // No number a cell holds: the recording's own text (inf, -inf, nan).
      Text(c, text::ShortestDecimal(v));
      return;
    }
    const double rounded = Rounded(v, decimals, scratch_);
    worksheet_write_number(ws_, row_, c, rounded, decimals_[std::clamp(decimals, 0, 2)]);
    Width(c, scratch_.size());
  }

  // T and DEWP on the left axis, RH on the right, over the frames sheets'
  // time column; the rows without the value (bad frames, replies, events,
  // unreadable runs) leave no point, and the line goes on over them.
  void ChartAll() {
    struct Line {
      Column column;
      const char* name;
      lxw_color_t color;
    };
    const Line lines[] = {{Column::T, "T (°C)", 0xC0392B},
                          {Column::DEWP, "DEWP (°C)", 0x2471A3},
                          {Column::RH, "RH (%)", 0x229954}};
    // Line by line, sheet by sheet: the series' order is the legend's (the
    // first axis's group, then the second's), so a legend entry's index and
    // its series' index are the same, and the repeats of a line on later
    // sheets have no entry of their own.
    std::vector<int16_t> repeated;
    int index = 0;
    const std::size_t charted = std::min(sheets_.size(), kMostChartedSheets);
    for (const Line& l : lines) {
      for (std::size_t s = 0; s < charted; ++s) {
        const FramesSheet& sheet = sheets_[s];
        const lxw_row_t last = std::max<lxw_row_t>(sheet.lastRow, 1);
        lxw_chart_series* series = chart_add_series(chart_, nullptr, nullptr);
        chart_series_set_categories(series, sheet.name.c_str(), 1, kTimeCol, last, kTimeCol);
        chart_series_set_values(series, sheet.name.c_str(), 1, ColOf(l.column), last, ColOf(l.column));
        chart_series_set_name(series, l.name);
        lxw_chart_line line{};
        line.color = l.color;
        line.width = 1.25f;
        chart_series_set_line(series, &line);
        if (l.column == Column::RH) secondAxis_.series.insert(index);
        if (s > 0) repeated.push_back(static_cast<int16_t>(index));
        ++index;
      }
    }
    repeated.push_back(-1);
    if (repeated.size() > 1) chart_legend_delete_series(chart_, repeated.data());
    chart_title_set_name(chart_, "T, DEWP and RH");
    chart_legend_set_position(chart_, LXW_CHART_LEGEND_BOTTOM);
    chart_show_blanks_as(chart_, LXW_CHART_BLANKS_AS_CONNECTED);
    chart_axis_set_name(chart_->x_axis, "time");
    if (first_ && last_ > *first_) {
      chart_axis_set_min(chart_->x_axis, *first_);
      chart_axis_set_max(chart_->x_axis, last_);
    }
    // Days apart, the date goes with the hour.
    chart_axis_set_num_format(chart_->x_axis, first_ && last_ - *first_ >= 1.0 ? "mm-dd hh:mm" : "hh:mm:ss");
    chart_axis_set_name(chart_->y_axis, "°C");
    chart_axis_major_gridlines_set_visible(chart_->y_axis, LXW_TRUE);
    chartsheet_set_chart(chartSheet_, chart_);
    chartsheet_set_landscape(chartSheet_);
  }

  void Summary(const RecordingReader& reader) {
    lxw_row_t r = 0;
    const auto text = [&](const char* label, const std::string& value) {
      worksheet_write_string(summary_, r, 0, label, bold_);
      worksheet_write_string(summary_, r, 1, CellText(value).c_str(), nullptr);
      ++r;
    };
    const auto number = [&](const char* label, unsigned long long value) {
      worksheet_write_string(summary_, r, 0, label, bold_);
      worksheet_write_number(summary_, r, 1, static_cast<double>(value), decimals_[0]);
      ++r;
    };
    const auto time = [&](const char* label, double day) {
      worksheet_write_string(summary_, r, 0, label, bold_);
      worksheet_write_number(summary_, r, 1, day, time_);
      ++r;
    };
    const stream::RecordingCounts& c = reader.Counts();
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(o_.recording, ec);
    text("Source file", ec ? o_.recording : absolute.string());
    text("Format", stream::Name(reader.Format()));
    if (first_) {
      time("First time", *first_);
      time("Last time", last_);
    }
    number("Frames passed", c.passed);
    number("Frames failed", c.failed);
    number("Unreadable runs", c.unreadableRuns);
    number("Unreadable bytes", c.unreadableBytes);
    number("Port events", c.events);
    number("Lines that could not be read", c.badLines);
    text("Last line cut short", reader.CutShort() ? "yes" : "no");
    std::string names;
    for (const FramesSheet& s : sheets_) names += (names.empty() ? "" : ", ") + s.name;
    text("Frames sheets", names);
    if (sheets_.size() > kMostChartedSheets) {
      text("Chart", "the first " + std::to_string(kMostChartedSheets) +
                        " frames sheets (a chart holds 255 series)");
    }
    if (!reader.BadLines().empty()) {
      ++r;
      worksheet_write_string(summary_, r, 0, "Line", bold_);
      worksheet_write_string(summary_, r, 1, "could not be read", bold_);
      ++r;
      for (const stream::BadLine& b : reader.BadLines()) {
        worksheet_write_number(summary_, r, 0, static_cast<double>(b.line), decimals_[0]);
        worksheet_write_string(summary_, r, 1, CellText(b.reason).c_str(), nullptr);
        ++r;
      }
      if (c.badLines > reader.BadLines().size()) {
        text("and more", std::to_string(c.badLines - reader.BadLines().size()) + " lines after these");
      }
    }
    worksheet_set_column(summary_, 0, 0, 28, nullptr);
    worksheet_set_column(summary_, 1, 1, 60, nullptr);
    worksheet_fit_to_pages(summary_, 1, 0);
  }

  const ConvertOptions& o_;
  lxw_workbook* wb_;
  lxw_format* header_ = nullptr;
  lxw_format* time_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* decimals_[3] = {};
  lxw_worksheet* summary_ = nullptr;
  lxw_chartsheet* chartSheet_ = nullptr;
  lxw_chart* chart_ = nullptr;
  std::vector<FramesSheet> sheets_;
  double widths_[kColCount] = {};
  lxw_worksheet* ws_ = nullptr;
  lxw_row_t row_ = 0;
  unsigned long long rows_ = 0;
  std::optional<double> first_;
  double last_ = 0;
  std::string scratch_;
  SecondAxis secondAxis_;
  bool* secondAxisUsed_ = nullptr;
};

}  // namespace

std::string FramesSheetName(int index) { return index <= 1 ? "Frames" : "Frames " + std::to_string(index); }

ConvertResult ConvertRecording(const ConvertOptions& o) {
  ConvertResult result;
  const auto fail = [&result](ConvertResult::Failure f, std::string error) {
    result.failure = f;
    result.error = std::move(error);
    return result;
  };
  RecordingReader reader;
  if (!reader.Open(o.recording)) {
    return fail(ConvertResult::Failure::Recording, "cannot open " + o.recording + ": " + reader.Error());
  }
  std::error_code ec;
  if (std::filesystem::exists(o.workbook, ec)) {
    return fail(ConvertResult::Failure::Workbook, o.workbook + " exists (it is not overwritten)");
  }
  // The first row before the workbook: a file that is no recording leaves none.
  RecordingRow row;
  RecordingReader::Result next = reader.Next(row);
  if (next == RecordingReader::Result::Error) {
    return fail(ConvertResult::Failure::Recording, o.recording + ": " + reader.Error());
  }
  {
    std::FILE* probe = std::fopen(o.workbook.c_str(), "wb");
    if (probe == nullptr) {
      return fail(ConvertResult::Failure::Workbook, "cannot write " + o.workbook + ": " + std::strerror(errno));
    }
    std::fclose(probe);
  }
  const std::string temp = o.tempFolder.empty() ? std::filesystem::temp_directory_path(ec).string() : o.tempFolder;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  std::vector<char> tmpdir(temp.begin(), temp.end());
  tmpdir.push_back('\0');
  // No folder known: the library's own choice.
  options.tmpdir = temp.empty() ? nullptr : tmpdir.data();
  lxw_workbook* wb = workbook_new_opt(o.workbook.c_str(), &options);
  if (wb == nullptr) {
    std::filesystem::remove(o.workbook, ec);
    return fail(ConvertResult::Failure::Workbook, "cannot write " + o.workbook + ": no workbook could be begun");
  }
  auto writer = std::make_unique<Writer>(o, wb);
  unsigned long long sinceProgress = 0;
  for (; next == RecordingReader::Result::Row; next = reader.Next(row)) {
    writer->Row(row);
    if (o.progress && ++sinceProgress == 4096) {
      sinceProgress = 0;
      o.progress(reader.BytesRead(), reader.Size());
    }
  }
  bool readFailed = next == RecordingReader::Result::Error;
  writer->Finish(reader, result.secondAxis);
  const lxw_error closed = workbook_close(wb);
  writer->Closed();
  result.format = reader.Format();
  result.counts = reader.Counts();
  result.badLines = reader.BadLines();
  result.cutShort = reader.CutShort();
  result.rows = writer->Rows();
  result.frameSheets = writer->Sheets();
  if (readFailed) {
    std::filesystem::remove(o.workbook, ec);
    return fail(ConvertResult::Failure::Recording, o.recording + ": " + reader.Error());
  }
  if (closed != LXW_NO_ERROR) {
    std::filesystem::remove(o.workbook, ec);
    return fail(ConvertResult::Failure::Workbook, "cannot write " + o.workbook + ": " + lxw_strerror(closed));
  }
  if (o.progress) o.progress(reader.BytesRead(), reader.Size());
  return result;
}

ConvertResult ExportRecording(const std::string& recording, const std::string& workbook) {
  const std::string part = workbook + ".part";
  std::error_code ec;
  std::filesystem::remove(part, ec);  // a part left by an export that was cut off
  ConvertOptions o;
  o.recording = recording;
  o.workbook = part;
  ConvertResult r = ConvertRecording(o);
  if (r.failure != ConvertResult::Failure::None) {
    // The error names the file chosen, not the part.
    for (std::size_t at = r.error.find(part); at != std::string::npos; at = r.error.find(part, at + workbook.size())) {
      r.error.replace(at, part.size(), workbook);
    }
    return r;
  }
  std::filesystem::rename(part, workbook, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    r.failure = ConvertResult::Failure::Workbook;
    r.error = "cannot write " + workbook + ": it cannot be replaced";
  }
  return r;
}

std::string ExportSummary(const ConvertResult& r, const std::string& workbook) {
  if (r.failure != ConvertResult::Failure::None) return "Not exported: " + r.error;
  std::string name = std::filesystem::path(workbook).filename().string();
  std::string line = "Exported " + std::to_string(r.rows) + (r.rows == 1 ? " row to " : " rows to ") + name;
  if (r.counts.badLines > 0) {
    line += "; " + std::to_string(r.counts.badLines) + (r.counts.badLines == 1 ? " line" : " lines") +
            " could not be read (line " + std::to_string(r.badLines.empty() ? 0 : r.badLines.front().line) +
            (r.counts.badLines > 1 ? " and more, on the Summary sheet)" : ")");
  }
  return line;
}

}  // namespace kova::workbook
