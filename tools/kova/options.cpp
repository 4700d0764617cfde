// Options and error output shared by kova's commands.
#include <cstdio>

#include "cli/exit_codes.h"
#include "command.h"

namespace kova::tool {

// Gives the commands one way to declare subcommands and common options, and one way to write to
// stderr. The option helpers bind CLI11 options to strings owned by the caller, which must live
// until parsing is done. Fail and the port notices both go through Note, which keeps each message
// on a single line.
CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& summary,
                        const std::string& details, std::initializer_list<int> exitCodes,
                        const char* usageHelp) {
  CLI::App* sub = app.add_subcommand(name, summary);
  sub->footer((details.empty() ? std::string() : details + "\n\n") + cli::ExitCodeHelp(exitCodes, usageHelp));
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
  // Overwrites whatever the caller had preset. choices must not be empty, since front() has no
  // meaning then.
  format = choices.front();
  std::string names;
  // For text and jsonl this builds "text|jsonl".
  for (const std::string& c : choices) names += (names.empty() ? "" : "|") + c;
  sub->add_option("--format,-f", format, "output format: " + names + " (default " + choices.front() + ")")
      ->check(CLI::IsMember(choices))
      ->type_name("F");
}

// Returning the code lets a caller report and leave in one statement: return Fail(code, message).
int Fail(int code, const std::string& message) {
  Note(message);
  return code;
}

void Note(const std::string& message) {
  std::string line = message;
  // Each line break becomes one space, so "\r\n" leaves two.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "kova: %s\n", line.c_str());
  std::fflush(stderr);
}

void PortNotices::OnPortEvent(const stream::PortEvent& e) {
  switch (e.type) {
    case stream::PortEvent::Type::Lost:
      return Note(e.port + " lost" + (e.reason.empty() ? "" : ": " + e.reason) + "; waiting for it (--reconnect)");
    case stream::PortEvent::Type::Refused:
      return Note(e.port + " not reopened: " + (e.device.empty() ? "it" : e.device) + " is " + e.reason);
    case stream::PortEvent::Type::Back:
      return Note(e.port + " back" + (e.device.empty() ? "" : " on " + e.device));
    // The first opening is not announced; only a loss and what follows it are.
    case stream::PortEvent::Type::Open:
      return;
  }
}

}  // namespace kova::tool
