// The simulator's run: sets up its parts in order (log, stop signals, pty,
// links, wine's mapping), prints what it publishes, then hands over to the
// event loop. Whatever fails on the way ends the run with 1, after removing
// the links made so far. The lines of the set-up on stdout and stderr are
// all written here.
#include "simulator.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "event_log.h"
#include "event_loop.h"
#include "mono_clock.h"
#include "port_links.h"
#include "pseudo_terminal.h"
#include "sim_module.h"
#include "stop_signals.h"
#include "text/com_name.h"
#include "wine_registry.h"

namespace kova::sim {
namespace {

// Publishes the pty as COMn in the ports folder and under --link, and maps
// COMn in the wine prefix to the last of them.
bool Publish(const Options& o, const std::string& device, PortLinks& links) {
  std::string error;
  std::string wineTarget;
  if (o.com) {
    const std::string folder = PortsFolder();
    const std::string path = folder + "/" + text::ComName(*o.com);
    if (!MakeFolders(folder, error) || !links.Add(path, error)) {
      std::fprintf(stderr, "kova-sim: cannot make %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    wineTarget = path;
    std::printf("kova-sim: link %s -> %s\n", path.c_str(), device.c_str());
  }
  if (!o.link.empty()) {
    if (!links.Add(o.link, error)) {
      std::fprintf(stderr, "kova-sim: cannot make the link: %s\n", error.c_str());
      return false;
    }
    wineTarget = o.link;
    std::printf("kova-sim: link %s -> %s\n", o.link.c_str(), device.c_str());
  }
  if (!o.winePrefix.empty()) {
    const int n = *o.com;
    const std::string com = text::ComName(n);
    wineTarget = WineTarget(wineTarget);
    if (WinePortInPrefix(o.winePrefix, n, wineTarget)) {
      std::printf("kova-sim: wine prefix %s already maps %s to %s\n", o.winePrefix.c_str(), com.c_str(),
                  wineTarget.c_str());
    } else {
      std::fflush(stdout);  // wine's tools take seconds: what is published so far is shown first
      if (!AddWinePort(o.winePrefix, n, wineTarget)) {
        std::fprintf(stderr, "kova-sim: wine reg add failed for the prefix %s\n", o.winePrefix.c_str());
        return false;
      }
      std::printf("kova-sim: wine prefix %s maps %s to %s\n", o.winePrefix.c_str(), com.c_str(), wineTarget.c_str());
    }
  }
  return true;
}

}  // namespace

int RunSimulator(const Options& options) {
  Options o = options;
  if (!o.seedGiven) o.seed = static_cast<std::uint64_t>(NowUs()) ^ (static_cast<std::uint64_t>(getpid()) << 32);

  EventLog log;
  if (!o.logPath.empty() && !log.Open(o.logPath)) {
    std::fprintf(stderr, "kova-sim: cannot write the log %s: %s\n", o.logPath.c_str(), std::strerror(errno));
    return 1;
  }
  StopSignals signals;
  if (!signals.Open()) return 1;
  PseudoTerminal pty;
  std::string error;
  if (!pty.Open(error)) {
    if (!error.empty()) std::fprintf(stderr, "kova-sim: no pseudo-terminal: %s\n", error.c_str());
    return 1;
  }
  std::printf("kova-sim: device %s\n", pty.Device().c_str());
  PortLinks links(pty.Device());
  if (!Publish(o, pty.Device(), links)) return 1;
  std::fflush(stdout);

  const std::int64_t now = NowUs();
  char what[128];
  std::snprintf(what, sizeof what, "start: device %s, mode %d, seed %llu", pty.Device().c_str(), o.startMode,
                static_cast<unsigned long long>(o.seed));
  log.Line(now, "event", "start", "", what);
  SimModule module(o, now);
  EventLoop loop(o, pty, signals, log, module);
  return loop.Run(now);
}

}  // namespace kova::sim
