// kova-sim: the KOVA module on a pseudo-terminal (see --help).
#include <cstdio>
#include <string>
#include <vector>

#include "sim_options.h"
#include "simulator.h"

// Turns the arguments into options and runs the simulator, whose result becomes the exit code; a
// usage error returns 2 and help returns 0 before it starts.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const kova::sim::ParseResult parsed = kova::sim::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kova-sim: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(kova::sim::HelpText(), stdout);
    return 0;
  }
  return kova::sim::RunSimulator(parsed.options);
}
