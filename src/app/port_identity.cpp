// The converter's identity beside the port number (see port_identity.h).
#include "app/port_identity.h"

#include <optional>

#include "app/settings.h"
#include "app/shell_platform.h"
#include "serial/port_info.h"
#include "text/com_name.h"

namespace kova::app {

// Ties a COM number to the identity string the port listing reports for it, so that a converter
// that moves to another number can still be named. RememberPortIdentity keeps that string in the
// settings, and MissingPortHint reads it back and searches the ports for it. The remaining
// functions only build text for the dialogs.
void RememberPortIdentity(Settings& settings, std::uint8_t portNumber) {
  const std::string name = text::ComName(portNumber);
  const std::optional<serial::PortInfo> port = serial::DescribeComPort(name.c_str());
  const std::string identity = port ? port->identity : "";
  const std::optional<std::string> saved = settings.Get(kSettingPortIdentity);
  if (identity.empty()) {
    // Erase rewrites the settings file even when the key is absent, so it is called only when
    // something was saved.
    if (saved) settings.Erase(kSettingPortIdentity);
  } else if (saved != identity) {
    settings.Set(kSettingPortIdentity, identity);
  }
}

std::string MissingPortHint(Settings& settings, std::uint8_t portNumber) {
  const std::string name = text::ComName(portNumber);
  if (CurrentShellPlatform().PortNameExists(name.c_str())) return "";
  const std::string identity = settings.Get(kSettingPortIdentity, "");
  if (identity.empty()) return "";
  const std::optional<serial::PortInfo> port = serial::FindPortByIdentity(identity);
  // A port found under the configured name itself gives no hint, as "COM5 missing; the converter
  // is now COM5" would help nobody.
  if (!port || port->comName.empty() || port->comName == name) return "";
  return name + " missing; the converter is now " + port->comName + " \xA1\xAA choose it in Configuration";
}

std::string OpenedElsewhereHint(std::uint8_t portNumber, const std::string& openedAs) {
  return text::ComName(portNumber) + " missing; converter opened as " + openedAs +
         " \xA1\xAA choose it in Configuration";
}

std::vector<std::string> ConfigPortLines(const std::vector<std::string>& comNames) {
  // What the listing tells, and nothing more: a port is never opened to
  // describe it (an open sets DTR and RTS, which resets many boards).
  const std::vector<serial::PortInfo> ports = serial::EnumeratePorts();
  std::vector<std::string> lines;
  for (const std::string& name : comNames) {
    const std::optional<serial::PortInfo> listed = serial::FindPortByName(name, ports);
    // An unlisted name still adds an empty string, so that lines[i] belongs to comNames[i].
    lines.push_back(listed ? serial::PortListLine(*listed) : std::string());
  }
  return lines;
}

}  // namespace kova::app
