// The monitor window: its controls kept in step with the monitor's state at
// each refresh tick (and at once after what the person does in it).
#include "app/monitor_window.h"

#include <algorithm>

#include "app/frames_list.h"
#include "app/monitor_state.h"
#include "app/recording_window.h"
#include "app/settings.h"
#include "monitor/png_writer.h"
#include "monitor/window_place.h"
#include "resources.h"
#include "serial/port_info.h"

namespace kova::app {
namespace {

using Dlg = CMonitorDlg;

const ui::MessageMapEntry kMonitorEntries[] = {
    ui::OnClicked(res::IDC_MON_RECORD, &Dlg::OnRecord),
    ui::OnClicked(res::IDC_MON_STOP, &Dlg::OnStop),
    ui::OnClicked(res::IDC_MON_RECONNECT, &Dlg::OnReconnectClicked),
    ui::OnClicked(res::IDC_MON_SAVE_PLOT, &Dlg::OnSavePlot),
    ui::OnClicked(res::IDC_MON_OPEN, &Dlg::OnOpen),
    ui::OnClicked(res::IDC_MON_EXPORT, &Dlg::OnExport),
    ui::OnSelChange(res::IDC_MON_SPAN, &Dlg::OnSpanChange),
    ui::OnSelChange(res::IDC_MON_FRAMES, &Dlg::OnFrameSelected),
    ui::OnSizeMsg(&Dlg::OnSize),
    ui::OnDestroyMsg(&Dlg::OnDestroy),
};
const ui::MessageMap kMonitorMap{nullptr, kMonitorEntries};

std::optional<monitor::Span> SavedSpan(Settings& settings) {
  const std::optional<std::string> name = settings.Get(kSettingMonitorSpan);
  if (!name) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if (*name == monitor::SpanName(monitor::SpanAt(i))) return monitor::SpanAt(i);
  }
  return std::nullopt;
}

// Why the chosen COM port did not open: what the listing knows against it
// (Linux tells without opening it), else why an open of it is refused now
// (it was refused already, so trying once more changes nothing on the line).
std::string NotOpenReason(const std::string& comName) {
  const std::optional<serial::PortInfo> port = serial::DescribeComPort(comName.c_str());
  if (!port) return "no such port";
  serial::OpenProblem problem = port->problem;
  if (problem.kind == serial::OpenProblemKind::kNone) problem = serial::ExplainOpenFailure(port->devicePath);
  return problem.text;
}

// The timer is the monitor window's own.
void RefreshTimerProc(void* window, unsigned, std::uintptr_t, std::uint32_t) {
  if (auto* dialog = dynamic_cast<CMonitorDlg*>(ui::DialogOfWindow(window))) dialog->Refresh();
}

}  // namespace

CMonitorDlg::CMonitorDlg(MonitorState& monitor, Settings& settings, RecordingWindows& recordings)
    : ui::Dialog(res::IDD_MONITOR), monitor_(monitor), settings_(settings), recordings_(recordings) {}

CMonitorDlg::~CMonitorDlg() { DestroyWindow(); }

const ui::MessageMap* CMonitorDlg::GetMessageMap() const { return &kMonitorMap; }

bool CMonitorDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return true;
  w->SetIcon(res::IDR_MAINFRAME);

  SetUpFramesList(*w, res::IDC_MON_FRAMES, columns_);
  // The plot lays its texts out in the canvas's own font.
  plot_.SetMeasure([w](std::string_view text) { return w->MeasureText(res::IDC_MON_TREND, text); });
  if (const std::optional<monitor::Span> span = SavedSpan(settings_)) plot_.SetSpan(*span);
  w->ComboSetCurSel(res::IDC_MON_SPAN, static_cast<int>(plot_.GetSpan()));

  // A new window shows everything from scratch.
  port_.clear(), passed_.clear(), failed_.clear(), unreadable_.clear(), lastGood_.clear();
  values_.clear(), recording_.clear();
  alarm_.reset();
  reconnectShown_.reset();
  recordingShown_.reset();
  notOpenReason_.reset();
  follower_.Reset();
  plot_.Invalidate();
  Refresh();
  ApplyColumnWidths(*w);
  w->SetTimer(kMonitorRefreshTimerId, kMonitorRefreshMs, &RefreshTimerProc);
  // Last: a backend may resize it at once, and the refresh of OnSize finds
  // everything set up.
  Place(*w);
  return true;
}

// Where it was (this run, else as the settings file keeps it), kept on a
// screen that is there now; the first time beside the main dialog.
void CMonitorDlg::Place(ui::ModelessWindow& w) {
  const MonitorState& m = monitor_;
  const std::vector<ui::Rect> screens = w.WorkAreas();
  std::optional<ui::Rect> frame = m.windowFrame;
  if (!frame) frame = monitor::ParseFrameText(settings_.Get(kSettingMonitorFrame, ""));
  if (frame) {
    w.MoveWindow(monitor::KeepOnScreen(*frame, screens));
    return;
  }
  if (m.besideFrame) {
    const ui::Rect size = w.GetWindowRect();
    w.MoveWindow(monitor::PlaceBeside(*m.besideFrame, size.Width(), size.Height(), screens));
  }
}

void CMonitorDlg::ApplyColumnWidths(ui::ModelessWindow& w) {
  ApplyFramesListWidths(w, res::IDC_MON_FRAMES, columns_);
}

std::string CMonitorDlg::PortText(const monitor::HealthTexts& h) {
  MonitorState& m = monitor_;
  if (m.supervisor.State() != monitor::LinkState::NotOpen) {
    notOpenReason_.reset();
    return h.port;
  }
  if (!notOpenReason_) notOpenReason_ = NotOpenReason(m.port.Name());
  return notOpenReason_->empty() ? h.port : h.port + ": " + *notOpenReason_;
}

void CMonitorDlg::SetField(int id, const std::string& text, std::string& shown) {
  if (text == shown) return;
  shown = text;
  GetWindow()->SetText(id, text);
}

void CMonitorDlg::Refresh() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  MonitorState& m = monitor_;
  const stream::MonoTime now = m.Now();

  const monitor::HealthTexts h =
      monitor::Health(m.Stats(), m.supervisor.PortName().empty()
                                                            ? m.port.Name()
                                                            : m.supervisor.PortName(),
                      m.supervisor.State(), now, m.start, m.timeBase.clock);
  SetField(res::IDC_MON_PORT, PortText(h), port_);
  SetField(res::IDC_MON_PASSED, h.passed, passed_);
  SetField(res::IDC_MON_FAILED, h.failed, failed_);
  SetField(res::IDC_MON_UNREADABLE, h.unreadable, unreadable_);
  if (alarm_ != h.lastGoodAlarm) {
    alarm_ = h.lastGoodAlarm;
    w->SetTextColour(res::IDC_MON_LAST_GOOD, h.lastGoodAlarm ? kAlarmColour : kNormalColour);
  }
  SetField(res::IDC_MON_LAST_GOOD, h.lastGood, lastGood_);

  const bool reconnect = m.supervisor.Reconnect();
  if (reconnectShown_ != reconnect) {
    reconnectShown_ = reconnect;
    w->SetCheck(res::IDC_MON_RECONNECT, reconnect);
  }

  const ui::Rect canvas = w->GetControlRect(res::IDC_MON_TREND);
  if (canvas.Width() > 0 && canvas.Height() > 0) {
    monitor::PlotFrame frame =
        plot_.Render(m.trend, m.MillisOf(now), canvas.Width(), canvas.Height(), m.timeBase);
    const bool nothingChanged =
        frame.changed && (frame.changed->Width() <= 0 || frame.changed->Height() <= 0);
    if (!nothingChanged) w->SetDrawing(res::IDC_MON_TREND, std::move(frame.drawing), frame.changed);
  }
  SetField(res::IDC_MON_VALUES, monitor::LastValuesText(m.trend.Newest()), values_);

  FramesListView view(*w, res::IDC_MON_FRAMES);
  bool widened = false;
  follower_.Sync(m.rows, view, [&](const monitor::FrameRow& row) { widened = columns_.Fit(row) || widened; });
  if (widened) ApplyColumnWidths(*w);

  const bool recording = m.recorder.Recording();
  if (recordingShown_ != recording) {
    recordingShown_ = recording;
    w->EnableControl(res::IDC_MON_RECORD, !recording);
    w->EnableControl(res::IDC_MON_STOP, recording);
  }
  // The live run's recording, while it is written and after Stop.
  const bool exportable = !m.recorder.Path().empty();
  if (exportShown_ != exportable) {
    exportShown_ = exportable;
    w->EnableControl(res::IDC_MON_EXPORT, exportable);
  }
  SetField(res::IDC_MON_RECORDING, m.recorder.StatusText(), recording_);
}

void CMonitorDlg::OnRecord() {
  const ui::SaveFileRequest request{kRecordTitle, kRecordSuggestedName, "CSV files", "*.csv"};
  const std::optional<std::string> path = ui::SaveFileDialog(request, this);
  if (!path) return;
  if (std::optional<std::string> error = monitor_.recorder.Start(*path)) {
    ui::AfxErrorBox("The file " + monitor::FileNameOf(*path) + " cannot be created: " + *error);
    return;
  }
  Refresh();
}

void CMonitorDlg::OnStop() {
  monitor_.recorder.Stop();
  Refresh();
}

void CMonitorDlg::OnReconnectClicked() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  const bool on = w->GetCheck(res::IDC_MON_RECONNECT);
  reconnectShown_ = on;
  monitor_.SetReconnect(on);
  Refresh();
}

void CMonitorDlg::OnSpanChange() {
  ui::Window* w = GetWindow();
  if (w == nullptr) return;
  plot_.SetSpan(monitor::SpanAt(w->GetCurSel(res::IDC_MON_SPAN)));
  settings_.Set(kSettingMonitorSpan, monitor::SpanName(plot_.GetSpan()));
  Refresh();
}

// The plot as the window shows it now, at its size, as PNG.
void CMonitorDlg::OnSavePlot() {
  const ui::SaveFileRequest request{kSavePlotTitle, kSavePlotSuggestedName, "PNG images", "*.png"};
  const std::optional<std::string> path = ui::SaveFileDialog(request, this);
  ui::ModelessWindow* w = GetModelessWindow();
  if (!path || w == nullptr) return;
  const ui::ModelessWindow::Image image = w->CanvasImage(res::IDC_MON_TREND);
  if (std::optional<std::string> error = monitor::WritePng(*path, image.width, image.height, image.rgba)) {
    ui::AfxErrorBox("The file " + monitor::FileNameOf(*path) + " cannot be created: " + *error);
  }
}

void CMonitorDlg::OnExport() {
  const std::string path = monitor_.recorder.Path();
  if (!path.empty()) ExportToWorkbook(this, path);
}

// A recording chosen in the open dialog, in a window of its own.
void CMonitorDlg::OnOpen() {
  ui::SaveFileRequest request{kOpenTitle, "", "Recordings (CSV, JSON lines)", "*.csv;*.jsonl;*.json"};
  request.forOpening = true;
  const std::optional<std::string> path = ui::SaveFileDialog(request, this);
  if (path) recordings_.Open(this, *path);
}

// Pointing at the plot shows the reading there; leaving it takes the
// cursor away. The arrow keys move it from reading to reading.
void CMonitorDlg::OnCanvasPointer(int id, int x, int) {
  if (id != res::IDC_MON_TREND) return;
  plot_.SetCursor(x < 0 ? std::nullopt : std::optional<int>(x));
  Refresh();
}

void CMonitorDlg::OnCanvasStep(int id, int step) {
  if (id != res::IDC_MON_TREND) return;
  plot_.StepCursor(step);
  Refresh();
}

// The selected frame's whole line below the list. The list holds the last
// rows held, so its row i is that many from the end of the rows.
void CMonitorDlg::OnFrameSelected() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  const MonitorState& m = monitor_;
  const int selected = w->GetCurSel(res::IDC_MON_FRAMES);
  const int count = w->ListCount(res::IDC_MON_FRAMES);
  const auto held = static_cast<long long>(m.rows.Size());
  const long long index = held - count + selected;
  if (selected < 0 || index < 0 || index >= held) {
    w->SetText(res::IDC_MON_DETAIL, "");
    return;
  }
  w->SetText(res::IDC_MON_DETAIL, m.rows.Detail(static_cast<std::size_t>(index)));
}

void CMonitorDlg::OnSize() {
  plot_.Invalidate();
  Refresh();
}

void CMonitorDlg::OnDestroy() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  const ui::Rect frame = w->GetWindowRect();
  monitor_.windowFrame = frame;
  settings_.Set(kSettingMonitorFrame, monitor::FrameText(frame));
  w->KillTimer(kMonitorRefreshTimerId);
}

}  // namespace kova::app
