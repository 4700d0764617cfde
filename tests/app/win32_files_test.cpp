// The Win32 shell platform on real files (run under wine in the Windows
// tree): share mode 0 refuses other opens, the three open modes, paths
// beyond MAX_PATH, a path under a regular file, and the executable's
// directory with its final backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config_file.h"
#include "app/shell_platform.h"

// Last: its macros (IDOK, MessageBox, ...) would clash with our names.
#include <windows.h>

namespace kova::app::testing {
namespace {

class Win32Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmp[MAX_PATH + 1] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, tmp), 0u);
    dir_ = std::string(tmp) + "kova-app-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    dir_ += "\\";
  }
  void TearDown() override {
    // Leaves of the long-path test first, then the folder.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
      DeleteFileW((*it + L"\\KOVAInterface.CFG").c_str());
      RemoveDirectoryW(it->c_str());
    }
    DeleteFileA((dir_ + "f").c_str());
    DeleteFileA((dir_ + "plain").c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  static void Put(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
  }
  std::string Get(const std::string& path) {
    auto f = native.OpenFile(path, OpenMode::Read);
    if (!f) return "<none>";
    std::string out;
    std::uint8_t b[64];
    long n = 0;
    while ((n = f->Read(b, sizeof b)) > 0) out.append(b, b + n);
    return out;
  }
  ShellPlatform& native = NativeShellPlatform();
  std::string dir_;
  std::vector<std::wstring> made_;
};

TEST_F(Win32Files, OpenModesAndShareModeZero) {
  const std::string path = dir_ + "f";
  EXPECT_EQ(native.OpenFile(path, OpenMode::Read), nullptr);
  EXPECT_EQ(native.OpenFile(path, OpenMode::WriteExisting), nullptr);  // never creates
  Put(path, "\x05\x07");
  {
    auto f = native.OpenFile(path, OpenMode::WriteExisting);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(native.OpenFile(path, OpenMode::Read), nullptr);  // held without sharing
    EXPECT_EQ(native.OpenFile(path, OpenMode::CreateTruncate), nullptr);
    const std::uint8_t b = 9;
    EXPECT_TRUE(f->Write(&b, 1));
  }
  EXPECT_EQ(Get(path), "\x09\x07");  // overwritten in place
  { EXPECT_NE(native.OpenFile(path, OpenMode::CreateTruncate), nullptr); }
  EXPECT_EQ(Get(path), "");  // emptied
}

TEST_F(Win32Files, PathUnderARegularFileCannotBeOpened) {
  Put(dir_ + "plain", "x");
  const std::string under = dir_ + "plain\\KOVAInterface.CFG";
  for (OpenMode m : {OpenMode::Read, OpenMode::CreateTruncate, OpenMode::WriteExisting}) {
    EXPECT_EQ(native.OpenFile(under, m), nullptr);
  }
}

TEST_F(Win32Files, PathsBeyondMaxPath) {
  std::string deep = dir_.substr(0, dir_.size() - 1);
  for (int i = 0; i < 5; ++i) {
    deep += "\\" + std::string(60, static_cast<char>('a' + i));
    const std::string longForm = "\\\\?\\" + deep;
    const std::wstring wide(longForm.begin(), longForm.end());  // ASCII only
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr)) << GetLastError();
    made_.push_back(wide);
  }
  ConfigFile config;
  config.exeDirectory = deep + "\\";
  ASSERT_GT(config.ConfigFilePath().size(), static_cast<std::size_t>(MAX_PATH));
  EXPECT_EQ(config.CreateConfigFile(), 1);
  config.portNumber = 0;
  EXPECT_EQ(config.LoadConfigFile(), 1);
  EXPECT_EQ(config.portNumber, 3);
}

TEST_F(Win32Files, ExecutableDirectoryKeepsItsFinalBackslash) {
  char module[4096] = {};
  const DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  ASSERT_GT(n, 0u);
  const std::string path(module, n);
  const std::string dir = native.ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(path.rfind(dir, 0), 0u);  // a prefix of the module path
  EXPECT_EQ(path.find('\\', dir.size()), std::string::npos);  // the file name follows
}

TEST_F(Win32Files, UnknownDeviceNameDoesNotExist) {
  EXPECT_FALSE(native.PortNameExists("KOVANOSUCHDEVICE"));
}

}  // namespace
}  // namespace kova::app::testing
