// The converter's identity beside the port number: saved when the person
// confirms a port in the configuration dialog, and looked for at start when
// the configured port is missing, so that the main dialog can say where the
// converter went. Nothing here opens a port or changes the port number: the
// person chooses in the configuration dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova::app {

class Settings;

// Saves the identity of COM `portNumber` (serial::DescribeComPort) as the
// port_identity setting of `settings`, or removes the setting when the port
// has none (not USB, or not present): an old converter's identity must not
// outlive the choice of another port. Writes only when the setting changes.
void RememberPortIdentity(Settings& settings, std::uint8_t portNumber);

// For the message pane at start: when COM `portNumber` does not exist (the
// shell platform's PortNameExists) but the identity saved in `settings` is
// present under another COM name, "COM5 missing; the converter is now COM7 ― choose it in
// Configuration" (the dash is code page 949's 0xA1 0xAA); empty otherwise.
// Both hints fit the pane's one line (kHintCells character cells).
std::string MissingPortHint(Settings& settings, std::uint8_t portNumber);
// For the message pane once reconnection opened the converter under another
// name than COM `portNumber`: "COM5 missing; converter opened as COM7 ―
// choose it in Configuration" (the configuration file still says COM5).
std::string OpenedElsewhereHint(std::uint8_t portNumber, const std::string& openedAs);
// The character cells of the message pane's line (300 dialog units of a
// fixed-pitch font, four units a cell), less one for its border.
inline constexpr std::size_t kHintCells = 74;

// The configuration dialog's second column for each of `comNames` ("COMn"),
// in their order: the port's list line (serial::PortListLine), with the
// reason it cannot be opened where the listing tells it without opening
// (Linux); empty for a name not listed. The ports are listed once for all
// the names, and none is opened.
std::vector<std::string> ConfigPortLines(const std::vector<std::string>& comNames);

}  // namespace kova::app
