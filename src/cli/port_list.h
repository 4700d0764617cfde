// kova ports: the lines of the ports present, one a port, in text or JSON
// lines; with no port present a line on the error stream says so.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "serial/port_info.h"

namespace kova::cli {

// One port's line, without its line end:
//   text:  COM7  /dev/ttyUSB0  FT232R USB UART  usb:0403:6001:A1B2C3  [problem]
//   jsonl: {"com":"COM7","device":"/dev/ttyUSB0",...} (empty fields left out)
std::string PortLine(const serial::PortInfo& port, bool jsonl);

// Writes the lines of `ports` to `out`, or "kova: no serial ports present"
// to `err` when there is none.
void WritePortList(const std::vector<serial::PortInfo>& ports, bool jsonl, std::FILE* out, std::FILE* err);

}  // namespace kova::cli
