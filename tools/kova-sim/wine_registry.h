// Writing the COM port mapping of a wine prefix (HKLM\Software\Wine\Ports),
// so that COMn of the Windows program under wine opens the simulator's link.
// Reading the mapping back from system.reg is wine_ports.h's.
//
// wine reads the mapping when its serial driver starts: AddWinePort() stops
// the prefix's server after the write, and the next start creates
// dosdevices/comN. The wine tools run with the environment that
// scripts/wine-run.sh gives (the prefix, WINEDEBUG=-all, no Mono/Gecko
// installer, no debugger, 64-bit), their input and output on /dev/null.
#pragma once

#include <string>

namespace kova::sim {

// `path` made absolute against the working folder: wine resolves the
// mapping on its own, from wherever it runs.
std::string WineTarget(const std::string& path);

// True when the prefix's system.reg already maps COMn to `target`.
bool WinePortInPrefix(const std::string& prefix, int n, const std::string& target);

// `wine reg add HKLM\Software\Wine\Ports /v COMn /t REG_SZ /d target /f`
// (given at most 180 s), then `wineserver -k` (at most 30 s). True when the
// reg add succeeded.
bool AddWinePort(const std::string& prefix, int n, const std::string& target);

}  // namespace kova::sim
