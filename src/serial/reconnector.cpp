// Finding a port again (reconnector.h).
#include "serial/reconnector.h"

#include <optional>
#include <vector>

#include "serial/port_channel.h"
#include "serial/port_names.h"
#include "text/com_name.h"

namespace kova::serial {

Reconnector::Reconnector(std::string name, std::string identity)
    : name_(std::move(name)), identity_(std::move(identity)) {}

Reconnector::Result Reconnector::Open(const Opener& open) {
  const std::vector<PortInfo> ports = EnumeratePorts();  // one listing for the whole decision
  const PortChoice named = ChoosePort(name_, ports);
  Result r = Result::kNotFound;
  if (identity_.empty()) {
    if (named.port) {
      r = OpenPort(open, name_, *named.port);
    } else {
      error_ = named.error;
    }
  } else if (const std::optional<PortInfo> again = FindPortAgain(identity_, name_, ports)) {
    r = OpenPort(open, again->comName, *again);
  } else if (named.port && !named.port->identity.empty() && named.port->identity != identity_) {
    return Refuse(*named.port);
  } else {
    // Not listed, or listed without an identity under a name FindPortAgain
    // does not match (a device path): the converter is not back.
    error_ = "cannot open " + name_ + ": the converter " + identity_ + " is not present";
  }
  refusedKey_.clear();
  newRefusal_ = false;
  return r;
}

Reconnector::Result Reconnector::Refuse(const PortInfo& other) {
  const std::string device = other.devicePath.empty() ? other.comName : other.devicePath;
  refusedDevice_ = device;
  refusal_ = "another converter (" + other.identity + "), not " + identity_;
  error_ = "cannot open " + name_ + ": " + device + " is " + refusal_;
  const std::string key = device + " " + other.identity;
  newRefusal_ = key != refusedKey_;
  refusedKey_ = key;
  return Result::kOtherConverter;
}

Reconnector::Result Reconnector::OpenPort(const Opener& open, const std::string& how, const PortInfo& port) {
  const int comNumber = text::ComNumber(how);
  const std::string path = comNumber != 0 ? ComDevicePath(comNumber) : port.devicePath;
  const int r = path.empty() ? kOpenNoPort : open(path);
  if (r != kOpenOk) {
    const std::string where =
        port.devicePath.empty() || port.devicePath == name_ ? name_ : name_ + " (" + port.devicePath + ")";
    std::string why = "the port refused its settings";
    if (r == kOpenNoPort) {
      const OpenProblem p = ExplainOpenFailure(port.devicePath);
      why = p.kind == OpenProblemKind::kNone ? "it could not be opened" : p.text;
    }
    error_ = "cannot open " + where + ": " + why;
    return Result::kOpenFailed;
  }
  error_.clear();
  device_ = port.devicePath;
  openedAs_ = port.comName.empty() ? port.devicePath : port.comName;
  if (!port.identity.empty()) identity_ = port.identity;
  return Result::kOpened;
}

}  // namespace kova::serial
