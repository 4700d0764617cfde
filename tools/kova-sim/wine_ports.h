// The COM port mapping of a wine prefix (HKLM\Software\Wine\Ports), as the
// prefix's system.reg keeps it.
#pragma once

#include <istream>
#include <string>

namespace kova::sim {

// True when `systemReg` (the text of a prefix's system.reg) maps COMn to
// `target` in [Software\\Wine\\Ports] (not in any other key).
bool WinePortMapped(std::istream& systemReg, int n, const std::string& target);

}  // namespace kova::sim
