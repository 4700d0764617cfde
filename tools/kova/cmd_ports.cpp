// kova ports: the ports present, with what is known of each.
#include <cstdio>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/port_list.h"
#include "command.h"
#include "serial/port_info.h"

namespace kova::tool {
namespace {

struct PortsOptions {
  std::string format;
};

int RunPorts(const PortsOptions& o) {
  // Text is the fallback: whatever is not exactly "jsonl" is listed as text. Both streams are
  // handed over because the line about there being no port goes to stderr, which keeps stdout to
  // the list itself.
  cli::WritePortList(serial::EnumeratePorts(), o.format == "jsonl", stdout, stderr);
  return cli::kExitDone;
}

}  // namespace

Command AddPortsCommand(CLI::App& app) {
  // Held by the returned callback too, so the format string is still there when CLI11 fills it and
  // when the command runs, both after this function has returned.
  auto o = std::make_shared<PortsOptions>();
  CLI::App* sub = AddSubcommand(app, "ports", "list the serial ports present",
                                "One line per port: its COM name, the device, the system's description,\n"
                                "the identity of a USB port (usb:VVVV:PPPP:SERIAL, which --port takes,\n"
                                "any prefix of it) and, in brackets, why it cannot be opened when the\n"
                                "system tells. jsonl adds the manufacturer and the USB ids. With no\n"
                                "port present, a line on stderr says so (exit 0).",
                                {cli::kExitDone, cli::kExitUsage}, cli::kUsageHelpPlain);
  AddFormatOption(sub, o->format, {"text", "jsonl"});
  return {sub, [o] { return RunPorts(*o); }};
}

}  // namespace kova::tool
