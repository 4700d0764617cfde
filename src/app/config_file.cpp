// The configuration file's one byte, read, created and saved through the
// shell platform's exclusive opens.
#include "app/config_file.h"

#include <memory>

#include "app/shell_platform.h"

namespace kova::app {
namespace {

// The byte a newly created file holds, and the port in use right after creation.
constexpr std::uint8_t kCreatedPort = 3;

}  // namespace

// Plain concatenation, so FindExeDirectory has to run first: with an empty directory the bare file
// name is resolved against the current directory.
std::string ConfigFile::ConfigFilePath() const { return exeDirectory + kConfigFileName; }

void ConfigFile::FindExeDirectory() { exeDirectory = CurrentShellPlatform().ExecutableDirectory(); }

std::uint8_t ConfigFile::LoadConfigFile() {
  std::unique_ptr<File> file = CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::Read);
  if (!file) return 0;
  std::uint8_t byte = 0;
  const long n = file->Read(&byte, 1);
  if (n < 0) return 0;  // closed by the destructor
  // A count of 0 means an empty file, which still gives 1, so the caller cannot tell it from a
  // byte that was read.
  if (n == 1) portNumber = byte;
  return 1;
}

std::uint8_t ConfigFile::CreateConfigFile() {
  std::unique_ptr<File> file =
      CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::CreateTruncate);
  if (!file) return 0;
  const std::uint8_t byte = kCreatedPort;
  if (!file->Write(&byte, 1)) return 0;
  // Set after the write succeeded, so a failed creation leaves the number in memory alone.
  portNumber = byte;
  return 1;
}

std::uint8_t ConfigFile::SaveConfigFile() const {
  std::unique_ptr<File> file =
      CurrentShellPlatform().OpenFile(ConfigFilePath(), OpenMode::WriteExisting);
  if (!file) return 0;
  const std::uint8_t byte = portNumber;
  return file->Write(&byte, 1) ? 1 : 0;
}

}  // namespace kova::app
