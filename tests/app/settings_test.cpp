// Our own settings file over the fake file layer: values read and set, the
// file rewritten at once with what it held besides (other keys, comments,
// sections, CRLF line ends) kept, and a file that cannot be read or written
// leaving the values in memory and the program going.
#include <gtest/gtest.h>

#include <string>

#include "app/settings.h"
#include "app_fixture.h"

namespace kova::app::testing {
namespace {

// Each test drives the settings object of a program built on the fake platform and compares what
// the getters return with the exact bytes left in the fake file map. SetUp() points the platform
// and the program's configuration at one directory, so Path() names the file the settings use.
// Put() plants a file and has it read afresh, because values are read once and then kept; Text()
// shows what the last write left. Tests that assign to Platform().files directly skip that fresh
// read and so stand for a change made behind the program's back.
class Settings : public AppTest {
 protected:
  void SetUp() override {
    Platform().directory = "D:\\Tools\\";
    Prog().config.exeDirectory = Platform().directory;
  }
  std::string Path() { return Platform().directory + SettingsFileName(); }
  void Put(const std::string& text) {
    Platform().files[Path()] = Bytes(text.begin(), text.end());
    // The reading itself waits for the next access: a test that sets failReads after Put() still
    // gets nothing from Get().
    ReadSettingsAgain();  // read it afresh
  }
  std::string Text() {
    // Indexing a missing path creates an empty entry, so Text() gives "" for no file and the path
    // exists afterwards. A test for absence has to use files.count().
    const Bytes& b = Platform().files[Path()];
    return std::string(b.begin(), b.end());
  }
};

TEST_F(Settings, FileSitsBesideTheConfigurationFileUnderItsOwnName) {
  EXPECT_EQ(Prog().settings.FilePath(), "D:\\Tools\\" + std::string(SettingsFileName()));
  EXPECT_NE(std::string(SettingsFileName()), "KOVAInterface.CFG");
  // Start-up has not set the directory yet: the shell platform gives it.
  NewProgram();
  Platform().directory = "E:\\Other\\";
  EXPECT_EQ(Prog().settings.FilePath(), "E:\\Other\\" + std::string(SettingsFileName()));
}

TEST_F(Settings, NoFileThenSetCreatesItAndLeavesTheCfgAlone) {
  // One byte of the other file, planted to be compared after the write below.
  Platform().files[CfgPath()] = {0x05};
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), std::nullopt);
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity, "none"), "none");
  EXPECT_TRUE(Prog().settings.Set(kSettingPortIdentity, "usb:0403:6001:A1B2C3"));
  EXPECT_EQ(Text(), "port_identity=usb:0403:6001:A1B2C3\n");
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), "usb:0403:6001:A1B2C3");
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x05});
  EXPECT_EQ(Platform().OpenFiles(), 0);
  // Read again by a later start.
  ReadSettingsAgain();
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), "usb:0403:6001:A1B2C3");
}

TEST_F(Settings, ReadsKeysBeforeTheFirstSectionWithBlanksIgnored) {
  // Blanks round key and value are dropped, so the second line gives reconnect=on. A line without
  // an equals sign or without a key is passed over, the first of two equal keys wins, and keys
  // after [other] do not count.
  Put("# written by hand\n"
      "  reconnect =  on \n"
      "no equals sign\n"
      "=no key\n"
      "port_identity=first\n"
      "port_identity=second\n"
      "[other]\n"
      "hidden=1\n");
  EXPECT_EQ(Prog().settings.Get("reconnect"), "on");
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), "first");
  EXPECT_EQ(Prog().settings.Get("hidden"), std::nullopt);
  EXPECT_EQ(Prog().settings.Get("no equals sign"), std::nullopt);
}

TEST_F(Settings, SetRewritesOneLineAndKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // In the first case the first match is rewritten where it stands and the later one removed, so
  // four lines become three. In the second the key under [window] belongs to that section, so a
  // new line goes in above its header.
  const Case cases[] = {
      {"replaced in place, duplicates dropped",
       "; mine\nport_identity=old\nzoom=2\nport_identity=older\n",
       "; mine\nport_identity=new\nzoom=2\n"},
      {"added before the first section",
       "zoom=2\n\n[window]\nport_identity=not ours\n",
       "zoom=2\n\nport_identity=new\n[window]\nport_identity=not ours\n"},
      {"added at the end of a file without a last line end", "zoom=2", "zoom=2\nport_identity=new\n"},
      {"CRLF kept", "zoom=2\r\nport_identity=old\r\n", "zoom=2\r\nport_identity=new\r\n"},
  };
  for (const Case& c : cases) {
    Put(c.before);
    EXPECT_TRUE(Prog().settings.Set(kSettingPortIdentity, "new")) << c.name;
    EXPECT_EQ(Text(), c.after) << c.name;
  }
}

TEST_F(Settings, SetReadsTheFileAgainSoLinesAddedMeanwhileSurvive) {
  EXPECT_EQ(Prog().settings.Get(kSettingReconnect), std::nullopt);  // read once, empty
  Platform().files[Path()] = Bytes{'z', '=', '1', '\n'};  // another instance wrote
  // The new line must be merged into the file as it is now. Writing back the empty copy held since
  // the Get() above would lose z=1.
  EXPECT_TRUE(Prog().settings.SetBool(kSettingReconnect, true));
  EXPECT_EQ(Text(), "z=1\nreconnect=on\n");
}

TEST_F(Settings, EraseRemovesTheKey) {
  Put("a=1\nport_identity=x\nb=2\n");
  EXPECT_TRUE(Prog().settings.Erase(kSettingPortIdentity));
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), std::nullopt);
  EXPECT_EQ(Text(), "a=1\nb=2\n");
}

TEST_F(Settings, BooleanValues) {
  struct Case {
    const char* text;
    bool fallback, expected;
  };
  // Case does not matter, and text that is no known word gives the fallback. "maybe" therefore
  // appears with both fallbacks, which a fixed result could not satisfy.
  const Case cases[] = {
      {"on", false, true},   {"ON", false, true},  {"1", false, true},   {"true", false, true},
      {"yes", false, true},  {"off", true, false}, {"0", true, false},   {"False", true, false},
      {"no", true, false},   {"maybe", true, true}, {"maybe", false, false}, {"", true, true},
  };
  for (const Case& c : cases) {
    Put(std::string("reconnect=") + c.text + "\n");
    EXPECT_EQ(Prog().settings.GetBool(kSettingReconnect, c.fallback), c.expected) << c.text;
  }
  // Here the key is missing altogether, another way to the fallback than a key with an empty
  // value.
  Put("");
  EXPECT_TRUE(Prog().settings.GetBool(kSettingReconnect, true));
  EXPECT_TRUE(Prog().settings.SetBool(kSettingReconnect, false));
  EXPECT_EQ(Text(), "reconnect=off\n");
}

TEST_F(Settings, KeysAndValuesThatWouldBreakTheFileAreRefused) {
  Put("a=1\n");
  // None of these would read back as written: outer blanks are trimmed, an equals sign ends the
  // key early, a bracket opens a section, # and ; start a comment, and a line end splits the line.
  for (const char* key : {"", " a", "a ", "a=b", "[a", "#a", ";a", "a\nb", "a\rb"}) {
    EXPECT_FALSE(Prog().settings.Set(key, "v")) << key;
  }
  for (const char* value : {"x\ny", "x\r", " x", "x "}) {
    EXPECT_FALSE(Prog().settings.Set("a", value)) << value;
  }
  // A refused call changes neither the value in memory nor the file.
  EXPECT_EQ(Prog().settings.Get("a"), "1");
  EXPECT_EQ(Text(), "a=1\n");
  EXPECT_TRUE(Prog().settings.Set("a", ""));  // an empty value is a value
  EXPECT_EQ(Prog().settings.Get("a"), "");
}

TEST_F(Settings, AFileThatCannotBeWrittenKeepsTheValueInMemory) {
  Platform().FailAllOpens(Path());  // a write-protected directory
  EXPECT_FALSE(Prog().settings.Set(kSettingPortIdentity, "usb:0403:6001:A1B2C3"));
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), "usb:0403:6001:A1B2C3");
  // count() looks without creating the entry, which Text() would do.
  EXPECT_EQ(Platform().files.count(Path()), 0u);
}

TEST_F(Settings, AFileHeldByAnotherProgramIsNotTouched) {
  Put("port_identity=old\n");
  Platform().HoldOpen(Path());
  EXPECT_FALSE(Prog().settings.Set(kSettingPortIdentity, "new"));
  // Memory and file now differ: this run goes on with "new", and the false from Set() is the sign
  // that it was not saved.
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), "new");
  Platform().HoldOpen(Path(), false);
  EXPECT_EQ(Text(), "port_identity=old\n");
}

TEST_F(Settings, AFileThatCannotBeReadIsNeverEmptied) {
  Put("port_identity=old\nzoom=2\n");
  Platform().failReads = true;
  EXPECT_EQ(Prog().settings.Get(kSettingPortIdentity), std::nullopt);
  // A failed read has to stop the write too, since a file rebuilt from nothing would lose zoom=2.
  EXPECT_FALSE(Prog().settings.Set(kSettingPortIdentity, "new"));
  EXPECT_EQ(Text(), "port_identity=old\nzoom=2\n");
  EXPECT_EQ(Platform().OpenFiles(), 0);
}

TEST_F(Settings, AnOversizedFileIsNeitherReadNorRewritten) {
  // That makes 4 + 102400 + 1 = 102405 bytes. The key stands in the first line, so a missing value
  // shows that the file is passed over whole and not cut at a limit.
  const std::string big = "a=1\n" + std::string(100 * 1024, '#') + "\n";
  Put(big);
  EXPECT_EQ(Prog().settings.Get("a"), std::nullopt);
  EXPECT_FALSE(Prog().settings.Set("a", "2"));
  EXPECT_EQ(Text(), big);
}

}  // namespace
}  // namespace kova::app::testing
