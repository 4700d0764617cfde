// The monitor's list of frames: the last 500 records as rows of texts (time
// with milliseconds, framing, kind, check with the received and computed
// values when it failed, the values, the raw bytes in hex), each made when
// it is asked for (a closed window asks for none), and the keeping
// of a list view in step with them: new rows at the bottom, the oldest
// dropped past 500, and the view following the newest unless the person has
// scrolled up.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "monitor/time_text.h"
#include "stream/frame_record.h"

namespace kova::monitor {

inline constexpr std::size_t kFrameRowsHeld = 500;
// Raw bytes shown per row; a longer run says how long it was.
inline constexpr std::size_t kRawBytesShown = 48;

enum FrameColumn : int { kColTime, kColFraming, kColKind, kColCheck, kColValues, kColRaw };
inline constexpr int kFrameColumns = 6;
using FrameRow = std::array<std::string, kFrameColumns>;
// Titles of the columns: "Time", "Framing", "Kind", "Check", "Values", "Raw".
const char* FrameColumnTitle(int column);

FrameRow RowOf(const stream::FrameRecord& record, const LocalClock& clock);
// The whole of a record on one line, for the detail line under the list:
// its row's texts two blanks apart, every raw byte in hex.
std::string DetailOf(const stream::FrameRecord& record, const LocalClock& clock);

// The widths of the list's columns, in pixels of text, so that no text is
// cut: each column is as wide as its title and the widest of the texts it
// can hold (times, names, the longest check text, readings at their widest),
// measured in the list's font, and widens when a wider text arrives. The
// raw bytes are left at a width of their own (the detail line shows them
// whole), so that the column is in view at the window's default width.
class ColumnWidths {
 public:
  using Measure = std::function<int(std::string_view)>;
  // Starts again from the titles and the widest texts, in `measure`'s font.
  void Reset(Measure measure);
  // Widens the columns a row needs wider; true when one did.
  bool Fit(const FrameRow& row);
  int Width(int column) const { return widths_[static_cast<std::size_t>(column)]; }

  // Texts as wide as any of their column can be: the samples of Reset.
  static const std::vector<std::string>& WidestTexts(int column);

 private:
  Measure measure_;
  std::array<int, kFrameColumns> widths_{};
  std::array<std::size_t, kFrameColumns> longest_{};  // characters of the widest text measured
};

class FrameRows {
 public:
  void Add(const stream::FrameRecord& record, const LocalClock& clock);
  std::size_t Size() const { return held_.size(); }
  FrameRow operator[](std::size_t i) const { return RowOf(held_[i].record, held_[i].clock); }
  std::string Detail(std::size_t i) const { return DetailOf(held_[i].record, held_[i].clock); }
  // Rows ever added (also those dropped since).
  unsigned long long Added() const { return added_; }

 private:
  struct Held {
    stream::FrameRecord record;
    LocalClock clock;
  };
  std::deque<Held> held_;
  unsigned long long added_ = 0;
};

// The list control, as the follower uses it.
class RowsView {
 public:
  virtual ~RowsView() = default;
  virtual void Append(const FrameRow& row) = 0;
  virtual void DeleteFront(int count) = 0;
  virtual int Count() = 0;
  virtual bool AtEnd() = 0;  // the newest row is in view
  virtual void ScrollToEnd() = 0;
};

// Brings a view up to date with the rows: call after rows were added.
// `appended` (may be null) hears of every row put in the view.
class RowsFollower {
 public:
  void Sync(const FrameRows& rows, RowsView& view,
            const std::function<void(const FrameRow&)>& appended = nullptr);
  // The view was emptied (a new window): show everything held at next Sync.
  void Reset() { shown_ = 0; }

 private:
  unsigned long long shown_ = 0;
};

}  // namespace kova::monitor
