// Start-up: InitInstance's paths through the configuration file to the main
// dialog's port, the messages each shows and their order, and a main dialog
// that cannot be created.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/kova_app.h"
#include "app/settings.h"
#include "app/main_dialog.h"
#include "app_fixture.h"
#include "resources.h"

namespace kova::app::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Each test plants or withholds the configuration file, runs RunKovaInterface() to its end over
// the fakes, and then reads the recorded calls, message boxes and traces. The first byte of the
// file becomes the port number and so the COM device that the main dialog opens. Handlers
// registered with OnModal() before the run play the user or check the dialog while it is up. A
// second start within a test takes a new program and a cleared serial record, while the planted
// files stay.
class Startup : public AppTest {};

TEST_F(Startup, FirstStartCreatesTheFileWithThreeAndOpensCom3) {
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x03});
  EXPECT_EQ(Prog().config.portNumber, 3);
  EXPECT_THAT(Boxes(), IsEmpty());
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM3"));
  EXPECT_EQ(Ui().ModalRuns(), std::vector<int>{res::IDD_KOVA_INTERFACE_DIALOG});
  const std::string path = CfgPath();
  // The order matters: the failed read leads to the creation with one byte, and the file is then
  // read back like one that was there before.
  EXPECT_THAT(Platform().Calls(),
              ElementsAre("PrepareFramework", "ExecutableDirectory", "Open Read " + path,
                          "Open CreateTruncate " + path, "Write 1", "Close " + path,
                          "Open Read " + path, "Read 1", "Close " + path,
                          // the monitor's saved "reconnect" (there is no file yet)
                          "Open Read " + Prog().settings.FilePath()));
}

TEST_F(Startup, ExistingFileGivesThePort) {
  struct Case {
    const char* name;
    Bytes content;
    const char* device;
  };
  // Only the first byte picks the port, so 0x05 0x07 still opens COM5. An empty file opens but
  // yields no byte: the port is 0, and the file is not replaced by one with 3 as a missing file
  // is.
  const Case cases[] = {
      {"0x05", {0x05}, "Open \\\\.\\COM5"},
      {"0x05 0x07", {0x05, 0x07}, "Open \\\\.\\COM5"},
      {"empty file: port 0, no message about the file", {}, "Open \\\\.\\COM0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewProgram();
    // Without this the device opened in an earlier case could satisfy Contains() in a later one.
    Serial().ClearCalls();
    Platform().files[CfgPath()] = c.content;
    EXPECT_EQ(RunKovaInterface(Prog()), 0);
    EXPECT_THAT(Serial().Calls(), Contains(c.device));
    EXPECT_EQ(Platform().files[CfgPath()], c.content);  // not rewritten
    EXPECT_THAT(Boxes(), IsEmpty());
  }
}

TEST_F(Startup, FileNeitherReadableNorCreatableReportsOnceThenThePortFails) {
  Platform().FailAllOpens(CfgPath());
  Serial().FailAlways("Open");  // COM0 does not exist
  // Shows that the handler was called at all; its own check would otherwise be skipped unnoticed.
  bool mainRan = false;
  Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](ui::headless::HeadlessWindow& w) {
    mainRan = true;
    EXPECT_TRUE(w.HasTimer(kPollTimerId));  // the dialog runs normally
  });
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_TRUE(mainRan);
  EXPECT_EQ(Prog().config.portNumber, 0);
  EXPECT_THAT(Boxes(), ElementsAre("Configuration file creation fail.",
                                   "Communication port open fail."));
  EXPECT_EQ(Ui().MessageBoxes()[0].ownerTemplateId, 0);  // before the main dialog
  EXPECT_EQ(Ui().MessageBoxes()[1].ownerTemplateId, res::IDD_KOVA_INTERFACE_DIALOG);
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM0"));
  EXPECT_THAT(Ui().Traces(), IsEmpty());
}

TEST_F(Startup, UnreadableFileIsRewrittenWithThree) {
  Platform().files[CfgPath()] = {0x05};
  // Only opens for reading fail, so the creation goes through and the 0x05 is replaced, just as if
  // the file had been missing.
  Platform().FailOpen(CfgPath(), OpenMode::Read);
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_EQ(Platform().files[CfgPath()], Bytes{0x03});
  EXPECT_EQ(Prog().config.portNumber, 3);  // the second read failed too: 3 from the creation
  EXPECT_THAT(Boxes(), IsEmpty());
}

TEST_F(Startup, MainDialogThatCannotBeCreatedOnlyTraces) {
  // A valid port is planted so that the missing COM5 open at the end means something: the dialog
  // opens the port, and without a dialog nobody does.
  Platform().files[CfgPath()] = {0x05};
  Ui().FailCreate(res::IDD_KOVA_INTERFACE_DIALOG);
  // The result is 0 here as well, so the return value does not tell a failed dialog from a normal
  // end.
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_THAT(Ui().Traces(),
              ElementsAre("Warning: dialog creation failed, so application is terminating "
                          "unexpectedly.\n",
                          "Warning: if you are using MFC controls on the dialog, you cannot "
                          "#define _AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n"));
  EXPECT_THAT(Boxes(), IsEmpty());
  EXPECT_THAT(Serial().Calls(), Not(Contains("Open \\\\.\\COM5")));
}

TEST_F(Startup, SavedPortTakesEffectAtTheNextStart) {
  // The second byte is there to show that saving replaces the first one only: 05 07 becomes 09 07.
  Platform().files[CfgPath()] = {0x05, 0x07};
  Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, [&](ui::headless::HeadlessWindow& w) {
    // The click opens the configuration dialog inside the main one, so the handler for it must be
    // registered before the run starts.
    EXPECT_TRUE(w.Click(res::IDC_CONFIGURATION));
  });
  Ui().OnModal(res::IDD_CONFIG, [&](ui::headless::HeadlessWindow& w) {
    EXPECT_TRUE(w.Type(res::IDC_COMBO, "COM9"));
    EXPECT_TRUE(w.Click(res::IDOK));
  });
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_EQ(Platform().files[CfgPath()], (Bytes{0x09, 0x07}));
  EXPECT_EQ(Serial().Count("Open"), 1);  // COM5 stayed open: no reopen
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM5"));

  NewProgram();
  Serial().ClearCalls();
  // The second run gets no click, so the configuration dialog stays out of it and COM9 can come
  // only from the saved byte.
  Ui().OnModal(res::IDD_KOVA_INTERFACE_DIALOG, nullptr);
  EXPECT_EQ(RunKovaInterface(Prog()), 0);
  EXPECT_THAT(Serial().Calls(), Contains("Open \\\\.\\COM9"));
}

}  // namespace
}  // namespace kova::app::testing
