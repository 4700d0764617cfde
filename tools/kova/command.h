// kova's commands: each lives in its own cmd_*.cpp and adds itself to the
// command line through one function that returns its subcommand and what to
// run once the line is parsed. commands.cpp lists them all, in --help order.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/exit_codes.h"
#include "stream/link_stats.h"

namespace kova::tool {

struct Command {
  CLI::App* app = nullptr;    // the subcommand, owned by the main app
  std::function<int()> run;   // the exit code (cli/exit_codes.h)
};

std::vector<Command> AddCommands(CLI::App& app);

Command AddPortsCommand(CLI::App& app);
Command AddMonitorCommand(CLI::App& app);
Command AddModeCommand(CLI::App& app);
Command AddReadTargetCommand(CLI::App& app);
Command AddWriteTargetCommand(CLI::App& app);
// cmd_convert.cpp, or cmd_convert_unavailable.cpp where libxlsxwriter is not built in.
Command AddConvertCommand(CLI::App& app);
// cmd_publish.cpp.
Command AddPublishCommand(CLI::App& app);

// --- shared by the commands (options.cpp) ---

// A subcommand: `summary` in kova --help, `details` and the lines of its
// `exitCodes` (those it can end with; exit 2 as `usageHelp` tells it, one of
// cli::kUsageHelp...) below its own --help.
CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& summary,
                        const std::string& details, std::initializer_list<int> exitCodes,
                        const char* usageHelp);
// --port P (required).
void AddPortOption(CLI::App* sub, std::string& port);
// --format F, one of `choices`, default the first.
void AddFormatOption(CLI::App* sub, std::string& format, const std::vector<std::string>& choices);

// Writes "kova: <message>" to stderr as one line; returns `code`.
int Fail(int code, const std::string& message);
// Writes "kova: <message>" to stderr as one line.
void Note(const std::string& message);

// With --reconnect: what becomes of the port, one line on stderr each, for
// the person or the service log beside the records:
//   kova: COM7 lost: the device hung up; waiting for it (--reconnect)
//   kova: COM7 not reopened: /dev/ttyUSB0 is another converter (usb:...), not usb:...
//   kova: COM7 back on /dev/ttyUSB1
class PortNotices : public stream::RecordObserver {
 public:
  void OnRecord(const stream::FrameRecord&) override {}
  void OnPortEvent(const stream::PortEvent& event) override;
};

}  // namespace kova::tool
