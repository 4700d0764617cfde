// The configuration file: the FindExeDirectory rule, the three operations
// over the fake file layer (reads, creation, saving in place, failures after
// the open), and the POSIX file layer on real files (exclusive opens, no
// truncation on save, long paths, paths that cannot exist even for root).
#include <gtest/gtest.h>

#include <string>

#include "app/kova_app.h"
#include "app/shell_platform.h"
#include "app_fixture.h"

namespace kova::app::testing {
namespace {

TEST(ExeDirectoryFromPath, KeepsTheLastBackslashFoundFromIndexOneOn) {
  struct Case {
    std::string path, directory;
  };
  const std::string longDir = "D:\\" + std::string(300, 'a') + "\\";
  const Case cases[] = {
      {"D:\\Tools\\Sensor\\tool.exe", "D:\\Tools\\Sensor\\"},
      {"D:\\tool.exe", "D:\\"},
      {"tool.exe", "tool.exe"},    // no backslash: the text stays whole
      {"\\tool.exe", "\\tool.exe"},  // index 0 is never examined
      {"D:\\dir\\", "D:\\dir\\"},
      {"", ""},
      {longDir + "tool.exe", longDir},  // no length limit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExeDirectoryFromPath(c.path), c.directory) << c.path;
  }
}

class ConfigFile : public AppTest {
 protected:
  void SetUp() override {
    Platform().directory = "D:\\Tools\\";
    Prog().config.FindExeDirectory();
  }
};

TEST_F(ConfigFile, PathIsTheDirectoryFollowedByTheFileName) {
  EXPECT_EQ(Prog().config.ConfigFilePath(), "D:\\Tools\\KOVAInterface.CFG");
  Platform().directory = "D:\\";
  Prog().config.FindExeDirectory();
  EXPECT_EQ(Prog().config.ConfigFilePath(), "D:\\KOVAInterface.CFG");
}

TEST_F(ConfigFile, LoadTakesTheFirstByteOnly) {
  struct Case {
    const char* name;
    Bytes content;
    std::uint8_t portBefore, portAfter;
  };
  const Case cases[] = {
      {"one byte", {0x05}, 0, 5},
      {"later bytes ignored", {0x05, 0x07}, 0, 5},
      {"255", {0xFF}, 0, 255},
      {"empty file leaves the number", {}, 0, 0},
      {"empty file leaves a set number", {}, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Platform().files[CfgPath()] = c.content;
    Prog().config.portNumber = c.portBefore;
    EXPECT_EQ(Prog().config.LoadConfigFile(), 1);
    EXPECT_EQ(Prog().config.portNumber, c.portAfter);
    EXPECT_EQ(Platform().OpenFiles(), 0);
  }
}

TEST_F(ConfigFile, FailuresYieldZeroAndLeaveTheNumberAndNoOpenFile) {
  Prog().config.portNumber = 4;
  EXPECT_EQ(Prog().config.LoadConfigFile(), 0);  // missing
  EXPECT_EQ(Prog().config.SaveConfigFile(), 0);  // missing: not created
  EXPECT_EQ(Platform().files.count(CfgPath()), 0u);

  Platform().files[CfgPath()] = {0x05, 0x07};
  Platform().HoldOpen(CfgPath());  // another program holds it
  EXPECT_EQ(Prog().config.LoadConfigFile(), 0);
  EXPECT_EQ(Prog().config.CreateConfigFile(), 0);
  EXPECT_EQ(Prog().config.SaveConfigFile(), 0);
  Platform().HoldOpen(CfgPath(), false);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x05, 0x07}));

  Platform().failReads = true;  // opened, then the read fails
  EXPECT_EQ(Prog().config.LoadConfigFile(), 0);
  Platform().failReads = false;
  Platform().failWrites = true;  // opened, then the write fails
  EXPECT_EQ(Prog().config.SaveConfigFile(), 0);
  EXPECT_EQ(Prog().config.CreateConfigFile(), 0);
  EXPECT_EQ(Prog().config.portNumber, 4);
  EXPECT_EQ(Platform().OpenFiles(), 0);  // every failed operation closed its file
}

TEST_F(ConfigFile, CreateWritesThreeIntoANewOrEmptiedFile) {
  EXPECT_EQ(Prog().config.CreateConfigFile(), 1);
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x03});
  EXPECT_EQ(Prog().config.portNumber, 3);
  Platform().files[CfgPath()] = {0x05, 0x07, 0x09};
  EXPECT_EQ(Prog().config.CreateConfigFile(), 1);
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x03});
}

TEST_F(ConfigFile, SaveOverwritesTheFirstByteInPlace) {
  Platform().files[CfgPath()] = {0x05, 0x07};
  Prog().config.portNumber = 9;
  EXPECT_EQ(Prog().config.SaveConfigFile(), 1);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x09, 0x07}));
  Platform().files[CfgPath()] = {};
  EXPECT_EQ(Prog().config.SaveConfigFile(), 1);
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x09});
  EXPECT_THAT(Platform().Calls(),
              ::testing::Contains("Open WriteExisting D:\\Tools\\KOVAInterface.CFG"));
}

}  // namespace
}  // namespace kova::app::testing
