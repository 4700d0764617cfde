// kova ports: the ports present, with what is known of each.
#include <cstdio>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/port_lookup.h"
#include "command.h"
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

int RunPorts(const PortsOptions& o) {
  for (const cli::PortListing& p : cli::ListPorts()) {
    std::string line;
    if (o.format == "jsonl") {
      line = "{";
      AppendField(line, "com", p.com);
      AppendField(line, "device", p.device);
      AppendField(line, "description", p.description);
      AppendField(line, "vendor_id", p.vendorId);
      AppendField(line, "product_id", p.productId);
      AppendField(line, "serial", p.serial);
      line += "}";
    } else {
      line = p.com + "  " + p.device;
      if (!p.description.empty()) line += "  " + p.description;
      if (!p.vendorId.empty()) line += "  " + p.vendorId + ":" + p.productId;
      if (!p.serial.empty()) line += "  " + p.serial;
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
                                "One line per port: its COM name, the device, and the adapter's\n"
                                "description when the system knows it.");
  AddFormatOption(sub, o->format, {"text", "jsonl"});
  return {sub, [o] { return RunPorts(*o); }};
}

}  // namespace kova::tool
