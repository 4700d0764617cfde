// Our own settings, in a small text file of their own beside the
// configuration file (never in KOVAInterface.CFG, whose one byte stays as it
// is): KOVAInterface.ini in the executable's directory on Windows,
// settings.ini in the configuration folder on Linux.
//
// The file holds `key=value` lines. Blanks around keys and values are
// ignored; lines starting with '#' or ';', blank lines, other keys, and INI
// sections ("[name]" and everything after it) are kept as they are when the
// file is rewritten. Our keys live before the first section.
//
// The file is read once, at the first use; a value set is kept in memory and
// written to the file at once. When the file cannot be read or written (a
// write-protected directory, another program holding it open) the program
// goes on with the values in memory: Set* then reports false, nothing else.
// All of it goes through the shell platform's file layer, so tests use the
// fake of tests/support/fake_shell_platform.h.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kova::app {

struct ConfigFile;

// The port identity (serial::PortInfo::identity) saved when the person
// chooses a port in the configuration dialog; empty for a port without one.
inline constexpr char kSettingPortIdentity[] = "port_identity";
// "on" or "off": the monitor window's "Reconnect automatically" check box.
inline constexpr char kSettingReconnect[] = "reconnect";

// "KOVAInterface.ini" on Windows, "settings.ini" elsewhere.
const char* SettingsFileName();

// The settings of one program, in the directory of its configuration file.
class Settings {
 public:
  explicit Settings(ConfigFile& config) : config_(&config) {}

  // The configuration directory (ConfigFile::exeDirectory, found through the
  // shell platform when start-up has not set it yet) followed by
  // SettingsFileName().
  std::string FilePath();

  // The value of `key`, none when the file does not hold it.
  std::optional<std::string> Get(std::string_view key);
  std::string Get(std::string_view key, std::string_view fallback);
  // "on", "1", "true", "yes" are true; "off", "0", "false", "no" false (ASCII
  // case ignored); anything else, or no value, gives `fallback`.
  bool GetBool(std::string_view key, bool fallback);

  // Sets `key` in memory and rewrites the file at once; true when the file
  // was written. Refused (false, nothing changes): a key that is empty, has
  // blanks at either end, holds '=' or a line break, or starts with '[', '#'
  // or ';'; a value with a line break or blanks at either end.
  bool Set(std::string_view key, std::string_view value);
  bool SetBool(std::string_view key, bool value);  // "on" / "off"
  // Removes `key` from memory and the file; true when the file was written.
  bool Erase(std::string_view key);

 private:
  void Load();
  std::optional<std::string> ReadFileText();
  bool Rewrite(std::string_view key, const std::optional<std::string_view>& value);

  ConfigFile* config_;
  bool loaded_ = false;
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace kova::app
