// kova: the module's requests and its frame stream from a command line.
// CLI11 parses; its errors and exit codes are replaced by ours (one line on
// stderr, exit 2), and --help and --version end with 0.
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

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

// Where to read on after a usage error: the help of the command whose line
// was being read, else the tool's.
std::string HelpHint(const std::vector<kova::tool::Command>& commands) {
  for (const kova::tool::Command& c : commands) {
    if (c.app->parsed()) return " (see kova " + c.app->get_name() + " --help)";
  }
  return " (see kova --help)";
}

bool IsCommand(const std::vector<kova::tool::Command>& commands, const std::string& name) {
  for (const kova::tool::Command& c : commands) {
    if (c.app->get_name() == name) return true;
  }
  return false;
}

std::string CommandNames(const std::vector<kova::tool::Command>& commands) {
  std::string names;
  for (const kova::tool::Command& c : commands) names += (names.empty() ? "" : ", ") + c.app->get_name();
  return names;
}

// CLI11's help puts a blank line after each option group that is not the
// last group, counting the unnamed group of hidden options (publish's refused
// --password), and so left two blank lines before that command's details.
// Every help here is written with single blank lines between its parts.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
    for (std::size_t at = help.find("\n\n\n"); at != std::string::npos; at = help.find("\n\n\n", at)) {
      help.erase(at, 1);
    }
    return help;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "kova talks to a KOVA temperature and humidity module over a serial port: it lists the\n"
      "ports, records every frame the module sends, and sends the module's requests.\n"
      "Give every option after the command, e.g.\n"
      "  kova write-target 25 50 --port COM3 --timeout 200\n"
      "and see kova COMMAND --help for each command.",
      "kova");
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", std::string("kova ") + KOVA_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kova::cli::ExitCodeHelp({kova::cli::kExitDone, kova::cli::kExitUsage, kova::cli::kExitPort,
                                       kova::cli::kExitNoReply, kova::cli::kExitMismatch,
                                       kova::cli::kExitTakenOver}));
  const std::vector<kova::tool::Command> commands = kova::tool::AddCommands(app);

  // A missing or misspelt command, and an option before the command, are
  // named as such (CLI11 would only say that a subcommand is required).
  if (argc < 2) {
    return kova::tool::Fail(kova::cli::kExitUsage,
                            "no command given: one of " + CommandNames(commands) + " (see kova --help)");
  }
  const std::string first = argv[1];
  if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
    return kova::tool::Fail(kova::cli::kExitUsage,
                            first + " before the command: options go after it, as in"
                                    " kova monitor --port COM3 (see kova --help)");
  }
  if (!first.empty() && first[0] != '-' && !IsCommand(commands, first)) {
    return kova::tool::Fail(kova::cli::kExitUsage, "unknown command " + first + ": one of " +
                                                       CommandNames(commands) + " (see kova --help)");
  }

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
    return kova::tool::Fail(kova::cli::kExitUsage, OneLine(e.what()) + HelpHint(commands));
  }

  kova::cli::InstallStopHandlers();
  for (const kova::tool::Command& c : commands) {
    if (c.app->parsed()) return c.run();
  }
  return kova::tool::Fail(kova::cli::kExitUsage, "no command given: one of " + CommandNames(commands) +
                                                     " (see kova --help)");
}
