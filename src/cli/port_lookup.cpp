// Port lookup over the serial layer's port model (port_info.h).
#include "cli/port_lookup.h"

#include "serial/port_names.h"

namespace kova::cli {
namespace {

// Turns a typed name or a USB identity into a PortTarget by asking the serial layer. Both lookups
// fill the target through TargetOf on success; on failure they set just the name and the error, so
// the error is to be tested before the device is used.
PortTarget TargetOf(const std::string& name, const serial::PortInfo& port) {
  PortTarget t;
  t.name = name;
  t.device = port.devicePath;
  t.identity = port.identity;
  // A COM name that the person gave is opened the dialog's way ("\\.\COMn").
  if (serial::PortNumberOf(name.c_str()) != 0) t.comNumber = serial::PortNumberOf(name.c_str());
  return t;
}

}  // namespace

PortTarget LookUpPort(const std::string& spec) {
  const serial::PortChoice choice = serial::ChoosePort(spec);
  if (!choice.port) {
    PortTarget t;
    t.name = spec;
    t.error = choice.error;
    return t;
  }
  return TargetOf(spec, *choice.port);
}

PortTarget LookUpIdentity(const std::string& name, const std::string& identity) {
  const auto port = serial::FindPortByIdentity(identity);
  if (!port) {
    PortTarget t;
    t.name = name;
    t.error = "no port with the identity " + identity;
    return t;
  }
  // The port's present COM name goes in first, so that comNumber belongs to it, and then the
  // caller's name is put back: asked as COM3 and found on COM7, the target has name COM3 and
  // comNumber 7.
  PortTarget t = TargetOf(port->comName, *port);
  t.name = name;
  return t;
}

std::string OpenFailureReason(const PortTarget& target) {
  const serial::OpenProblem p = serial::ExplainOpenFailure(target.device);
  // The cause may be gone by the time the system is asked again, hence the general text for kNone.
  return p.kind == serial::OpenProblemKind::kNone ? "it could not be opened" : p.text;
}

std::vector<serial::PortInfo> ListPorts() { return serial::EnumeratePorts(); }

}  // namespace kova::cli
