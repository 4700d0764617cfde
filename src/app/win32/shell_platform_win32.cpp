// The shell platform on Windows: CreateFileA with share mode 0 (other openers
// are refused while a file is open), the executable's directory from
// GetModuleFileNameA by the FindExeDirectory rule, QueryDosDeviceA for COM
// names (the list of every device name, read once for a list of names), and at start-up the common control classes and registration with
// the restart manager. No fixed path buffer limits a path: the module path is
// fetched into a buffer that grows, and a path of MAX_PATH or more (which the
// narrow calls refuse) is opened through CreateFileW in its "\\?\" form.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "app/settings.h"
#include "app/shell_platform.h"
#include "serial/port_names.h"

namespace kova::app {
namespace {

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE h) : h_(h) {}
  ~Win32File() override { CloseHandle(h_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  long Read(std::uint8_t* buffer, std::size_t count) override {
    DWORD done = 0;
    const DWORD want = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count);
    if (!ReadFile(h_, buffer, want, &done, nullptr)) return -1;
    return static_cast<long>(done);
  }

  bool Write(const std::uint8_t* buffer, std::size_t count) override {
    while (count > 0) {
      DWORD done = 0;
      const DWORD want = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count);
      if (!WriteFile(h_, buffer, want, &done, nullptr) || done == 0) return false;
      buffer += done;
      count -= done;
    }
    return true;
  }

 private:
  HANDLE h_;
};

// A long absolute path in its "\\?\" form, as UTF-16 from the ANSI code page.
std::wstring LongPathForm(const std::string& path) {
  std::string full = path;
  if (path.rfind("\\\\?\\", 0) == 0) {
    full = path;
  } else if (path.rfind("\\\\", 0) == 0) {
    full = "\\\\?\\UNC\\" + path.substr(2);
  } else {
    full = "\\\\?\\" + path;
  }
  const int n = MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

class Win32ShellPlatform final : public ShellPlatform {
 public:
  std::unique_ptr<File> OpenFile(const std::string& path, OpenMode mode) override {
    DWORD access = GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::Read: access = GENERIC_READ; break;
      case OpenMode::CreateTruncate: disposition = CREATE_ALWAYS; break;
      case OpenMode::WriteExisting: break;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    const bool absolute = (path.size() >= 3 && path[1] == ':' && path[2] == '\\') ||
                          path.rfind("\\\\", 0) == 0;
    if (path.size() < MAX_PATH || !absolute) {
      h = CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    } else {
      const std::wstring wide = LongPathForm(path);
      if (wide.empty()) return nullptr;
      h = CreateFileW(wide.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(h);
  }

  std::string ExecutableDirectory() override {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
      const DWORD size = static_cast<DWORD>(buffer.size());
      const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), size);
      if (n == 0) return {};
      if (n < size) return ExeDirectoryFromPath(std::string(buffer.data(), n));
      if (buffer.size() >= 65536) return ExeDirectoryFromPath(std::string(buffer.data(), n));
      buffer.resize(buffer.size() * 2);
    }
  }

  bool PortNameExists(const char* name) override { return serial::PortNameExists(name); }
  std::vector<bool> PortNamesExist(const std::vector<std::string>& names) override {
    return serial::PortNamesExist(names);
  }

  void PrepareFramework() override {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof(icc);
    icc.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&icc);
    // Restart support only: the restart manager may start the tool again
    // after an update or a crash.
    RegisterApplicationRestart(nullptr, 0);
  }
};

}  // namespace

// Beside the executable and its KOVAInterface.CFG.
const char* SettingsFileName() { return "KOVAInterface.ini"; }

ShellPlatform& NativeShellPlatform() {
  static Win32ShellPlatform platform;
  return platform;
}

}  // namespace kova::app
