// The POSIX shell platform on real files in a private temporary folder:
// exclusive opens (refused also as root, through the advisory lock), the
// three open modes, long paths, and paths that cannot be opened whatever the
// rights; the configuration directory under $XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/config_file.h"
#include "app/settings.h"
#include "app/shell_platform.h"
#include "app_fixture.h"

namespace kova::app::testing {
namespace {

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kova-app-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  ShellPlatform& native = NativeShellPlatform();
  std::string dir_;
};

TEST_F(PosixFiles, OpenModes) {
  const std::string path = dir_ + "/f";
  EXPECT_EQ(native.OpenFile(path, OpenMode::Read), nullptr);
  EXPECT_EQ(native.OpenFile(path, OpenMode::WriteExisting), nullptr);  // never creates
  EXPECT_FALSE(::access(path.c_str(), F_OK) == 0);
  Put(path, "\x05\x07");
  {
    auto f = native.OpenFile(path, OpenMode::WriteExisting);
    ASSERT_NE(f, nullptr);
    const std::uint8_t b = 9;
    EXPECT_TRUE(f->Write(&b, 1));
  }
  EXPECT_EQ(Get(path), "\x09\x07");  // not emptied
  {
    auto f = native.OpenFile(path, OpenMode::Read);
    ASSERT_NE(f, nullptr);
    std::uint8_t b[4] = {};
    EXPECT_EQ(f->Read(b, 4), 2);
    EXPECT_EQ(f->Read(b, 4), 0);  // end of file
  }
  {
    auto f = native.OpenFile(path, OpenMode::CreateTruncate);
    ASSERT_NE(f, nullptr);
  }
  EXPECT_EQ(Get(path), "");  // emptied
}

TEST_F(PosixFiles, EveryOpenIsExclusiveWhileAnotherIsOpen) {
  const std::string path = dir_ + "/f";
  Put(path, "\x05\x07");
  for (OpenMode held : {OpenMode::Read, OpenMode::WriteExisting}) {
    auto first = native.OpenFile(path, held);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(native.OpenFile(path, OpenMode::Read), nullptr);
    EXPECT_EQ(native.OpenFile(path, OpenMode::WriteExisting), nullptr);
    EXPECT_EQ(native.OpenFile(path, OpenMode::CreateTruncate), nullptr);
    EXPECT_EQ(Get(path), "\x05\x07");  // a refused create did not empty it
  }
  EXPECT_NE(native.OpenFile(path, OpenMode::Read), nullptr);  // free again once closed
}

TEST_F(PosixFiles, PathsThatCannotBeOpenedWhateverTheRights) {
  // A folder whose parent is a regular file cannot exist, also for root.
  const std::string notADir = dir_ + "/plain";
  Put(notADir, "x");
  const std::string under = notADir + "/KOVAInterface.CFG";
  for (OpenMode m : {OpenMode::Read, OpenMode::CreateTruncate, OpenMode::WriteExisting}) {
    EXPECT_EQ(native.OpenFile(under, m), nullptr);
  }
  // Only a regular file is taken: a folder in the file's place is refused,
  // and a FIFO is refused at once instead of blocking start-up in open().
  const std::string asDir = dir_ + "/d";
  ASSERT_EQ(::mkdir(asDir.c_str(), 0700), 0);
  const std::string fifo = dir_ + "/KOVAInterface.CFG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {asDir, fifo}) {
    for (OpenMode m : {OpenMode::Read, OpenMode::CreateTruncate, OpenMode::WriteExisting}) {
      EXPECT_EQ(native.OpenFile(path, m), nullptr) << path;
    }
  }
}

TEST_F(PosixFiles, LongPathsWork) {
  // A configuration directory far beyond 255 characters.
  std::string deep = dir_;
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  }
  const std::string path = deep + "/KOVAInterface.CFG";
  ASSERT_GT(path.size(), 380u);
  {
    auto f = native.OpenFile(path, OpenMode::CreateTruncate);
    ASSERT_NE(f, nullptr);
    const std::uint8_t b = 3;
    EXPECT_TRUE(f->Write(&b, 1));
  }
  EXPECT_EQ(Get(path), "\x03");
}

// The configuration directory: $XDG_CONFIG_HOME/kova-interface/, created
// with its parents; ~/.config when the variable is unset or not absolute.
TEST_F(PosixFiles, ConfigurationDirectoryUnderXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome != nullptr ? oldHome : "";

  ::setenv("XDG_CONFIG_HOME", (dir_ + "/x/y/").c_str(), 1);
  EXPECT_EQ(native.ExecutableDirectory(), dir_ + "/x/y/kova-interface/");
  struct stat st{};
  EXPECT_EQ(::stat((dir_ + "/x/y/kova-interface").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  ::setenv("HOME", (dir_ + "/home").c_str(), 1);
  for (const char* xdg : {"", "relative/path"}) {
    ::setenv("XDG_CONFIG_HOME", xdg, 1);
    EXPECT_EQ(native.ExecutableDirectory(), dir_ + "/home/.config/kova-interface/") << xdg;
  }
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(native.ExecutableDirectory(), dir_ + "/home/.config/kova-interface/");
  EXPECT_EQ(::stat((dir_ + "/home/.config/kova-interface").c_str(), &st), 0);

  if (oldXdg != nullptr) {
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  if (oldHome != nullptr) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

// The whole operations on the native layer: first start, save in place.
TEST_F(PosixFiles, ConfigFileOperationsOnRealFiles) {
  ConfigFile config;
  config.exeDirectory = dir_ + "/";
  EXPECT_EQ(config.LoadConfigFile(), 0);
  EXPECT_EQ(config.CreateConfigFile(), 1);
  EXPECT_EQ(Get(dir_ + "/KOVAInterface.CFG"), "\x03");
  Put(dir_ + "/KOVAInterface.CFG", "\x05\x07");
  EXPECT_EQ(config.LoadConfigFile(), 1);
  EXPECT_EQ(config.portNumber, 5);
  config.portNumber = 9;
  EXPECT_EQ(config.SaveConfigFile(), 1);
  EXPECT_EQ(Get(dir_ + "/KOVAInterface.CFG"), "\x09\x07");
}

// Our settings on real files: settings.ini beside KOVAInterface.CFG; a
// folder that cannot exist (its parent is a file) leaves the value in memory.
TEST_F(PosixFiles, SettingsFileOnRealFiles) {
  ConfigFile config;
  config.exeDirectory = dir_ + "/";
  Settings settings(config);
  EXPECT_EQ(settings.FilePath(), dir_ + "/settings.ini");
  Put(dir_ + "/settings.ini", "# mine\nzoom=2\n");
  EXPECT_TRUE(settings.Set(kSettingPortIdentity, "usb:0403:6001:A1B2C3"));
  EXPECT_EQ(Get(dir_ + "/settings.ini"), "# mine\nzoom=2\nport_identity=usb:0403:6001:A1B2C3\n");

  ConfigFile elsewhere;
  Settings unwritable(elsewhere);
  Put(dir_ + "/file", "");
  elsewhere.exeDirectory = dir_ + "/file/";
  EXPECT_FALSE(unwritable.SetBool(kSettingReconnect, true));
  EXPECT_TRUE(unwritable.GetBool(kSettingReconnect, false));
}

}  // namespace
}  // namespace kova::app::testing
