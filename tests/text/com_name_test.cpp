// COM names: "COM" + n, and which names read back as a port number.
#include "text/com_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::text {
namespace {

TEST(ComName, WritesAndReadsBack) {
  // The round trip stops at 999 because COM1000 reads back as 0. COM0 is checked only as written
  // text, since 0 is also the answer for a name that is no port.
  for (const int n : {1, 7, 10, 99, 254, 255, 999}) EXPECT_EQ(ComNumber(ComName(n)), n) << n;
  EXPECT_EQ(ComName(3), "COM3");
  EXPECT_EQ(ComName(0), "COM0");
}

TEST(ComName, NumberOfAName) {
  const struct {
    // A std::string keeps the NUL of the five-character row; a plain C string would end at COM1
    // and read as 1.
    std::string name;
    int number;
  } cases[] = {
      {"COM1", 1},     {"com7", 7},          {"CoM12", 12},       {"CoM255", 255},     {"COM999", 999},
      {"COM3x", 0},
      {"COM0", 0},     {"COM01", 0},         {"COM1000", 0},      {"COM", 0},
      {"", 0},         {"CO", 0},            {"LPT1", 0},         {"COM-1", 0},
      {"COM1 ", 0},    {" COM1", 0},         {"COM1a", 0},        {"\\\\.\\COM3", 0},
      {"/dev/ttyS0", 0}, {std::string("COM1\0", 5), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ComNumber(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace kova::text
