// COM port names: "COM" and a decimal number, the way a person names a
// serial port on Windows and, through the ports folder, on POSIX too.
#pragma once

#include <string>
#include <string_view>

namespace kova::text {

// "COM7" for 7.
std::string ComName(int number);
// The number n of "COMn": "COM" in any ASCII case, then 1 to 3 digits
// without a leading zero ("com7", "COM255"); 0 when `name` is not of that
// form ("COM0", "COM07", "COM1234", "COM", "LPT1").
int ComNumber(std::string_view name);

}  // namespace kova::text
