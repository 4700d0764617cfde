/*
 * Turns the text of the publish settings into checked values: the broker's address, the id, the
 * topic prefix and the password. The functions share no state and can be called in any order. Bad
 * input comes back as a message for the user, in an out parameter, a result field or the return
 * value, while ids are repaired instead of refused.
 */
#include "publish/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "text/ascii.h"

namespace kova::publish {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host name or IPv4 address: letters, digits, "-", "." and "_" only.
bool PlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool Ipv6Host(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                    c == '.';
    if (!ok) return false;
  }
  return host.find(':') != std::string::npos;
}


}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(const std::string& url, std::string& error) {
  BrokerAddress address;
  std::string rest;
  const std::string lower = text::LowerAscii(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  if (lower.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (lower.rfind("mqtts://", 0) == 0) {
    address.tls = true;
    address.port = 8883;
    rest = url.substr(8);
  } else {
    error = "the broker URL must start with mqtt:// or mqtts://: " + url;
    return std::nullopt;
  }
  if (rest.find_first_of("/?#@") != std::string::npos) {
    error = "the broker URL takes a host and a port only: " + url;
    return std::nullopt;
  }
  std::string portText;
  if (!rest.empty() && rest[0] == '[') {
    const auto close = rest.find(']');
    if (close == std::string::npos) {
      error = "the broker URL has an unclosed \"[\": " + url;
      return std::nullopt;
    }
    // For "[::1]:1884" the bracket closes at index 4, so the host is "::1" and the text after it
    // ":1884".
    address.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        error = "the broker URL has text after its host: " + url;
        return std::nullopt;
      }
      portText = after.substr(1);
      // The "-" fails the digit check below; left empty, the text would pass for no port given and
      // the default would be used.
      if (portText.empty()) portText = "-";  // "host:" with no number
    }
    if (!Ipv6Host(address.host)) {
      error = "the broker URL's host is not an IPv6 address: " + url;
      return std::nullopt;
    }
  } else {
    // The first colon splits, so an IPv6 address without brackets fails: "::1" leaves an empty
    // host, "fe80::1" the port text ":1".
    const auto colon = rest.find(':');
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty()) portText = "-";
    }
    if (!PlainHost(address.host)) {
      error = address.host.empty() ? "the broker URL names no host: " + url
                                   : "the broker URL's host is not a host name or address: " + url;
      return std::nullopt;
    }
  }
  if (!portText.empty()) {
    long port = 0;
    // Five digits at most keep the sum far from overflow: "1883" grows 1, 18, 188, 1883, while
    // "70000" gets through the loop and fails the range check. A leading zero is refused.
    bool ok = portText.size() <= 5 && portText[0] != '0';
    for (const char c : portText) {
      ok = ok && IsDigit(c);
      if (ok) port = port * 10 + (c - '0');
    }
    if (!ok || port < 1 || port > 65535) {
      error = "the broker URL's port is not a number from 1 to 65535: " + url;
      return std::nullopt;
    }
    address.port = static_cast<int>(port);
  }
  return address;
}

std::string SanitizeId(const std::string& id) {
  std::string out = text::LowerAscii(id);
  for (char& c : out) {
    const bool ok = (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return out;
}

std::string DefaultId(const std::string& portIdentity, const std::string& hostName,
                      const std::string& portName) {
  const std::string host = hostName.empty() ? std::string("kova") : hostName;
  if (!portIdentity.empty()) {
    // An identity with "@" gets the host name in front; without one it is the id alone.
    const bool bySocket = portIdentity.find('@') != std::string::npos;
    return SanitizeId(bySocket ? host + "-" + portIdentity : portIdentity);
  }
  std::string name;
  if (portName.rfind("/dev/", 0) == 0) {
    // Slashes are dropped but all levels kept, so "/dev/pts/3" gives "pts3"; other paths keep only
    // their last part.
    for (const char c : portName.substr(5)) {
      if (c != '/') name.push_back(c);
    }
  } else {
    const auto cut = portName.find_last_of("/\\");
    name = cut == std::string::npos ? portName : portName.substr(cut + 1);
  }
  if (name.empty()) name = "port";
  return SanitizeId(host + "-" + name);
}

std::string CheckTopicPrefix(const std::string& prefix) {
  if (prefix.empty()) return "a topic prefix may not be empty";
  // The length is given because a plain literal would end at the NUL and leave it out of the
  // search.
  if (prefix.find_first_of(std::string("+#\0", 3)) != std::string::npos)
    return "a topic prefix may not hold \"+\", \"#\" or NUL: " + prefix;
  if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
    return "a topic prefix may not have an empty level: " + prefix;
  return {};
}

// A named file wins: if it cannot be used, that is an error, with no fallback to the environment.
// An empty environment value counts as unset, and having neither is no error.
PasswordResult ReadPassword(const std::string& passwordFile, const char* environmentValue) {
  PasswordResult result;
  if (passwordFile.empty()) {
    if (environmentValue != nullptr && *environmentValue != '\0')
      result.password = std::string(environmentValue);
    return result;
  }
  std::ifstream in(passwordFile, std::ios::binary);
  if (!in) {
    result.error = "cannot read the password file " + passwordFile + ": " + std::strerror(errno);
    return result;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    result.error = "cannot read the password file " + passwordFile;
    return result;
  }
  // Takes off one line end only, "\n" or "\r\n". With "abc\n\n" one "\n" stays and the next check
  // refuses it; a file holding just "\n" ends up empty and is refused too.
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  if (text.find('\n') != std::string::npos) {
    result.error = "the password file " + passwordFile + " holds more than one line";
    return result;
  }
  if (text.empty()) {
    result.error = "the password file " + passwordFile + " is empty";
    return result;
  }
  result.password = std::move(text);
  return result;
}

}  // namespace kova::publish
