// A recording opened again: read a slice at a time, shown as the monitor
// shows the live frames.
#include "app/recording_window.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/frames_list.h"
#include "monitor/recorder.h"
#include "monitor/window_place.h"
#include "resources.h"
#ifdef KOVA_HAS_WORKBOOK
#include "workbook/recording_workbook.h"
#endif

namespace kova::app {
namespace {

using Dlg = CRecordingDlg;

// Plays a recording file back into a window without blocking it. RecordingWindows::Open calls
// OpenFile before Create, because the reader must be open, and its first result held in first_,
// when OnInitDialog starts the timer. Each tick runs ReadSlice, which hands rows to Take; Take
// fills the list rows and the trend, and Show draws from them. Finish or a read error sets done_
// and stops the timer, but only Finish fills the frames list and enables the export.
const ui::MessageMapEntry kRecordingEntries[] = {
    ui::OnSelChange(res::IDC_REC_SPAN, &Dlg::OnSpanChange),
    ui::OnSelChange(res::IDC_REC_FRAMES, &Dlg::OnFrameSelected),
    ui::OnSizeMsg(&Dlg::OnSize),
    ui::OnDestroyMsg(&Dlg::OnDestroy),
    ui::OnClicked(res::IDC_REC_EXPORT, &Dlg::OnExport),
};
const ui::MessageMap kRecordingMap{nullptr, kRecordingEntries};

// Bad lines named in the status line; the rest are counted.
constexpr std::size_t kBadLinesNamed = 3;

std::int64_t EpochMs(stream::WallTime wall) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
}

// The timer belongs to one recording window: its dialog reads on.
void ReadTimerProc(void* window, unsigned, std::uintptr_t, std::uint32_t) {
  // dynamic_cast gives null for a null pointer or a dialog of another type, and the tick is then
  // dropped.
  if (auto* dialog = dynamic_cast<CRecordingDlg*>(ui::DialogOfWindow(window))) dialog->ReadSlice();
}

}  // namespace

CRecordingDlg::CRecordingDlg(std::string path) : ui::Dialog(res::IDD_RECORDING), path_(std::move(path)) {
  plot_.SetSpan(monitor::Span::All);
}

// The window goes while this class's members and its GetMessageMap override still exist; in the
// base destructor they would already be gone.
CRecordingDlg::~CRecordingDlg() { DestroyWindow(); }

bool CRecordingDlg::OpenFile() {
  if (!reader_.Open(path_)) {
    ui::AfxErrorBox("The file " + monitor::FileNameOf(path_) + " cannot be opened: " + reader_.Error());
    return false;
  }
  // The first line tells a recording from a file of another program: no
  // window for one that is not.
  first_ = reader_.Next(row_);
  // Only Error refuses the file. If the first result is End, the window still opens and its first
  // slice goes straight to Finish.
  if (first_ == stream::RecordingReader::Result::Error) {
    ui::AfxErrorBox("The file " + monitor::FileNameOf(path_) + " cannot be read: " + reader_.Error());
    return false;
  }
  return true;
}

// Sorts one row into the models. Every row of type Frame joins the list, but the trend takes only
// frames: a failed one as a failure mark, a passed Data frame as a reading.
void CRecordingDlg::Take(const stream::RecordingRow& row) {
  if (row.type != stream::RecordingRow::Type::Frame) return;
  const stream::FrameRecord& r = row.record;
  const std::int64_t ms = EpochMs(r.wall);
  // The first frame row sets the zero of the plot's time axis and its UTC offset. Later rows use
  // their own offset for the list only.
  if (!firstMs_) {
    firstMs_ = ms;
    base_.wallMsAtZero = ms;
    base_.clock.utcOffsetMs = static_cast<std::int64_t>(row.utcOffset) * 1000;
  }
  monitor::LocalClock clock;
  clock.utcOffsetMs = static_cast<std::int64_t>(row.utcOffset) * 1000;
  rows_.Add(r, clock);
  // Wall time can step back, so t is held at the latest value seen. With the first row at 10000
  // ms, a row at 15000 gives 5000, and a following one at 13000 gives 5000 again, not 3000.
  const monitor::Millis t = std::max<monitor::Millis>(ms - *firstMs_, lastT_);
  lastT_ = t;
  // Records that are not frames stay out of the trend, yet they have already moved lastT_, the end
  // time that Show passes to the plot.
  if (!r.IsFrame()) return;
  if (!r.Passed()) {
    trend_.AddFailure(t);
  } else if (r.kind == stream::Kind::Data) {
    monitor::Reading reading;
    reading.t = t;
    if (r.T) reading.v[monitor::kT] = *r.T;
    if (r.RH) reading.v[monitor::kRH] = *r.RH;
    if (r.DEWP) reading.v[monitor::kDewp] = *r.DEWP;
    trend_.Add(reading);
  }
}

const ui::MessageMap* CRecordingDlg::GetMessageMap() const { return &kRecordingMap; }

bool CRecordingDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return true;
  w->SetIcon(res::IDR_MAINFRAME);
  w->SetText(res::IDC_REC_FILE, path_);
  SetUpFramesList(*w, res::IDC_REC_FRAMES, columns_);
  ApplyFramesListWidths(*w, res::IDC_REC_FRAMES, columns_);
  // The lambda keeps the raw window pointer, so the plot may measure text only while this window
  // exists. Show checks for the window before it renders.
  plot_.SetMeasure([w](std::string_view text) { return w->MeasureText(res::IDC_REC_TREND, text); });
  // The enum value serves as the combo index, so the combo's items must stand in the order of
  // monitor::Span.
  w->ComboSetCurSel(res::IDC_REC_SPAN, static_cast<int>(plot_.GetSpan()));
  started_ = std::chrono::steady_clock::now();
  status_ = "Reading " + monitor::FileNameOf(path_) + "...";
  w->SetText(res::IDC_REC_STATUS, status_);
  w->EnableControl(res::IDC_REC_EXPORT, false);  // once it is read
  w->SetTimer(kRecordingReadTimerId, kRecordingReadPeriodMs, &ReadTimerProc);
  return true;
}

void CRecordingDlg::ReadSlice() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr || done_) return;
  const auto until = std::chrono::steady_clock::now() + kRecordingSliceMs;
  // The first look at the clock comes at n = 999, so a tick takes at least 999 rows, however slow
  // they are, unless the file ends or fails.
  for (int n = 0;; ++n) {
    // The clock is asked once every thousand rows.
    if (n % 1000 == 999 && std::chrono::steady_clock::now() >= until) break;
    stream::RecordingReader::Result result = stream::RecordingReader::Result::Row;
    // row_ still holds what OpenFile read. Calling Next here instead would lose the first row of
    // the file.
    if (first_) {
      result = *first_;  // read by OpenFile
      first_.reset();
    } else {
      result = reader_.Next(row_);
    }
    if (result == stream::RecordingReader::Result::End) {
      Finish();
      return;
    }
    if (result == stream::RecordingReader::Result::Error) {
      // done_ is set and the timer stopped before the error box opens, so a tick that arrives
      // while the box is up returns at once instead of reading on.
      done_ = true;
      w->KillTimer(kRecordingReadTimerId);
      status_ = "The file " + monitor::FileNameOf(path_) + " cannot be read: " + reader_.Error();
      w->SetText(res::IDC_REC_STATUS, status_);
      ui::AfxErrorBox(status_);
      return;
    }
    Take(row_);
  }
  const std::uint64_t size = reader_.Size();
  // Whole percent, rounded down: 3,000,000 of 8,000,000 bytes gives 37. A size of zero shows 0 and
  // avoids the division.
  const auto percent = size > 0 ? static_cast<unsigned>(reader_.BytesRead() * 100 / size) : 0u;
  status_ = "Reading " + monitor::FileNameOf(path_) + ": " + std::to_string(percent) + " %";
  Show(false);
}

void CRecordingDlg::Finish() {
  done_ = true;
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  w->KillTimer(kRecordingReadTimerId);
  const stream::RecordingCounts& c = reader_.Counts();
  // Measured from OnInitDialog, so the pauses between ticks count as well as the reading itself.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
  // Each unreadable run counts as one row here, while Show displays the unreadable bytes. Bad
  // lines are not among the rows; they are reported separately below.
  const unsigned long long rows = c.passed + c.failed + c.unreadableRuns + c.events;
  // The time is cut to tenths, not rounded: 2345 ms gives 2, then 23 % 10 = 3, shown as "2.3 s".
  status_ = monitor::GroupThousands(rows) + (rows == 1 ? " row" : " rows") + " read (" +
            stream::Name(reader_.Format()) + ") in " + std::to_string(ms.count() / 1000) + "." +
            std::to_string(ms.count() / 100 % 10) + " s";
  if (c.badLines > 0) {
    status_ += "; " + monitor::GroupThousands(c.badLines) + (c.badLines == 1 ? " line" : " lines") +
               " could not be read: ";
    const std::vector<stream::BadLine>& bad = reader_.BadLines();
    // The loop is bounded by the stored lines as well as by the limit, since the count comes from
    // the reader's counters and not from this vector. With five bad lines stored, three are named
    // and ", ..." follows.
    for (std::size_t i = 0; i < bad.size() && i < kBadLinesNamed; ++i) {
      if (i > 0) status_ += ", ";
      status_ += "line " + std::to_string(bad[i].line) + " (" + bad[i].reason + ")";
    }
    if (c.badLines > kBadLinesNamed) status_ += ", ...";
  }
  if (reader_.CutShort()) status_ += "; the last line is cut short";
  w->EnableControl(res::IDC_REC_EXPORT, true);
  // Comes last because Show writes status_ to the window, and the text must be complete by then.
  Show(true);
}

void CRecordingDlg::OnExport() { ExportToWorkbook(this, path_); }

// Converts from the recording's path, not from the rows in memory, so it needs no recording window
// and the file must still be there.
void ExportToWorkbook(ui::Dialog* owner, const std::string& recording) {
#ifdef KOVA_HAS_WORKBOOK
  std::string suggested = monitor::FileNameOf(recording);
  const std::size_t dot = suggested.rfind('.');
  // Only the last extension goes, so "day.1.csv" suggests "day.1.xlsx". A name whose only dot
  // comes first, such as ".csv", is kept whole.
  if (dot != std::string::npos && dot > 0) suggested.erase(dot);
  ui::SaveFileRequest request{kExportTitle, suggested + ".xlsx", "Workbooks", "*.xlsx"};
  const std::optional<std::string> path = ui::SaveFileDialog(request, owner);
  if (!path) return;
  // A day's recording takes some seconds; the window waits for it.
  const workbook::ConvertResult r = workbook::ExportRecording(recording, *path);
  if (r.failure != workbook::ConvertResult::Failure::None) {
    ui::AfxErrorBox(workbook::ExportSummary(r, *path));
    return;
  }
  ui::AfxMessageBox(workbook::ExportSummary(r, *path));
#else
  (void)owner;
  (void)recording;
  ui::AfxErrorBox("Export to workbook is not built into this program");
#endif
}

void CRecordingDlg::Show(bool all) {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  const stream::RecordingCounts& c = reader_.Counts();
  w->SetText(res::IDC_REC_PASSED, std::to_string(c.passed));
  w->SetText(res::IDC_REC_FAILED, std::to_string(c.failed));
  w->SetText(res::IDC_REC_UNREADABLE, std::to_string(c.unreadableBytes));
  w->SetText(res::IDC_REC_STATUS, status_);
  const ui::Rect canvas = w->GetControlRect(res::IDC_REC_TREND);
  if (canvas.Width() > 0 && canvas.Height() > 0) {
    if (all) plot_.Invalidate();
    monitor::PlotFrame frame = plot_.Render(trend_, lastT_, canvas.Width(), canvas.Height(), base_);
    // Only a changed rectangle that is present but empty means there is nothing to draw. When
    // there is no rectangle at all, the drawing is still sent.
    const bool nothingChanged =
        frame.changed && (frame.changed->Width() <= 0 || frame.changed->Height() <= 0);
    if (!nothingChanged) w->SetDrawing(res::IDC_REC_TREND, std::move(frame.drawing), frame.changed);
  }
  if (all) {
    // The list once, at the end: the last frames of the file.
    FramesListView view(*w, res::IDC_REC_FRAMES);
    bool widened = false;
    // Fit stands to the left of || so that it runs for every row. The other way round, the first
    // widened column would keep later rows from being measured.
    follower_.Sync(rows_, view, [&](const monitor::FrameRow& r) { widened = columns_.Fit(r) || widened; });
    if (widened) ApplyFramesListWidths(*w, res::IDC_REC_FRAMES, columns_);
  }
}

void CRecordingDlg::OnSpanChange() {
  ui::Window* w = GetWindow();
  if (w == nullptr) return;
  plot_.SetSpan(monitor::SpanAt(w->GetCurSel(res::IDC_REC_SPAN)));
  Show(false);
}

void CRecordingDlg::OnFrameSelected() {
  ui::ModelessWindow* w = GetModelessWindow();
  if (w == nullptr) return;
  const int selected = w->GetCurSel(res::IDC_REC_FRAMES);
  // The list may hold only the last rows, so its indices are shifted by the rows it lacks: with
  // 5000 rows, 1000 of them listed, item 10 is row 4010.
  const long long index = static_cast<long long>(rows_.Size()) - w->ListCount(res::IDC_REC_FRAMES) + selected;
  if (selected < 0 || index < 0 || index >= static_cast<long long>(rows_.Size())) {
    w->SetText(res::IDC_REC_DETAIL, "");
    return;
  }
  w->SetText(res::IDC_REC_DETAIL, rows_.Detail(static_cast<std::size_t>(index)));
}

void CRecordingDlg::OnSize() {
  // A new size makes the earlier drawing useless, so the next render must not build on it.
  plot_.Invalidate();
  Show(false);
}

void CRecordingDlg::OnCanvasPointer(int id, int x, int) {
  if (id != res::IDC_REC_TREND) return;
  // A negative x clears the cursor.
  plot_.SetCursor(x < 0 ? std::nullopt : std::optional<int>(x));
  Show(false);
}

void CRecordingDlg::OnCanvasStep(int id, int step) {
  if (id != res::IDC_REC_TREND) return;
  plot_.StepCursor(step);
  Show(false);
}

// Stops the timer only. The object itself stays in windows_ until the next Open or CloseAll
// removes it.
void CRecordingDlg::OnDestroy() {
  if (ui::ModelessWindow* w = GetModelessWindow()) w->KillTimer(kRecordingReadTimerId);
}

bool RecordingWindows::Open(ui::Dialog* owner, const std::string& path) {
  // Windows closed since are forgotten.
  std::erase_if(windows_, [](const std::unique_ptr<CRecordingDlg>& r) { return r->GetWindow() == nullptr; });
  auto dialog = std::make_unique<CRecordingDlg>(path);
  if (!dialog->OpenFile()) return false;
  // The raw pointer is taken before the move, which leaves dialog null. It is valid only while the
  // entry stays in windows_.
  CRecordingDlg* d = dialog.get();
  windows_.push_back(std::move(dialog));
  if (!d->Create(owner)) {
    windows_.pop_back();
    return false;
  }
  if (owner != nullptr && owner->GetWindow() != nullptr) {
    if (ui::ModelessWindow* w = d->GetModelessWindow()) {
      // The size is known only once the window has been created, so it is placed afterwards.
      const ui::Rect size = w->GetWindowRect();
      w->MoveWindow(monitor::PlaceBeside(owner->GetWindow()->GetWindowRect(), size.Width(), size.Height(),
                                         w->WorkAreas()));
    }
  }
  return true;
}

// The destructor calls this too, so it must work on a list that is already empty.
void RecordingWindows::CloseAll() {
  for (const std::unique_ptr<CRecordingDlg>& r : windows_) r->DestroyWindow();
  windows_.clear();
}

}  // namespace kova::app
