// Rows of the frames list, and a list view kept in step with them.
#include "monitor/frame_rows.h"

#include <algorithm>
#include <chrono>

#include "stream/record_writers.h"
#include "text/hex.h"

namespace kova::monitor {

// Turns frame records into rows of six texts and keeps a list view showing the newest of them.
// FrameRows stores records with their clocks and formats a row only when one is read, through
// RowOf; DetailOf starts from the same row. RowsFollower compares the running count of added rows
// with the count it last showed, so it appends just the difference. ColumnWidths works apart from
// these: Reset must give it a font measure before Fit can widen anything.
const char* FrameColumnTitle(int column) {
  static constexpr const char* kTitles[kFrameColumns] = {"Time",  "Framing", "Kind",
                                                         "Check", "Values",  "Raw"};
  return column >= 0 && column < kFrameColumns ? kTitles[column] : "";
}

FrameRow RowOf(const stream::FrameRecord& r, const LocalClock& clock) {
  FrameRow row;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(r.wall.time_since_epoch()).count();
  row[kColTime] = TimeOfDay(ms, clock, TimeFormat::Millis);
  row[kColKind] = stream::Name(r.kind);
  // Other records leave Framing and Check empty, and DetailOf skips empty cells.
  if (r.IsFrame()) {
    row[kColFraming] = stream::Name(r.framing);
    if (r.check == stream::Check::Ok) {
      row[kColCheck] = "ok";
    } else if (r.checkReceived.empty()) {
      row[kColCheck] = "bad (too short for a check)";
    } else {
      row[kColCheck] = "bad: " + r.checkReceived + ", computed " + r.checkComputed;
    }
  }
  row[kColValues] = stream::ValuesText(r, stream::ValueStyle::Tenths);
  if (r.raw.size() <= kRawBytesShown) {
    row[kColRaw] = text::HexBytes(r.raw);
  } else {
    // A run of 60 bytes shows its first 48 in hex, then "... (60 bytes)".
    row[kColRaw] = text::HexBytes({r.raw.data(), kRawBytesShown}) + "... (" + std::to_string(r.raw.size()) + " bytes)";
  }
  return row;
}

std::string DetailOf(const stream::FrameRecord& r, const LocalClock& clock) {
  FrameRow row = RowOf(r, clock);
  row[kColRaw] = text::HexBytes(r.raw);
  if (r.raw.size() > kRawBytesShown) row[kColRaw] += " (" + std::to_string(r.raw.size()) + " bytes)";
  std::string line;
  for (const std::string& cell : row) {
    if (cell.empty()) continue;
    if (!line.empty()) line += "  ";
    line += cell;
  }
  return line;
}

const std::vector<std::string>& ColumnWidths::WidestTexts(int column) {
  // Digits are as wide as each other in the fonts lists use; 8 stands for
  // any of them. Readings go from below -10 to above 100.
  static const std::array<std::vector<std::string>, kFrameColumns> kWidest{{
      {"88:88:88.888"},
      {stream::Name(stream::Framing::Text), stream::Name(stream::Framing::Binary)},
      {stream::Name(stream::Kind::Data), stream::Name(stream::Kind::Reply), stream::Name(stream::Kind::Other),
       stream::Name(stream::Kind::Unreadable)},
      {"ok", "bad (too short for a check)", "bad: 88, computed 88", "bad: 8888, computed 8888",
       "bad: DDDD, computed DDDD"},
      {"T=-88.8 RH=888.8 AH=888.8 TAH=888.8 DEWP=-88.8", "command=g tt=-88.8 trh=888.8 tah=888.8"},
      {"242032352E3320343520383800"},
  }};
  // The column must be 0 to 5, as it indexes the table directly.
  return kWidest[static_cast<std::size_t>(column)];
}

void ColumnWidths::Reset(Measure measure) {
  measure_ = std::move(measure);
  for (int c = 0; c < kFrameColumns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    // Without a measure the widths are 0 and Fit returns early.
    widths_[i] = measure_ ? measure_(FrameColumnTitle(c)) : 0;
    longest_[i] = 0;
    for (const std::string& text : WidestTexts(c)) {
      if (measure_) widths_[i] = std::max(widths_[i], measure_(text));
      longest_[i] = std::max(longest_[i], text.size());
    }
  }
}

bool ColumnWidths::Fit(const FrameRow& row) {
  if (!measure_) return false;
  bool widened = false;
  // The samples are the widest texts of their lengths (digits are as wide
  // as each other, 8 among the widest), so only a longer text can be wider:
  // a row of the usual lengths measures nothing.
  for (int c = 0; c < kColRaw; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const std::string& text = row[i];
    if (text.size() <= longest_[i]) continue;
    // Recorded even when the text turns out no wider, so that later texts of this length are not
    // measured again.
    longest_[i] = text.size();
    const int width = measure_(text);
    if (width > widths_[i]) {
      widths_[i] = width;
      widened = true;
    }
  }
  return widened;
}

// The clock is kept beside the record, so a row read later shows the time by the clock passed in
// with it. added_ goes on counting past dropped rows; RowsFollower relies on that to see how many
// rows it has not shown.
void FrameRows::Add(const stream::FrameRecord& record, const LocalClock& clock) {
  held_.push_back(Held{record, clock});
  if (held_.size() > kFrameRowsHeld) held_.pop_front();
  ++added_;
}

void RowsFollower::Sync(const FrameRows& rows, RowsView& view,
                        const std::function<void(const FrameRow&)>& appended) {
  const unsigned long long fresh = rows.Added() - shown_;
  if (fresh == 0) return;
  // Asked before any change, because appended rows can push the end out of view and the answer
  // would be lost.
  const bool follow = view.AtEnd();
  if (fresh >= rows.Size()) {
    // Everything held is new: the view's rows have all been dropped since.
    view.DeleteFront(view.Count());
  }
  // With 500 held and 3 fresh, first is 497 and rows 497 to 499 are appended; a view that had 500
  // then counts 503 and loses its front 3. When fresh exceeds what is held, the min makes first 0.
  const std::size_t first = rows.Size() - static_cast<std::size_t>(std::min<unsigned long long>(fresh, rows.Size()));
  for (std::size_t i = first; i < rows.Size(); ++i) {
    const FrameRow row = rows[i];
    if (appended) appended(row);
    view.Append(row);
  }
  const int excess = view.Count() - static_cast<int>(kFrameRowsHeld);
  if (excess > 0) view.DeleteFront(excess);
  if (follow) view.ScrollToEnd();
  shown_ = rows.Added();
}

}  // namespace kova::monitor
