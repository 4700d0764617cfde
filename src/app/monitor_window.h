// The monitor window (dialog 140), modeless beside the main dialog: the
// link's health in words, the trend plot of T, RH and DEWP with the last
// values beside it, the last frames, recording to CSV, the time span and
// the "Reconnect automatically" check box. It only shows what the program's
// monitor state (monitor_state.h) gathered; closing it loses nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/modeless.h"
#include "monitor/frame_rows.h"
#include "monitor/health.h"
#include "monitor/plot_model.h"

namespace kova::app {

class MonitorState;
class RecordingWindows;
class Settings;

inline constexpr std::uintptr_t kMonitorRefreshTimerId = 1;
inline constexpr unsigned kMonitorRefreshMs = 250;
inline constexpr ui::Rgb kAlarmColour{220, 0, 0};
inline constexpr ui::Rgb kNormalColour{0, 0, 0};

// What the save-file dialog of "Record..." asks.
inline constexpr char kRecordTitle[] = "Record frames";
inline constexpr char kRecordSuggestedName[] = "kova-frames.csv";
// And of "Save plot...".
inline constexpr char kSavePlotTitle[] = "Save plot";
inline constexpr char kSavePlotSuggestedName[] = "kova-plot.png";

// The frames list shows at least this many rows at the window's default size.
inline constexpr int kFramesRowsAtDefaultSize = 10;

// The settings file's keys of the window: where it was ("left,top,width,
// height", monitor/window_place.h) and its time span ("10 min").
inline constexpr char kSettingMonitorFrame[] = "monitor_window";
inline constexpr char kSettingMonitorSpan[] = "monitor_span";

class CMonitorDlg : public ui::Dialog {
 public:
  // Shows `monitor`; keeps its place and span in `settings`; "Open..." opens
  // recordings among `recordings`.
  CMonitorDlg(MonitorState& monitor, Settings& settings, RecordingWindows& recordings);
  ~CMonitorDlg() override;

  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override;

  void OnRecord();
  void OnStop();
  void OnReconnectClicked();
  void OnSpanChange();
  void OnFrameSelected();
  void OnSavePlot();
  void OnOpen();
  void OnExport();
  void OnCanvasPointer(int id, int x, int y) override;
  void OnCanvasStep(int id, int step) override;
  void OnSize();
  void OnDestroy();

  // Brings every control up to date with the monitor's state; the plot is
  // painted again only where it changed.
  void Refresh();

 private:
  void SetField(int id, const std::string& text, std::string& shown);
  void Place(ui::ModelessWindow& w);
  void ApplyColumnWidths(ui::ModelessWindow& w);
  std::string PortText(const monitor::HealthTexts& h);

  MonitorState& monitor_;
  Settings& settings_;
  RecordingWindows& recordings_;
  monitor::PlotModel plot_;
  monitor::RowsFollower follower_;
  monitor::ColumnWidths columns_;
  std::optional<bool> recordingShown_;
  std::optional<bool> exportShown_;
  // Why slot 0 did not open, looked up once a window while it stays shut.
  std::optional<std::string> notOpenReason_;
  // Texts shown, so that a refresh sets only what changed.
  std::string port_, passed_, failed_, unreadable_, lastGood_, values_, recording_;
  std::optional<bool> alarm_;
  std::optional<bool> reconnectShown_;
};

}  // namespace kova::app
