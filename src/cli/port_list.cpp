// The lines of kova ports (port_list.h).
#include "cli/port_list.h"

#include "text/hex.h"
#include "text/json.h"

namespace kova::cli {
namespace {

// Turns each port into one line, either columns for a person or a JSON object for a script.
// WritePortList loops over the ports and PortLine builds each line; on the JSON side AppendField
// drops empty values, so a script must expect keys to be absent.
void AppendField(text::JsonObject& json, const char* key, const std::string& value) {
  if (!value.empty()) json.Text(key, value);
}

std::string Hex4(std::uint16_t v) { return text::HexNumber(v, 4, text::HexCase::Lower); }

}  // namespace

std::string PortLine(const serial::PortInfo& p, bool jsonl) {
  if (!jsonl) {
    // The dash holds the first column when a port has no COM name.
    std::string line = p.comName.empty() ? "-" : p.comName;
    const std::string rest = serial::PortListLine(p);
    if (!rest.empty()) line += "  " + rest;
    if (!p.identity.empty()) line += "  " + p.identity;
    return line;
  }
  text::JsonObject line;
  AppendField(line, "com", p.comName);
  AppendField(line, "device", p.devicePath);
  AppendField(line, "description", p.description);
  AppendField(line, "manufacturer", p.manufacturer);
  // An id formatted as hex is text even when it is 0, so AppendField would not drop it; the usb
  // flag has to decide.
  if (p.usb) {
    AppendField(line, "vendor_id", Hex4(p.vendorId));
    AppendField(line, "product_id", Hex4(p.productId));
  }
  AppendField(line, "serial", p.serialNumber);
  AppendField(line, "identity", p.identity);
  AppendField(line, "problem", p.problem.text);
  return line.Json();
}

void WritePortList(const std::vector<serial::PortInfo>& ports, bool jsonl, std::FILE* out, std::FILE* err) {
  if (ports.empty()) {
    std::fputs("kova: no serial ports present\n", err);
    std::fflush(err);
  }
  for (const serial::PortInfo& p : ports) {
    std::fprintf(out, "%s\n", PortLine(p, jsonl).c_str());
    // Flushed after each line, so that a reader on a pipe gets it without waiting for the buffer
    // to fill.
    std::fflush(out);
  }
}

}  // namespace kova::cli
