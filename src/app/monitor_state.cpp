// The monitor's state and the main dialog's side of it.
#include "app/monitor_state.h"

#include <chrono>

#include "app/config_file.h"
#include "app/settings.h"
#include "serial/port_channel.h"
#include "serial/port_info.h"
#include "stream/record_writers.h"
#include "text/com_name.h"
#include "text/local_time.h"

namespace kova::app {
namespace {

// Local time's offset at `utcMs` as the records' own times give it: that
// second's, in whole minutes (+HH:MM).
std::int64_t LocalOffsetAt(std::int64_t utcMs) {
  // Rounds down to a whole second, so times before 1970 work too: 1999 ms gives second 1, and -1
  // ms gives second -1, not 0.
  const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds{utcMs});
  const std::int64_t offset = text::LocalUtcOffset(second.count());
  // Integer division drops the odd seconds: an offset of 1172 s becomes 19 min, which is 1140 s,
  // returned as 1140000 ms.
  return offset / 60 * 60 * 1000;
}

stream::PortEvent::Type EventType(monitor::LinkEvent e) {
  switch (e) {
    case monitor::LinkEvent::Open: return stream::PortEvent::Type::Open;
    case monitor::LinkEvent::Lost: return stream::PortEvent::Type::Lost;
    case monitor::LinkEvent::Back: return stream::PortEvent::Type::Back;
  }
  // Reached only by a value outside the three enumerators.
  return stream::PortEvent::Type::Open;
}

}  // namespace

void MonitorState::PublishPortEvent(stream::PortEvent::Type type, const std::string& portName,
                                    const std::string& device, const std::string& reason) {
  stream::PortEvent event;
  event.type = type;
  event.mono = Now();
  // Derived from the same clock reading as the monotonic stamp, so both times name one instant.
  event.wall = stream::WallTimeOf(event.mono);
  event.port = portName;
  event.device = device;
  event.reason = reason;
  stream_.Hub().Publish(event);
}

void Slot0Port::Begin(void* owner) {
  owner_ = owner;
  name_ = text::ComName(monitor_.PortNumber());
  std::string identity;
  if (std::optional<serial::PortInfo> info = serial::DescribeComPort(name_.c_str())) identity = info->identity;
  // Covers both a port the system does not describe and one described without an identity.
  if (identity.empty()) identity = monitor_.GetSettings().Get(kSettingPortIdentity, "");
  finder_ = std::make_unique<serial::Reconnector>(name_, identity);
  device_ = serial::OpenPortPath(0);
}

bool Slot0Port::IsOpen() { return serial::OpenSlot0() != nullptr; }

monitor::PolledStatus Slot0Port::Polled(std::string& reason) {
  const serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr) return monitor::PolledStatus::kNotPolled;
  // The error is looked at before the query count, so a port with an error counts as lost even if
  // queries were made since the last call.
  if (const std::uint32_t code = serial::PortLastError(slot); code != 0) {
    reason = serial::LostReason(code, "status query");
    return monitor::PolledStatus::kLost;
  }
  // A slot opened again counts its queries from 0.
  const bool queried =
      slot->statusQueries != 0 && (slot != polledSlot_ || slot->statusQueries != polledQueries_);
  // Remembered for the next call: with 5 stored, the same slot still at 5 gives kNotPolled, and at
  // 6 gives kWorking.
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
  // Read after PortStatus: if that query raised the count from 8 to 9, 9 is stored and the next
  // Polled does not take it for the poll's work.
  polledQueries_ = slot != nullptr ? slot->statusQueries : 0;
  if (working) return true;
  reason = serial::LostReason(code, "status query");
  return false;
}

void Slot0Port::Close() {
  // Tests the table entry itself, not OpenSlot0(), because Reopen also uses this to clear what a
  // failed open left.
  if (serial::Ports().entry[0] != nullptr) serial::PortClose(0);
}

bool Slot0Port::Reopen() {
  // The finder is made once and kept between attempts, since it is what tells a new refusal from
  // one already reported.
  if (!finder_) Begin(owner_);
  Close();
  const auto open = [this](const std::string& path) {
    const int r = serial::PortOpenPath(0, path.c_str(), owner_);
    if (r != serial::kOpenOk) Close();  // whatever the failed open left in the entry
    return r;
  };
  if (finder_->Open(open) == serial::Reconnector::Result::kOpened) {
    // The port may have come back under another name, so name and device are both replaced; later
    // events take the device from here.
    name_ = finder_->OpenedAs();
    device_ = finder_->Device();
    return true;
  }
  // Another converter on the name: told once, until it goes or changes.
  if (finder_->NewRefusal()) {
    // Names the configured port, because name_ may hold a different name from an earlier
    // reopening.
    monitor_.PublishPortEvent(stream::PortEvent::Type::Refused, text::ComName(monitor_.PortNumber()),
                              finder_->RefusedDevice(), finder_->Refusal());
  }
  return false;
}

MonitorState::MonitorState(ConfigFile& config, Settings& settings, stream::FrameStream& stream)
    : start(std::chrono::steady_clock::now()),
      recorder(stream.Hub()),
      config_(config),
      settings_(settings),
      stream_(stream) {
  // Wall time is read right after `start` was set, which ties the zero of the trend's time axis to
  // a date and time.
  const stream::WallTime wall = std::chrono::system_clock::now();
  timeBase.wallMsAtZero =
      std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
  timeBase.clock.offsetAt = &LocalOffsetAt;
}

MonitorState::~MonitorState() {
  recorder.Stop();
  // The hub belongs to the stream, not to this object, so it must not keep a pointer to it.
  stream_.Hub().Remove(this);
}

std::uint8_t MonitorState::PortNumber() const { return config_.portNumber; }

monitor::Millis MonitorState::MillisOf(stream::MonoTime t) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count();
}

void MonitorState::OnRecord(const stream::FrameRecord& record) {
  // Every record gets a row; only frames go further, failed ones as failures on the trend and
  // passed data frames as readings.
  rows.Add(record, timeBase.clock);
  if (!record.IsFrame()) return;
  if (!record.Passed()) {
    trend.AddFailure(MillisOf(record.mono));
    return;
  }
  if (record.kind != stream::Kind::Data) return;
  monitor::Reading r;
  r.t = MillisOf(record.mono);
  // A value the record lacks is left as Reading initialises it.
  if (record.T) r.v[monitor::kT] = *record.T;
  if (record.RH) r.v[monitor::kRH] = *record.RH;
  if (record.DEWP) r.v[monitor::kDewp] = *record.DEWP;
  trend.Add(r);
}

void MonitorState::Start(void* owner) {
  stream_.Hub().Add(this);
  // Begin comes before the supervisor starts, so the port already has its name and device. The
  // sink and the reconnect setting are also in place by then, so an event raised during Start is
  // published.
  port.Begin(owner);
  supervisor.SetEventSink([this](monitor::LinkEvent e, const std::string& portName, const std::string& reason) {
    // What the lost port's stream still holds goes before the loss.
    if (e == monitor::LinkEvent::Lost) stream_.Flush(Now());
    PublishPortEvent(EventType(e), portName, port.Device(), reason);
  });
  const stream::MonoTime now = Now();
  supervisor.SetReconnect(settings_.GetBool(kSettingReconnect, false), now);
  supervisor.Start(port, now);
}

void MonitorState::Tick() { supervisor.Tick(Now()); }

void MonitorState::WriteFailed() { supervisor.WriteFailed(Now()); }

void MonitorState::PortFailed(const std::string& reason) { supervisor.PortFailed(reason, Now()); }

// Ends only the supervision; the recorder and the hub registration last until the destructor.
void MonitorState::Stop() { supervisor.Stop(); }

void MonitorState::SetReconnect(bool on) {
  supervisor.SetReconnect(on, Now());
  settings_.SetBool(kSettingReconnect, on);
}

}  // namespace kova::app
