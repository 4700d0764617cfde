// The application: CKOVAInterfaceApp's start-up (InitInstance) and its
// configuration-file operations, and the entry the platform's main calls.
#pragma once

#include <cstdint>
#include <string>

namespace kova::app {

inline constexpr const char* kConfigFileName = "KOVAInterface.CFG";

class CKOVAInterfaceApp {
 public:
  // Start-up: prepares the framework, finds the configuration directory,
  // reads (or creates) the port number, runs the main dialog modally. Always
  // false: the process then ends instead of running a message loop.
  bool InitInstance();

  // The configuration file. These keep no data of their own: the port number
  // and the directory are process-wide (App()). Results: 1 success, 0 failure.
  static void FindExeDirectory();
  static std::uint8_t LoadConfigFile();
  static std::uint8_t CreateConfigFile();
  static std::uint8_t SaveConfigFile();
  static std::string ConfigFilePath();  // the directory followed by kConfigFileName
};

// What the Windows WinMain and the Linux main call once their backend of the
// dialog layer is installed: runs InitInstance and gives the process's exit
// code (0).
int RunKovaInterface();

}  // namespace kova::app
