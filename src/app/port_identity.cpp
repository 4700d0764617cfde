// The converter's identity beside the port number (see port_identity.h).
#include "app/port_identity.h"

#include <optional>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/shell_platform.h"
#include "serial/port_channel.h"
#include "serial/port_info.h"

namespace kova::app {
namespace {

std::string ComName(int n) { return "COM" + std::to_string(n); }

}  // namespace

void RememberPortIdentity(std::uint8_t portNumber) {
  const std::string name = ComName(portNumber);
  const std::optional<serial::PortInfo> port = serial::DescribeComPort(name.c_str());
  const std::string identity = port ? port->identity : "";
  const std::optional<std::string> saved = GetSetting(kSettingPortIdentity);
  if (identity.empty()) {
    if (saved) EraseSetting(kSettingPortIdentity);
  } else if (saved != identity) {
    SetSetting(kSettingPortIdentity, identity);
  }
}

std::string MissingPortHint(std::uint8_t portNumber) {
  const std::string name = ComName(portNumber);
  if (CurrentShellPlatform().PortNameExists(name.c_str())) return "";
  const std::string identity = GetSetting(kSettingPortIdentity, "");
  if (identity.empty()) return "";
  const std::optional<serial::PortInfo> port = serial::FindPortByIdentity(identity);
  if (!port || port->comName.empty() || port->comName == name) return "";
  return name + " missing; the module's converter is now " + port->comName +
         " \xA1\xAA choose it in Configuration";
}

std::string ConfigPortLine(const std::string& comName) {
  std::optional<serial::PortInfo> port = serial::DescribeComPort(comName.c_str());
  if (!port) return "";
  const bool ours = serial::OpenSlot0() != nullptr && comName == ComName(App().portNumber);
  if (!serial::ListingTellsOpenProblems() && !ours &&
      port->problem.kind == serial::OpenProblemKind::kNone) {
    const serial::OpenProblem problem = serial::ExplainOpenFailure(port->devicePath);
    if (problem.kind == serial::OpenProblemKind::kInUse ||
        problem.kind == serial::OpenProblemKind::kNoPermission) {
      port->problem = problem;
    }
  }
  return serial::PortListLine(*port);
}

}  // namespace kova::app
