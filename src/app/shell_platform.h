// What the application shell needs of the platform, behind one small
// interface: files opened without sharing, the directory that holds the
// configuration file, the existence of a COM port name, and the framework's
// preparation at start-up. The build links one native implementation
// (shell_platform_win32.cpp or shell_platform_posix.cpp); tests install the
// fake of tests/support/fake_shell_platform.h through the process-wide pointer below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kova::app {

enum class OpenMode {
  Read,            // an existing file, for reading
  CreateTruncate,  // for writing; created when missing, emptied when present
  WriteExisting,   // an existing file, for writing, not emptied
};

// An open file; closed when destroyed. Every open is exclusive: while one is
// open, other opens of the same file (here or by another program) fail.
class File {
 public:
  virtual ~File() = default;
  // Up to `count` bytes at the current position: how many were read (0 at
  // the end of the file), or -1 when reading failed.
  virtual long Read(std::uint8_t* buffer, std::size_t count) = 0;
  // Writes all `count` bytes at the current position; false when it failed.
  virtual bool Write(const std::uint8_t* buffer, std::size_t count) = 0;
};

class ShellPlatform {
 public:
  virtual ~ShellPlatform() = default;
  // Null when the file cannot be opened in that mode (missing, held open by
  // another program, not permitted, a directory, ...). Paths of any length.
  virtual std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) = 0;
  // The directory of KOVAInterface.CFG, ending with its separator. Windows:
  // the executable's directory with its final backslash (ExeDirectoryFromPath
  // of the module path). Linux: $XDG_CONFIG_HOME/kova-interface/ (default
  // ~/.config/kova-interface/), created when missing.
  virtual std::string ExecutableDirectory() = 0;
  // Whether a device of this name ("COM7") exists at this moment. Windows:
  // QueryDosDeviceA with a 5000-character target buffer; Linux: the serial
  // channel's port names.
  virtual bool PortNameExists(const char* name) = 0;
  // PortNameExists of each of `names` at this moment, in their order. Windows
  // reads its list of every device name once (serial::PortNamesExist) rather
  // than asking for each; unless a platform does better, each is asked.
  virtual std::vector<bool> PortNamesExist(const std::vector<std::string>& names) {
    std::vector<bool> exist;
    exist.reserve(names.size());
    for (const std::string& name : names) exist.push_back(PortNameExists(name.c_str()));
    return exist;
  }
  // The framework's preparation at start-up. Windows: the common control
  // classes (ICC_WIN95_CLASSES) and registration with the restart manager;
  // Linux: nothing.
  virtual void PrepareFramework() = 0;
};

ShellPlatform& CurrentShellPlatform();        // the installed one, else the native one
void InstallShellPlatform(ShellPlatform* p);  // null: back to the native one
ShellPlatform& NativeShellPlatform();

// The FindExeDirectory rule on a module path: the text up to and including
// its last backslash found at an index of 1 or more (index 0 is never
// examined); the whole text when there is none. "D:\Tools\tool.exe" gives
// "D:\Tools\", "D:\tool.exe" gives "D:\".
std::string ExeDirectoryFromPath(const std::string& path);

}  // namespace kova::app
