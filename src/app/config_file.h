// The configuration file, KOVAInterface.CFG, and what it holds: the port
// number (the n of COMn, the file's one byte) and the directory the file
// lives in, which our own settings file shares (settings.h). Reading takes
// the file's first byte (an empty file leaves the number as it was),
// creating writes 3 into a new or emptied file, saving overwrites the first
// byte in place. Every open is exclusive; a read or write that fails after
// the open closes the file and gives 0, like a failed open.
#pragma once

#include <cstdint>
#include <string>

namespace kova::app {

inline constexpr const char* kConfigFileName = "KOVAInterface.CFG";

struct ConfigFile {
  std::uint8_t portNumber = 0;
  // Ends with its separator ("D:\Tools\" on Windows, ".../kova-interface/"
  // on Linux); the file name is appended directly.
  std::string exeDirectory;

  // Start-up's operations on the file, through the shell platform. Results:
  // 1 success, 0 failure.
  void FindExeDirectory();
  std::uint8_t LoadConfigFile();
  std::uint8_t CreateConfigFile();
  std::uint8_t SaveConfigFile() const;
  std::string ConfigFilePath() const;  // the directory followed by kConfigFileName
};

}  // namespace kova::app
