// Fake shell platform for tests (library kova_app_fake): files held in
// memory by path, exclusive opens, any open, read or write made to fail, a
// chosen configuration directory and set of COM names, and a log of calls.
//
//   kova::app::ScopedFakeShellPlatform fake;   // installs it; restores the native one
//   fake->directory = "D:\\Tools\\";           // what ExecutableDirectory gives
//   fake->files["D:\\Tools\\KOVAInterface.CFG"] = {0x05, 0x07};
//   fake->FailOpen("D:\\Tools\\KOVAInterface.CFG", OpenMode::CreateTruncate);
//   fake->ports = {"COM1", "COM10"};
//   fake->Calls();   // {"PrepareFramework", "ExecutableDirectory", "Open Read D:\\...", ...}
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_platform.h"

namespace kova::app {

class FakeShellPlatform final : public ShellPlatform {
 public:
  // --- script and state ---
  std::string directory = "C:\\KOVA\\";
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::set<std::string> ports;  // names that exist, e.g. "COM3"
  // Every open of `path` in `mode` fails.
  void FailOpen(const std::string& path, OpenMode mode) { failOpen_.insert({path, mode}); }
  // Every open of `path` fails, in any mode (a directory that can be neither
  // read nor written).
  void FailAllOpens(const std::string& path);
  // Reads or writes of any file fail after the open succeeded.
  bool failReads = false;
  bool failWrites = false;
  // Another program holds `path` open: every open of it fails meanwhile.
  void HoldOpen(const std::string& path, bool held = true);

  // --- observation ---
  const std::vector<std::string>& Calls() const { return calls_; }
  int OpenFiles() const { return static_cast<int>(open_.size()); }  // not yet closed
  int PortQueries() const { return portQueries_; }

  // --- ShellPlatform ---
  std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) override;
  std::string ExecutableDirectory() override;
  bool PortNameExists(const char* name) override;
  void PrepareFramework() override { calls_.emplace_back("PrepareFramework"); }

 private:
  friend class FakeFile;
  std::vector<std::string> calls_;
  std::set<std::pair<std::string, OpenMode>> failOpen_;
  std::set<std::string> failAll_;
  std::set<std::string> open_;
  int portQueries_ = 0;
};

const char* OpenModeName(OpenMode mode);  // "Read", "CreateTruncate", "WriteExisting"

class ScopedFakeShellPlatform {
 public:
  ScopedFakeShellPlatform() { InstallShellPlatform(&fake_); }
  ~ScopedFakeShellPlatform() { InstallShellPlatform(nullptr); }
  ScopedFakeShellPlatform(const ScopedFakeShellPlatform&) = delete;
  ScopedFakeShellPlatform& operator=(const ScopedFakeShellPlatform&) = delete;
  FakeShellPlatform* operator->() { return &fake_; }
  FakeShellPlatform& operator*() { return fake_; }

 private:
  FakeShellPlatform fake_;
};

}  // namespace kova::app
