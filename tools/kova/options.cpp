// Options and error output shared by kova's commands.
#include <cstdio>

#include "cli/exit_codes.h"
#include "command.h"

namespace kova::tool {

CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& summary,
                        const std::string& details) {
  CLI::App* sub = app.add_subcommand(name, summary);
  sub->footer((details.empty() ? std::string() : details + "\n\n") + cli::kExitCodeHelp);
  return sub;
}

void AddPortOption(CLI::App* sub, std::string& port) {
  sub->add_option("--port,-p", port,
                  "the port: COMn (resolved as the dialog resolves it), a device path "
                  "(/dev/ttyUSB0, \\\\.\\COM12), or a USB identity as kova ports lists it "
                  "(usb:0403:6001:A1B2C3, any prefix)")
      ->required()
      ->type_name("P");
}

void AddFormatOption(CLI::App* sub, std::string& format, const std::vector<std::string>& choices) {
  format = choices.front();
  std::string names;
  for (const std::string& c : choices) names += (names.empty() ? "" : "|") + c;
  sub->add_option("--format,-f", format, "output format: " + names + " (default " + choices.front() + ")")
      ->check(CLI::IsMember(choices))
      ->type_name("F");
}

int Fail(int code, const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "kova: %s\n", line.c_str());
  std::fflush(stderr);
  return code;
}

}  // namespace kova::tool
