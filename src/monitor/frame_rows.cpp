// Rows of the frames list, and a list view kept in step with them.
#include "monitor/frame_rows.h"

#include <chrono>

#include "stream/record_writers.h"

namespace kova::monitor {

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
  row[kColValues] = stream::ValuesText(r);
  if (r.raw.size() <= kRawBytesShown) {
    row[kColRaw] = stream::HexUpper(r.raw);
  } else {
    const std::vector<std::uint8_t> head(r.raw.begin(),
                                         r.raw.begin() + static_cast<std::ptrdiff_t>(kRawBytesShown));
    row[kColRaw] = stream::HexUpper(head) + "... (" + std::to_string(r.raw.size()) + " bytes)";
  }
  return row;
}

void FrameRows::Add(const stream::FrameRecord& record, const LocalClock& clock) {
  held_.push_back(Held{record, clock});
  if (held_.size() > kFrameRowsHeld) held_.pop_front();
  ++added_;
}

void RowsFollower::Sync(const FrameRows& rows, RowsView& view) {
  const unsigned long long fresh = rows.Added() - shown_;
  if (fresh == 0) return;
  const bool follow = view.AtEnd();
  if (fresh >= rows.Size()) {
    // Everything held is new: the view's rows have all been dropped since.
    view.DeleteFront(view.Count());
  }
  const std::size_t first = rows.Size() - static_cast<std::size_t>(std::min<unsigned long long>(fresh, rows.Size()));
  for (std::size_t i = first; i < rows.Size(); ++i) view.Append(rows[i]);
  const int excess = view.Count() - static_cast<int>(kFrameRowsHeld);
  if (excess > 0) view.DeleteFront(excess);
  if (follow) view.ScrollToEnd();
  shown_ = rows.Added();
}

}  // namespace kova::monitor
