// A recording opened again (dialog 141, modeless): a CSV or JSON-lines file
// that the monitor window or `kova monitor` wrote, read by the frame
// stream's reader (stream::RecordingReader) a slice at a time from a timer,
// so that the window answers while a day of frames comes in and shows how
// far it got. It shows the counts of passed and failed frames and of
// unreadable bytes, the plot with the time span choices (All by default),
// the last frames of the file with the selected one's whole line, and how
// the reading went: the rows read, and the lines that could not be read
// with their numbers.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/modeless.h"
#include "monitor/frame_rows.h"
#include "monitor/plot_model.h"
#include "monitor/trend_data.h"
#include "stream/recording_reader.h"

namespace kova::app {

inline constexpr std::uintptr_t kRecordingReadTimerId = 1;
inline constexpr unsigned kRecordingReadPeriodMs = 10;
// Reading stops for the next tick after this long, so that the window stays
// responsive.
inline constexpr std::chrono::milliseconds kRecordingSliceMs{25};

// What "Open..." asks.
inline constexpr char kOpenTitle[] = "Open a recording";
// What "Export to workbook..." asks.
inline constexpr char kExportTitle[] = "Export to workbook";

// "Export to workbook..." of `recording`: asks where, converts, and says how
// it went in a box (an error box when nothing was exported). Where no
// workbook writer is built in, says so.
void ExportToWorkbook(ui::Dialog* owner, const std::string& recording);

class CRecordingDlg : public ui::Dialog {
 public:
  explicit CRecordingDlg(std::string path);
  ~CRecordingDlg() override;

  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override;
  void OnSpanChange();
  void OnFrameSelected();
  void OnSize();
  void OnDestroy();
  void OnExport();
  void OnCanvasPointer(int id, int x, int y) override;
  void OnCanvasStep(int id, int step) override;

  // Opens the file; false, with a box saying why, when it cannot be.
  bool OpenFile();
  // One slice of reading, then the controls brought up to date.
  void ReadSlice();
  bool Done() const { return done_; }
  const std::string& Path() const { return path_; }

 private:
  void Show(bool all);
  void Finish();
  void Take(const stream::RecordingRow& row);

  std::string path_;
  stream::RecordingReader reader_;
  stream::RecordingRow row_;
  std::optional<stream::RecordingReader::Result> first_;  // OpenFile's read, not yet taken
  monitor::TrendData trend_;
  monitor::FrameRows rows_;
  monitor::RowsFollower follower_;
  monitor::ColumnWidths columns_;
  monitor::PlotModel plot_;
  monitor::TimeBase base_;
  std::optional<std::int64_t> firstMs_;  // the first row's wall time
  monitor::Millis lastT_ = 0;
  bool done_ = false;
  std::chrono::steady_clock::time_point started_;
  std::string status_;
};

// The recordings opened again, each in a window of its own; closed with
// the monitor (and when this goes).
class RecordingWindows {
 public:
  RecordingWindows() = default;
  ~RecordingWindows() { CloseAll(); }
  RecordingWindows(const RecordingWindows&) = delete;
  RecordingWindows& operator=(const RecordingWindows&) = delete;

  // Opens `path` in a recording window of its own beside `owner`; false,
  // with a message box saying why, when it is no recording that can be read.
  bool Open(ui::Dialog* owner, const std::string& path);
  void CloseAll();

 private:
  std::vector<std::unique_ptr<CRecordingDlg>> windows_;
};

}  // namespace kova::app
