// The monitor's state, one of the program's parts (program.h): what the
// monitor window shows is gathered here from the program's start whether the
// window is open or not (so closing it loses nothing): the trend readings,
// the frames list, the recorder, the reconnect supervisor of slot 0, the
// window's last place, and the clock they all read (a test's own clock in
// tests). It observes the program's records and publishes the port's events
// to them.
//
// The main dialog starts it once its port is open (Start), ticks it from its
// monitor timer, reports failed writes, and stops it when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/shapes.h"
#include "monitor/frame_rows.h"
#include "monitor/link_supervisor.h"
#include "monitor/plot_model.h"
#include "monitor/recorder.h"
#include "monitor/time_text.h"
#include "monitor/trend_data.h"
#include "serial/reconnector.h"
#include "stream/link_stats.h"

namespace kova::app {

struct ConfigFile;
class Settings;
class MonitorState;

// Slot 0 of the serial channel as the supervisor sees it. A port that comes
// back is found by the one reconnector (serial/reconnector.h): the
// converter's identity first (the same device under another name), then the
// configured COM name unless another converter holds it, which is told once
// as a port-refused event on the program's hub.
class Slot0Port : public monitor::LinkPort {
 public:
  explicit Slot0Port(MonitorState& monitor) : monitor_(monitor) {}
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
  MonitorState& monitor_;
  void* owner_ = nullptr;
  std::string name_;
  std::string device_;
  std::unique_ptr<serial::Reconnector> finder_;
  const void* polledSlot_ = nullptr;  // the slot whose queries were last counted
  std::uint32_t polledQueries_ = 0;
};

class MonitorState : public stream::RecordObserver {
 public:
  // Reads the port number of `config` and the settings; observes the records
  // of `stream`'s hub once started.
  MonitorState(ConfigFile& config, Settings& settings, stream::FrameStream& stream);
  ~MonitorState() override;
  MonitorState(const MonitorState&) = delete;
  MonitorState& operator=(const MonitorState&) = delete;

  void OnRecord(const stream::FrameRecord& record) override;

  stream::MonoTime Now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
  // Milliseconds of `t` since the program's start: the trend's time axis.
  monitor::Millis MillisOf(stream::MonoTime t) const;

  // The main dialog's side: the supervisor's first look at slot 0 (with the
  // saved "reconnect" setting), its ticks, failed writes and status queries,
  // and the end.
  void Start(void* owner);
  void Tick();
  void WriteFailed();
  // The receive poll's status query failed (`reason` in words): the port is
  // lost at once.
  void PortFailed(const std::string& reason);
  void Stop();
  // Turns reconnection on or off and saves it in the settings file at once.
  void SetReconnect(bool on);

  // A port event on the program's hub, at the monitor's time.
  void PublishPortEvent(stream::PortEvent::Type type, const std::string& portName, const std::string& device,
                        const std::string& reason);
  // The statistics of the program's records.
  const stream::LinkStats& Stats() { return stream_.Hub().Stats(); }
  // The configured port number and the settings, as slot 0's port reads them.
  std::uint8_t PortNumber() const;
  Settings& GetSettings() { return settings_; }

  std::function<stream::MonoTime()> clock;  // null: the steady clock
  stream::MonoTime start;                   // when the counts began
  monitor::TimeBase timeBase;               // wall clock and local time of `start`
  monitor::TrendData trend;
  monitor::FrameRows rows;
  monitor::Recorder recorder;
  monitor::LinkSupervisor supervisor;
  Slot0Port port{*this};
  std::optional<ui::Rect> windowFrame;  // where the window was when last closed
  std::optional<ui::Rect> besideFrame;  // the main dialog's, when the window opens

 private:
  ConfigFile& config_;
  Settings& settings_;
  stream::FrameStream& stream_;
};

}  // namespace kova::app
