// The simulator's links: an older link is re-pointed, anything else is left
// alone, and at the end only the links still pointing at this device go.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "port_links.h"
#include "sim_process.h"
#include "wine_registry.h"

namespace kova {
namespace {

std::string Target(const std::string& link) {
  char buf[256] = {};
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(PortLinks, RepointsOldLinksAndRemovesOnlyThoseStillOurs) {
  simtest::TempDir dir;
  const std::string a = dir.path() + "/COM3", b = dir.path() + "/kova-port";
  ASSERT_EQ(symlink("/nonexistent/old-pty", a.c_str()), 0);  // left by an earlier run
  {
    sim::PortLinks links("/dev/pts/77");
    std::string error;
    ASSERT_TRUE(links.Add(a, error)) << error;
    ASSERT_TRUE(links.Add(b, error)) << error;
    EXPECT_EQ(Target(a), "/dev/pts/77");
    EXPECT_EQ(Target(b), "/dev/pts/77");
    EXPECT_FALSE(Exists(a + ".kova-sim." + std::to_string(getpid())));  // no temporary name left over
    // A newer simulator takes b over: it keeps it when this one ends.
    sim::PortLinks newer("/dev/pts/78");
    ASSERT_TRUE(newer.Add(b, error)) << error;
    links.RemoveAll();
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(Target(b), "/dev/pts/78");
  }
  EXPECT_FALSE(Exists(b));  // the newer one's, removed with it
}

TEST(PortLinks, RefusesWhatItMayNotReplaceOrCannotMake) {
  simtest::TempDir dir;
  const std::string file = dir.path() + "/file";
  { std::ofstream(file) << "keep"; }
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {file, file + " exists and is not a symbolic link"},
      {dir.path(), dir.path() + " exists and is not a symbolic link"},
      {dir.path() + "/none/COM3", dir.path() + "/none/COM3: No such file or directory"},
      {file + "/COM3", file + "/COM3: Not a directory"},
  };
  sim::PortLinks links("/dev/pts/77");
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(links.Add(c.path, error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
  links.RemoveAll();
  std::string kept;
  std::ifstream(file) >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(PortLinks, MakesTheFoldersAboveALink) {
  simtest::TempDir dir;
  std::string error;
  const std::string folder = dir.path() + "/a//b/c/";
  ASSERT_TRUE(sim::MakeFolders(folder, error)) << error;
  ASSERT_TRUE(sim::MakeFolders(folder, error)) << error;  // already there
  struct stat st {};
  ASSERT_EQ(stat((dir.path() + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Below a regular file no folder can be made, whoever runs the test.
  const std::string file = dir.path() + "/file";
  { std::ofstream(file) << "x"; }
  EXPECT_FALSE(sim::MakeFolders(file + "/ports", error));
  EXPECT_EQ(error, "Not a directory");
}

TEST(WineTarget, IsAbsoluteForWine) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(sim::WineTarget("/tmp/ports/COM3"), "/tmp/ports/COM3");
  EXPECT_EQ(sim::WineTarget("ports/COM3"), std::string(cwd) + "/ports/COM3");
}

}  // namespace
}  // namespace kova
