// The monitor's process-wide state and the main dialog's side of it.
#include "app/monitor_state.h"

#include <chrono>
#include <vector>

#include "app/app_state.h"
#include "app/monitor_window.h"
#include "app/recording_window.h"
#include "app/settings.h"
#include "serial/port_channel.h"
#include "serial/port_info.h"
#include "stream/record_writers.h"
#include "text/com_name.h"
#include "text/local_time.h"

namespace kova::app {
namespace {

std::unique_ptr<MonitorState>& Holder() {
  static std::unique_ptr<MonitorState> state;
  return state;
}

std::string ComName() { return text::ComName(App().portNumber); }

// Local time's offset at `utcMs` as the records' own times give it: that
// second's, in whole minutes (+HH:MM).
std::int64_t LocalOffsetAt(std::int64_t utcMs) {
  const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds{utcMs});
  const std::int64_t offset = text::LocalUtcOffset(second.count());
  return offset / 60 * 60 * 1000;
}

stream::PortEvent::Type EventType(monitor::LinkEvent e) {
  switch (e) {
    case monitor::LinkEvent::Open: return stream::PortEvent::Type::Open;
    case monitor::LinkEvent::Lost: return stream::PortEvent::Type::Lost;
    case monitor::LinkEvent::Back: return stream::PortEvent::Type::Back;
  }
  return stream::PortEvent::Type::Open;
}

}  // namespace

void PublishPortEvent(stream::PortEvent::Type type, const std::string& port, const std::string& device,
                      const std::string& reason) {
  stream::PortEvent event;
  event.type = type;
  event.mono = Monitor().Now();
  event.wall = stream::WallTimeOf(event.mono);
  event.port = port;
  event.device = device;
  event.reason = reason;
  stream::ProgramRecords().Publish(event);
}

void Slot0Port::Begin(void* owner) {
  owner_ = owner;
  name_ = ComName();
  std::string identity;
  if (std::optional<serial::PortInfo> info = serial::DescribeComPort(name_.c_str())) identity = info->identity;
  if (identity.empty()) identity = GetSetting(kSettingPortIdentity, "");
  finder_ = std::make_unique<serial::Reconnector>(name_, identity);
  device_ = serial::OpenPortPath(0);
}

bool Slot0Port::IsOpen() { return serial::OpenSlot0() != nullptr; }

monitor::PolledStatus Slot0Port::Polled(std::string& reason) {
  const serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr) return monitor::PolledStatus::kNotPolled;
  if (const std::uint32_t code = serial::PortLastError(slot); code != 0) {
    reason = serial::LostReason(code, "status query");
    return monitor::PolledStatus::kLost;
  }
  // A slot opened again counts its queries from 0.
  const bool queried =
      slot->statusQueries != 0 && (slot != polledSlot_ || slot->statusQueries != polledQueries_);
  polledSlot_ = slot;
  polledQueries_ = slot->statusQueries;
  return queried ? monitor::PolledStatus::kWorking : monitor::PolledStatus::kNotPolled;
}

bool Slot0Port::QueryStatus(std::string& reason) {
  std::uint32_t code = 0;
  serial::PortSlot* slot = serial::OpenSlot0();
  const bool working = serial::PortStatus(slot, &code);
  // Our own query is not the poll's.
  polledSlot_ = slot;
  polledQueries_ = slot != nullptr ? slot->statusQueries : 0;
  if (working) return true;
  reason = serial::LostReason(code, "status query");
  return false;
}

void Slot0Port::Close() {
  if (serial::Ports().entry[0] != nullptr) serial::PortClose(0);
}

bool Slot0Port::Reopen() {
  if (!finder_) Begin(owner_);
  Close();
  const auto open = [this](const std::string& path) {
    const int r = serial::PortOpenPath(0, path.c_str(), owner_);
    if (r != serial::kOpenOk) Close();  // whatever the failed open left in the entry
    return r;
  };
  if (finder_->Open(open) == serial::Reconnector::Result::kOpened) {
    name_ = finder_->OpenedAs();
    device_ = finder_->Device();
    return true;
  }
  // Another converter on the name: told once, until it goes or changes.
  if (finder_->NewRefusal()) {
    PublishPortEvent(stream::PortEvent::Type::Refused, ComName(), finder_->RefusedDevice(), finder_->Refusal());
  }
  return false;
}

MonitorState::MonitorState() : start(std::chrono::steady_clock::now()), recorder(stream::ProgramRecords()) {
  const stream::WallTime wall = std::chrono::system_clock::now();
  timeBase.wallMsAtZero =
      std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
  timeBase.clock.offsetAt = &LocalOffsetAt;
}

MonitorState::~MonitorState() {
  window.reset();  // destroys its window, if open
  recordings.clear();
  recorder.Stop();
  stream::ProgramRecords().Remove(this);
}

monitor::Millis MonitorState::MillisOf(stream::MonoTime t) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count();
}

void MonitorState::OnRecord(const stream::FrameRecord& record) {
  rows.Add(record, timeBase.clock);
  if (!record.IsFrame()) return;
  if (!record.Passed()) {
    trend.AddFailure(MillisOf(record.mono));
    return;
  }
  if (record.kind != stream::Kind::Data) return;
  monitor::Reading r;
  r.t = MillisOf(record.mono);
  if (record.T) r.v[monitor::kT] = *record.T;
  if (record.RH) r.v[monitor::kRH] = *record.RH;
  if (record.DEWP) r.v[monitor::kDewp] = *record.DEWP;
  trend.Add(r);
}

MonitorState& Monitor() {
  std::unique_ptr<MonitorState>& state = Holder();
  if (!state) state = std::make_unique<MonitorState>();
  return *state;
}

void ResetMonitorForTests() { Holder().reset(); }

void StartMonitor(void* owner) {
  MonitorState& m = Monitor();
  stream::RecordHub& hub = stream::ProgramRecords();
  hub.Add(&m);
  m.port.Begin(owner);
  m.supervisor.SetEventSink([](monitor::LinkEvent e, const std::string& port,
                               const std::string& reason) {
    // What the lost port's stream still holds goes before the loss.
    if (e == monitor::LinkEvent::Lost) stream::ProgramStream().Flush(Monitor().Now());
    PublishPortEvent(EventType(e), port, Monitor().port.Device(), reason);
  });
  const stream::MonoTime now = m.Now();
  m.supervisor.SetReconnect(GetBoolSetting(kSettingReconnect, false), now);
  m.supervisor.Start(m.port, now);
}

void TickMonitor() {
  MonitorState& m = Monitor();
  m.supervisor.Tick(m.Now());
}

void MonitorWriteFailed() {
  MonitorState& m = Monitor();
  m.supervisor.WriteFailed(m.Now());
}

void MonitorPortFailed(const std::string& reason) {
  MonitorState& m = Monitor();
  m.supervisor.PortFailed(reason, m.Now());
}

void StopMonitor() {
  MonitorState& m = Monitor();
  if (m.window) m.window->DestroyWindow();
  CloseRecordingWindows();
  m.supervisor.Stop();
}

bool OpenMonitorWindow(ui::Dialog* owner) {
  MonitorState& m = Monitor();
  if (!m.window) m.window = std::make_unique<CMonitorDlg>();
  if (ui::ModelessWindow* w = m.window->GetModelessWindow()) {
    w->BringToFront();
    return true;
  }
  // Opened beside the main dialog the first time.
  m.besideFrame.reset();
  if (owner != nullptr && owner->GetWindow() != nullptr) m.besideFrame = owner->GetWindow()->GetWindowRect();
  return m.window->Create(owner);
}

void SetReconnect(bool on) {
  MonitorState& m = Monitor();
  m.supervisor.SetReconnect(on, m.Now());
  SetBoolSetting(kSettingReconnect, on);
}

}  // namespace kova::app
