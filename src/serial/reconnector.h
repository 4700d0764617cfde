// Finding a port again, for every front end that opens a port and reopens it
// after a loss (kova's port session, the monitor's slot 0). Each try lists
// the ports once and decides over that one listing:
// - before any converter is known: the port the name gives (ChoosePort: COMn,
//   a device path, a usb: identity prefix);
// - once a USB converter was open (or its identity is given): the same
//   converter under whatever name it has now, its old name first
//   (FindPortAgain); a name that now leads to another converter is refused,
//   and a name that is not listed is not tried (the converter is not back).
// A COM name is opened as the dialog opens it ("\\.\COMn" by its number),
// anything else by its device path. The opening itself is the caller's (the
// monitor fills slot 0, kova opens a port object): the reconnector decides
// what to open and words why nothing was.
#pragma once

#include <functional>
#include <string>

#include "serial/port_info.h"

namespace kova::serial {

class Reconnector {
 public:
  enum class Result {
    kOpened,
    kNotFound,         // nothing to open under the name, or the converter is away
    kOtherConverter,   // the name leads to another converter: not opened
    kOpenFailed,       // the port was there and refused to open
  };

  // Opens the device path given ("\\.\COM7", "/dev/ttyUSB0"); kOpenOk, or
  // the PortOpen result of the step that failed, leaving nothing open.
  using Opener = std::function<int(const std::string& path)>;

  // `name` as the person named it; `identity` of the converter known to be
  // behind it, when one is (the monitor's saved identity), else learnt at
  // the first open of a USB port.
  explicit Reconnector(std::string name, std::string identity = {});

  // One try over one listing, opening what it finds with `open`.
  Result Open(const Opener& open);

  const std::string& Name() const { return name_; }
  const std::string& Identity() const { return identity_; }
  // The port last opened: its device path ("/dev/ttyUSB0", "\\.\COM9") and
  // the name a person knows it by (its COM name, else the device path).
  const std::string& Device() const { return device_; }
  const std::string& OpenedAs() const { return openedAs_; }
  // Why the last try opened nothing: "cannot open COM5: ...".
  const std::string& Error() const { return error_; }

  // kOtherConverter: the other converter's device and what it is
  // ("another converter (usb:0403:6001:ZZ9), not usb:0403:6001:A1B2C3").
  const std::string& RefusedDevice() const { return refusedDevice_; }
  const std::string& Refusal() const { return refusal_; }
  // True when the last try refused a converter that the try before it did
  // not (a refusal is told once, not at every try).
  bool NewRefusal() const { return newRefusal_; }

 private:
  // Opens `port`, by its COM number when `how` is a COM name.
  Result OpenPort(const Opener& open, const std::string& how, const PortInfo& port);
  Result Refuse(const PortInfo& other);

  std::string name_;
  std::string identity_;
  std::string device_;
  std::string openedAs_;
  std::string error_;
  std::string refusedDevice_;
  std::string refusal_;
  std::string refusedKey_;  // the converter refused last: device and identity
  bool newRefusal_ = false;
};

}  // namespace kova::serial
