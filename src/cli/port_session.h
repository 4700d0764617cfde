// A port session: one port object (serial/port.h) opened with the dialog's
// line settings, exclusively, and read event-driven into a frame stream. The commands
// of kova are written over it: monitor loops on WaitOnce, the requests send
// and wait for their reply (cli/request.h), the publisher observes the
// stream's hub.
//
// Waiting: WaitOnce blocks in the port's WaitForBytes. It passes a
// timeout only while the splitter holds a partial frame (its silence
// deadline) or the caller waits for a time (`until`); otherwise it waits for
// bytes without any limit: no timer runs while the line is idle.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/port.h"
#include "serial/reconnector.h"
#include "stream/link_stats.h"

namespace kova::cli {

using MonoTime = stream::MonoTime;
using Clock = std::function<MonoTime()>;

// While a port is away, it is looked for this often.
inline constexpr std::chrono::milliseconds kReopenInterval{250};
// The most one wait reads, and one Send writes (the dialog's buffers).
inline constexpr std::size_t kReceiveLimit = 4607;
inline constexpr std::size_t kTransmitLimit = 4096;

class PortSession {
 public:
  // `port` as the person named it (COMn or a device path); `clock` is the
  // steady clock unless a test passes its own.
  explicit PortSession(std::string port, Clock clock = {});
  ~PortSession();
  PortSession(const PortSession&) = delete;
  PortSession& operator=(const PortSession&) = delete;

  // Finds the port afresh over one port listing and opens it
  // (serial::Reconnector: the name given, and once a USB converter was open,
  // that converter under whatever name it has now; a name that leads to
  // another converter, or that is not listed, is not opened); false with
  // Error() naming the port and the reason.
  bool Open();
  void Close();
  bool IsOpen() const { return line_ != nullptr; }
  const std::string& Port() const { return port_; }
  // The device last opened ("/dev/ttyUSB0"), and its identity when on USB.
  const std::string& Device() const { return finder_.Device(); }
  const std::string& Identity() const { return finder_.Identity(); }
  const std::string& Error() const { return error_; }
  // Why the port was lost ("the device hung up"), for the port-lost event.
  const std::string& LostReason() const { return lostReason_; }
  stream::FrameStream& Stream() { return stream_; }
  stream::RecordHub& Hub() { return stream_.Hub(); }
  MonoTime Now() const { return clock_(); }

  // Writes the bytes; false (Error set) when the port did not take them all,
  // or they are more than its transmit buffer holds (nothing is written then).
  bool Send(const std::uint8_t* data, std::size_t count);
  // Why the last Send failed, without the port's name ("the device hung up").
  const std::string& SendFailure() const { return sendFailure_; }

  enum class Wait {
    kProgress,  // bytes arrived or a silence ended a frame: records were published
    kUntil,     // `until` has passed
    kStopped,   // a stop was requested (cli/stop_request.h)
    kLost,      // the port is lost: held bytes were flushed, the port-lost event
                // written on the stream (LostReason), the port closed, Error says why
  };
  // One wait, as described above.
  Wait WaitOnce(std::optional<MonoTime> until);

  // Without a port: waits up to `interval` (or to `until`, when sooner);
  // false when a stop was requested.
  bool Pause(std::chrono::milliseconds interval, std::optional<MonoTime> until);

  // Pause and Open every `interval` until the port opens (true); false,
  // without a port, when a stop was requested or `until` has passed.
  // `whileAway` runs before each try. Another converter found on the name is
  // written once on the stream as a port-refused event (the port, the other
  // converter's device, what it is), until it goes or another takes its place.
  bool WaitForPort(std::chrono::milliseconds interval, std::optional<MonoTime> until,
                   const std::function<void()>& whileAway = {});
  // After a loss: WaitForPort, then the port-back event on the stream with
  // the device it came back on.
  bool Reopen(std::chrono::milliseconds interval, std::optional<MonoTime> until,
              const std::function<void()>& whileAway = {});

 private:
  std::string port_;
  Clock clock_;
  std::string error_;
  std::string lostReason_;
  std::string sendFailure_;
  serial::Reconnector finder_;
  std::unique_ptr<serial::Port> line_;
  // What one wait takes: the dialog's receive buffer less the byte after it.
  std::array<std::uint8_t, kReceiveLimit> rx_{};
  stream::FrameStream stream_;
};

// Milliseconds from `now` to `deadline` rounded up, so that a wait that ends
// on time is past the deadline; at least 0.
std::int32_t MillisecondsUntil(MonoTime now, MonoTime deadline);

}  // namespace kova::cli
