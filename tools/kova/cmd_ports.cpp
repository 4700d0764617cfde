// kova ports: the ports present, with what is known of each.
#include <cstdio>
#include <memory>

#include "cli/exit_codes.h"
#include "command.h"
#include "serial/port_info.h"
#include "stream/record_writers.h"

namespace kova::tool {
namespace {

struct PortsOptions {
  std::string format;
};

void AppendField(std::string& json, const char* key, const std::string& value) {
  if (value.empty()) return;
  json += json.size() > 1 ? ", " : "";
  json += stream::JsonString(key) + ": " + stream::JsonString(value);
}

std::string Hex4(std::uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04x", static_cast<unsigned>(v));
  return b;
}

int RunPorts(const PortsOptions& o) {
  for (const serial::PortInfo& p : serial::EnumeratePorts()) {
    std::string line;
    if (o.format == "jsonl") {
      line = "{";
      AppendField(line, "com", p.comName);
      AppendField(line, "device", p.devicePath);
      AppendField(line, "description", p.description);
      AppendField(line, "manufacturer", p.manufacturer);
      if (p.usb) {
        AppendField(line, "vendor_id", Hex4(p.vendorId));
        AppendField(line, "product_id", Hex4(p.productId));
      }
      AppendField(line, "serial", p.serialNumber);
      AppendField(line, "identity", p.identity);
      AppendField(line, "problem", p.problem.text);
      line += "}";
    } else {
      // COM7  /dev/ttyUSB0  FT232R USB UART  usb:0403:6001:A1B2C3  [problem]
      line = p.comName.empty() ? "-" : p.comName;
      const std::string rest = serial::PortListLine(p);
      if (!rest.empty()) line += "  " + rest;
      if (!p.identity.empty()) line += "  " + p.identity;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  return cli::kExitDone;
}

}  // namespace

Command AddPortsCommand(CLI::App& app) {
  auto o = std::make_shared<PortsOptions>();
  CLI::App* sub = AddSubcommand(app, "ports", "list the serial ports present",
                                "One line per port: its COM name, the device, the system's description,\n"
                                "the identity of a USB port (usb:VVVV:PPPP:SERIAL, which --port takes,\n"
                                "any prefix of it) and, in brackets, why it cannot be opened when the\n"
                                "system tells. jsonl adds the manufacturer and the USB ids.");
  AddFormatOption(sub, o->format, {"text", "jsonl"});
  return {sub, [o] { return RunPorts(*o); }};
}

}  // namespace kova::tool
