// Reading the wine prefix's port mapping from system.reg.
#include "wine_ports.h"

#include "text/com_name.h"

namespace kova::sim {
namespace {

// A registry string as system.reg writes it: backslashes and quotes escaped.
std::string RegString(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') o.push_back('\\');
    o.push_back(c);
  }
  return o + "\"";
}

}  // namespace

bool WinePortMapped(std::istream& systemReg, int n, const std::string& target) {
  const std::string want = RegString(text::ComName(n)) + "=" + RegString(target);
  const std::string key = "[Software\\\\Wine\\\\Ports]";
  std::string line;
  bool inPorts = false;
  while (std::getline(systemReg, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      // "[Software\\Wine\\Ports] 1798694272": the key, then its time stamp.
      inPorts = line.compare(0, key.size(), key) == 0 && (line.size() == key.size() || line[key.size()] == ' ');
    } else if (inPorts && line == want) {
      return true;
    }
  }
  return false;
}

}  // namespace kova::sim
