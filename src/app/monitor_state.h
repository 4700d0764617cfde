// The monitor's process-wide state, in one place: what the monitor window
// shows is gathered here from the program's start whether the window is open
// or not (so closing it loses nothing): the trend readings, the frames list,
// the recorder, the reconnect supervisor of slot 0, the window's last place,
// and the clock they all read (a test's own clock in tests).
//
// The main dialog starts it once its port is open (StartMonitor), ticks it
// from its monitor timer, reports failed writes, and stops it when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/shapes.h"
#include "monitor/frame_rows.h"
#include "monitor/link_supervisor.h"
#include "monitor/plot_model.h"
#include "monitor/recorder.h"
#include "monitor/time_text.h"
#include "monitor/trend_data.h"
#include "serial/reconnector.h"
#include "stream/link_stats.h"

namespace kova::ui {
class Dialog;
}

namespace kova::app {

class CMonitorDlg;
class CRecordingDlg;

// Slot 0 of the serial channel as the supervisor sees it. A port that comes
// back is found by the one reconnector (serial/reconnector.h): the
// converter's identity first (the same device under another name), then the
// configured COM name unless another converter holds it, which is told once
// as a port-refused event on the program's hub.
class Slot0Port : public monitor::LinkPort {
 public:
  // Takes the name and identity of the port the main dialog opened (the
  // saved identity when the system describes none).
  void Begin(void* owner);
  bool IsOpen() override;
  monitor::PolledStatus Polled(std::string& reason) override;
  bool QueryStatus(std::string& reason) override;
  void Close() override;
  bool Reopen() override;
  std::string Name() override { return name_; }
  // The device slot 0 holds, or held last.
  const std::string& Device() const { return device_; }

 private:
  void* owner_ = nullptr;
  std::string name_;
  std::string device_;
  std::unique_ptr<serial::Reconnector> finder_;
  const void* polledSlot_ = nullptr;  // the slot whose queries were last counted
  std::uint32_t polledQueries_ = 0;
};

// A port event on the program's hub, at the monitor's time.
void PublishPortEvent(stream::PortEvent::Type type, const std::string& port, const std::string& device,
                      const std::string& reason);

struct MonitorState : stream::RecordObserver {
  MonitorState();
  ~MonitorState() override;

  void OnRecord(const stream::FrameRecord& record) override;

  stream::MonoTime Now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
  // Milliseconds of `t` since the program's start: the trend's time axis.
  monitor::Millis MillisOf(stream::MonoTime t) const;

  std::function<stream::MonoTime()> clock;  // null: the steady clock
  stream::MonoTime start;                   // when the counts began
  monitor::TimeBase timeBase;               // wall clock and local time of `start`
  monitor::TrendData trend;
  monitor::FrameRows rows;
  monitor::Recorder recorder;
  monitor::LinkSupervisor supervisor;
  Slot0Port port;
  std::optional<ui::Rect> windowFrame;  // where the window was when last closed
  std::optional<ui::Rect> besideFrame;  // the main dialog's, when the window opens
  std::unique_ptr<CMonitorDlg> window;
  // Recordings opened again, each in a window of its own, and the one the
  // command line named (kova-interface --open FILE), opened at start.
  std::vector<std::unique_ptr<CRecordingDlg>> recordings;
  std::string openAtStart;
};

MonitorState& Monitor();
// Closes any window and recording and forgets everything (a new start).
void ResetMonitorForTests();

// The main dialog's side: the supervisor's first look at slot 0 (with the
// saved "reconnect" setting), its ticks, failed writes and status queries,
// and the end.
void StartMonitor(void* owner);
void TickMonitor();
void MonitorWriteFailed();
// The receive poll's status query failed (`reason` in words): the port is
// lost at once.
void MonitorPortFailed(const std::string& reason);
void StopMonitor();
// Opens the monitor window beside `owner`, or brings it to the front; false
// when the dialog layer has no modeless windows.
bool OpenMonitorWindow(ui::Dialog* owner);
// Turns reconnection on or off and saves it in the settings file at once.
void SetReconnect(bool on);

}  // namespace kova::app
