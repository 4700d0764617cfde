// kova's exit codes: what a script can tell apart.
#pragma once

namespace kova::cli {

enum ExitCode : int {
  kExitDone = 0,
  kExitUsage = 2,     // bad command line or value; nothing was sent
  kExitPort = 3,      // the port cannot be opened, or was lost
  kExitNoReply = 4,   // no valid reply within the timeout and retries
  kExitMismatch = 5,  // write-target: the module answered with other values
  kExitTakenOver = 6,  // publish: another client with the same client id keeps taking the broker connection
};

// The table as --help and the README show it.
inline constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0  done\n"
    "  2  bad usage, or a value that is not a finite decimal number that\n"
    "     single precision can hold (nothing sent); an output file that\n"
    "     exists (without --append) or cannot be written\n"
    "  3  the port cannot be opened (missing, no permission, held by another\n"
    "     program), or was lost; publish: the broker refused the login\n"
    "  4  no valid reply within --timeout and --retries\n"
    "  5  write-target: the module answered with other values than those written\n"
    "  6  publish: another client with the same id keeps taking the broker\n"
    "     connection over (give each kova its own --id)\n";

}  // namespace kova::cli
