// What `kova publish` is told on its command line, checked before anything is
// connected: the broker's address, the client's ID and topics, the password.
// Pure C++: the caller gives the host name, the environment and the files.
#pragma once

#include <optional>
#include <string>

namespace kova::publish {

struct BrokerAddress {
  bool tls = false;  // mqtts://
  std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
  int port = 1883;   // 1883 for mqtt://, 8883 for mqtts:// unless given
};

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (an IPv6 host in brackets). No
// user, path, query or other scheme; a port is 1 to 65535. On failure the
// message says what is wrong and nothing is returned.
std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string& error);

// Lowercase, and every character outside [a-z0-9_-] becomes "_" (a byte of a
// multi-byte character included), so an ID can stand in topics and in Home
// Assistant's object ids.
std::string SanitizeId(const std::string& id);

// The ID when none is given, unique per host (by its name) and port:
// - a converter with a serial number: its identity alone ("usb:0403:6001:A5XK3RJT"
//   gives "usb_0403_6001_a5xk3rjt"), which follows it from socket to socket
//   and from host to host;
// - a converter known by its USB socket ("usb:1a86:7523@1-1.3"): HOST-identity
//   ("box7-usb_1a86_7523_1-1_3"), as the same socket is on every host of a kind;
// - any other port: HOST-PORT, PORT being the COM name or the device's name
//   below /dev ("/dev/pts/5" gives "pts5", "/dev/ttyUSB0" "ttyUSB0",
//   "\\.\COM12" "COM12", any other path its last component).
// Sanitised; an empty host name counts as "kova".
std::string DefaultId(const std::string& portIdentity, const std::string& hostName,
                      const std::string& portName);

// A topic prefix ("kova", "site/hall2/kova"): not empty, no wildcard ("+",
// "#"), no empty level, no NUL. Empty message when it may be used.
std::string CheckTopicPrefix(const std::string& prefix);

// The password: the one line of `passwordFile` when one is named (its
// trailing line end, "\n" or "\r\n", not part of it), else the environment's
// value (KOVA_MQTT_PASSWORD, passed in; null when unset). An empty result
// means none. The message of a failure never contains the password.
struct PasswordResult {
  std::optional<std::string> password;
  std::string error;
};
PasswordResult ReadPassword(const std::string& passwordFile, const char* environmentValue);

}  // namespace kova::publish
