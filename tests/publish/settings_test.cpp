#include "publish/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

namespace kova::publish {
namespace {

TEST(BrokerUrl, AcceptsMqttAndMqttsWithTheirDefaultPorts) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"mqtt://broker", false, "broker", 1883},
      {"mqtt://10.0.0.7:1884", false, "10.0.0.7", 1884},
      {"mqtts://broker.example.org", true, "broker.example.org", 8883},
      {"MQTTS://box_7:65535", true, "box_7", 65535},
      {"mqtt://[::1]", false, "::1", 1883},
      {"mqtts://[fe80::1]:8884", true, "fe80::1", 8884},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto address = ParseBrokerUrl(c.url, error);
    ASSERT_TRUE(address) << c.url << ": " << error;
    EXPECT_EQ(address->tls, c.tls) << c.url;
    EXPECT_EQ(address->host, c.host) << c.url;
    EXPECT_EQ(address->port, c.port) << c.url;
  }
}

TEST(BrokerUrl, RefusesOtherSchemesAndMalformedAddresses) {
  for (const char* url :
       {"", "broker", "tcp://broker", "ws://broker:80", "mqtt://", "mqtt://:1883", "mqtt://broker:",
        "mqtt://broker:0", "mqtt://broker:65536", "mqtt://broker:01883", "mqtt://broker:18a3",
        "mqtt://broker/path", "mqtt://user@broker", "mqtt://bro ker", "mqtt://[::1", "mqtt://[::1]x",
        "mqtt://[broker]", "mqtt://broker?x=1", "mqtt://broker:-1"}) {
    std::string error;
    EXPECT_FALSE(ParseBrokerUrl(url, error)) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
}

TEST(Id, SanitisedAndDefaultedFromTheHostAndPort) {
  EXPECT_EQ(SanitizeId("Box7-COM3"), "box7-com3");
  EXPECT_EQ(SanitizeId("hall 2/line#4+x"), "hall_2_line_4_x");
  EXPECT_EQ(SanitizeId("caf\xC3\xA9"), "caf__");  // each byte of a multi-byte character
  EXPECT_EQ(SanitizeId("a_b-c.d"), "a_b-c_d");

  EXPECT_EQ(DefaultId("", "box7", "COM3"), "box7-com3");
  EXPECT_EQ(DefaultId("", "box7", "/dev/pts/5"), "box7-pts5");
  EXPECT_EQ(DefaultId("", "Box7", "/dev/ttyUSB0"), "box7-ttyusb0");
  EXPECT_EQ(DefaultId("", "box7", "\\\\.\\COM12"), "box7-com12");
  EXPECT_EQ(DefaultId("", "box7", "/tmp/ports/COM4"), "box7-com4");
  EXPECT_EQ(DefaultId("", "box7.lan", "COM3"), "box7_lan-com3");
  EXPECT_EQ(DefaultId("usb:0403:6001:A50285BI", "box7", "COM3"), "usb_0403_6001_a50285bi");
  EXPECT_EQ(DefaultId("usb:0403:6001", "", "COM3"), "usb_0403_6001");
}

// The same converter in the same socket of two hosts of one kind (a
// converter without a serial number is known by its socket): two IDs.
TEST(Id, ASocketIdentityIsTakenWithTheHost) {
  const std::string socket = "usb:1a86:7523@1-1.3";
  EXPECT_EQ(DefaultId(socket, "raspberrypi", "/dev/ttyUSB0"), "raspberrypi-usb_1a86_7523_1-1_3");
  EXPECT_EQ(DefaultId(socket, "hall2-pi", "/dev/ttyUSB0"), "hall2-pi-usb_1a86_7523_1-1_3");
  EXPECT_NE(DefaultId(socket, "raspberrypi", "COM3"), DefaultId(socket, "raspberrypj", "COM3"));
  EXPECT_EQ(DefaultId("usb:1a86:7523@5&2E1A4C3&0&2", "", "COM3"), "kova-usb_1a86_7523_5_2e1a4c3_0_2");
}

TEST(TopicPrefix, RefusesWildcardsAndEmptyLevels) {
  EXPECT_EQ(CheckTopicPrefix("kova"), "");
  EXPECT_EQ(CheckTopicPrefix("site/hall2/kova"), "");
  for (const char* bad : {"", "kova/#", "ko+va", "/kova", "kova/", "a//b"})
    EXPECT_NE(CheckTopicPrefix(bad), "") << bad;
}

class PasswordFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kova-password-XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
  }
  void TearDown() override { unlink(path_.c_str()); }
  void Write(const std::string& text) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string path_;
};

TEST_F(PasswordFile, OneLineWithoutItsLineEnd) {
  const std::pair<const char*, const char*> cases[] = {
      {"s3cret\n", "s3cret"}, {"s3cret", "s3cret"}, {"s3cret\r\n", "s3cret"},
      {" spaced out \n", " spaced out "}, {"ends\r", "ends\r"}};
  for (const auto& [text, expected] : cases) {
    Write(text);
    const PasswordResult result = ReadPassword(path_, "from-env");
    ASSERT_TRUE(result.password) << result.error;
    EXPECT_EQ(*result.password, expected);
  }
}

TEST_F(PasswordFile, MoreThanOneLineOrNothingIsRefusedWithoutShowingThePassword) {
  for (const char* text : {"first\nsecond\n", "first\n\n", "", "\n"}) {
    Write(text);
    const PasswordResult result = ReadPassword(path_, nullptr);
    EXPECT_FALSE(result.password) << text;
    EXPECT_NE(result.error, "");
    EXPECT_EQ(result.error.find("first"), std::string::npos);
  }
  const PasswordResult missing = ReadPassword(path_ + ".missing", nullptr);
  EXPECT_FALSE(missing.password);
  EXPECT_NE(missing.error.find(".missing"), std::string::npos);
}

TEST(Password, FromTheEnvironmentWhenNoFileIsNamed) {
  EXPECT_EQ(ReadPassword("", "pw").password.value_or("-"), "pw");
  EXPECT_FALSE(ReadPassword("", "").password);
  EXPECT_FALSE(ReadPassword("", nullptr).password);
  EXPECT_EQ(ReadPassword("", nullptr).error, "");
}

}  // namespace
}  // namespace kova::publish
