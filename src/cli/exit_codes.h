// kova's exit codes: what a script can tell apart.
#pragma once

#include <initializer_list>
#include <string>

namespace kova::cli {

enum ExitCode : int {
  kExitDone = 0,
  kExitUsage = 2,     // bad command line or value; nothing was sent
  kExitPort = 3,      // the port cannot be opened, or was lost
  kExitNoReply = 4,   // no valid reply within the timeout and retries
  kExitMismatch = 5,  // write-target: the module answered with other values
  kExitTakenOver = 6,  // publish: another client with the same client id keeps taking the broker connection
};

// What exit 2 means, in all (kova --help) and for each kind of command.
inline constexpr const char* kUsageHelp =
    "bad usage, or a value that is not a finite decimal number that\n"
    "     single precision can hold, or outside the range a command takes\n"
    "     (nothing sent); an output file that exists (without --append) or\n"
    "     cannot be written";
inline constexpr const char* kUsageHelpPlain = "bad usage: an unknown option or a bad value";
inline constexpr const char* kUsageHelpOutput =
    "bad usage or value; an output file that exists (without --append)\n"
    "     or cannot be written";
inline constexpr const char* kUsageHelpRequest =
    "bad usage, or a value that is not a finite decimal number that\n"
    "     single precision can hold, or outside the range the command takes\n"
    "     (nothing sent)";
inline constexpr const char* kUsageHelpPublish =
    "bad usage or value (nothing sent), or an MQTT client that cannot be\n"
    "     set up (a CA file that cannot be read)";

// The exit-code table as --help shows it, with the lines of `codes` only
// (each command lists those it can end with; kova --help all of them), exit
// 2 told as `usage` says:
//   Exit codes:
//     0  done
//     2  bad usage, ...
inline std::string ExitCodeHelp(std::initializer_list<int> codes, const char* usage = kUsageHelp) {
  const auto has = [&codes](int code) {
    for (int c : codes) {
      if (c == code) return true;
    }
    return false;
  };
  std::string help = "Exit codes:\n";
  if (has(kExitDone)) help += "  0  done\n";
  if (has(kExitUsage)) help += std::string("  2  ") + usage + "\n";
  if (has(kExitPort)) {
    help +=
        "  3  the port cannot be opened (missing, no permission, held by another\n"
        "     program), or was lost";
    // Publish's own reason for 3 goes where its codes are listed.
    help += has(kExitTakenOver) ? "; publish: the broker refused the login\n" : "\n";
  }
  if (has(kExitNoReply)) help += "  4  no valid reply within --timeout and --retries\n";
  if (has(kExitMismatch)) help += "  5  write-target: the module answered with other values than those written\n";
  if (has(kExitTakenOver)) {
    help +=
        "  6  publish: another client with the same id keeps taking the broker\n"
        "     connection over (give each kova its own --id)\n";
  }
  return help;
}

}  // namespace kova::cli
