// Command line of kova-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kova::sim {

struct Options {
  std::optional<int> com;          // --com N: link COMN in the ports folder
  std::string link;                // --link PATH
  std::string winePrefix;          // --wine-prefix DIR (with --com)
  int periodMs = 1000;             // --period; 0 sends no data frames
  long frames = 0;                 // --frames N: only N data frames (0: no limit)
  int startMode = 0;               // --start-mode 0|1|2
  std::uint64_t seed = 0;          // --seed; drawn from the clock when not given
  bool seedGiven = false;
  std::optional<double> temp;      // --temp: fixed temperature
  std::optional<double> rh;        // --rh: fixed relative humidity
  int gapMs = 100;                 // --gap: silence between two frames sent
  double corrupt = 0.0;            // --corrupt RATE
  double garbage = 0.0;            // --garbage RATE
  int splitPauseMs = 0;            // --split-pause MS
  long burst = 0;                  // --burst N (0: off)
  std::optional<long> hangupAfter; // --hangup-after N
  std::string logPath;             // --log FILE
  bool tightText = false;          // --tight-text: checksum right after the last number
  bool help = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is valid
};

ParseResult ParseOptions(const std::vector<std::string>& args);
const char* HelpText();

// The ports folder: $KOVA_PORTS_DIR, else $XDG_CONFIG_HOME/kova-interface/ports,
// else $HOME/.config/kova-interface/ports.
std::string PortsFolder();

}  // namespace kova::sim
