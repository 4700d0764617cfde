// kova: the module's requests and its frame stream from a command line.
// CLI11 parses; its errors and exit codes are replaced by ours (one line on
// stderr, exit 2), and --help and --version end with 0.
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/exit_codes.h"
#include "cli/stop_request.h"
#include "command.h"

namespace {

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "kova talks to a KOVA temperature and humidity module over a serial port: it lists the\n"
      "ports, records every frame the module sends, and sends the module's requests.\n"
      "Give every option after the command, e.g.\n"
      "  kova write-target 25 50 --port COM3 --timeout 200\n"
      "and see kova COMMAND --help for each command.",
      "kova");
  app.set_version_flag("--version", std::string("kova ") + KOVA_VERSION);
  app.require_subcommand(1, 1);
  app.footer(std::string("\n") + kova::cli::kExitCodeHelp);
  const std::vector<kova::tool::Command> commands = kova::tool::AddCommands(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kova::cli::kExitDone;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kova::cli::kExitDone;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return kova::cli::kExitDone;
  } catch (const CLI::ParseError& e) {
    return kova::tool::Fail(kova::cli::kExitUsage, OneLine(e.what()) + " (see kova --help)");
  }

  kova::cli::InstallStopHandlers();
  for (const kova::tool::Command& c : commands) {
    if (c.app->parsed()) return c.run();
  }
  return kova::tool::Fail(kova::cli::kExitUsage, "no command given (see kova --help)");
}
