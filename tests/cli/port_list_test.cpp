// kova ports' lines: each port in text and JSON lines, and a word on the
// error stream, not silence, when no port is present.
#include "cli/port_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kova::cli {
namespace {

// Reads back all that was written to the stream, whatever its position. The flush and rewind come
// first because a stream open for update may not go straight from writing to reading.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char b[256];
  // A short last read appends just its n bytes; zero, at the end or on an error, stops the loop.
  for (std::size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
  return s;
}

TEST(PortList, EachPortALineAndNoPortSaidOnTheErrorStream) {
  serial::PortInfo usb;
  usb.comName = "COM7";
  usb.devicePath = "/dev/ttyUSB0";
  usb.description = "FT232R USB UART";
  usb.usb = true;
  usb.vendorId = 0x0403;
  usb.productId = 0x6001;
  usb.serialNumber = "A1B2C3";
  // Called after the USB fields are set, since the expected identity, usb:0403:6001:A1B2C3, is
  // built from them.
  serial::FillIdentity(usb);
  // With no COM name, the text line starts with "-", while JSON leaves the absent keys out.
  serial::PortInfo bare;
  bare.devicePath = "/dev/ttyS4";

  const struct {
    const char* name;
    std::vector<serial::PortInfo> ports;
    bool jsonl;
    std::string out, err;
  } cases[] = {
      {"none, text", {}, false, "", "kova: no serial ports present\n"},
      {"none, jsonl", {}, true, "", "kova: no serial ports present\n"},
      {"two, text", {usb, bare}, false,
       "COM7  /dev/ttyUSB0  FT232R USB UART  usb:0403:6001:A1B2C3\n-  /dev/ttyS4\n", ""},
      {"two, jsonl", {usb, bare}, true,
       "{\"com\":\"COM7\",\"device\":\"/dev/ttyUSB0\",\"description\":\"FT232R USB UART\","
       "\"vendor_id\":\"0403\",\"product_id\":\"6001\",\"serial\":\"A1B2C3\","
       "\"identity\":\"usb:0403:6001:A1B2C3\"}\n{\"device\":\"/dev/ttyS4\"}\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New files for each case, so no output carries over into the next comparison.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    WritePortList(c.ports, c.jsonl, out, err);
    EXPECT_EQ(Contents(out), c.out);
    EXPECT_EQ(Contents(err), c.err);
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace kova::cli
