// The fixture of the application-shell tests: the headless dialog backend,
// the serial channel's fake operations and the shell platform's fake, all
// installed for one test, with the process-wide state reset around it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/fake_shell_platform.h"
#include "app/ui/headless.h"
#include "protocol/receive_poller.h"
#include "serial/fake_ops.h"
#include "stream/link_stats.h"

namespace kova::app::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string ConfigPath(const std::string& dir) { return dir + "KOVAInterface.CFG"; }

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    ResetAppStateForTests();
    protocol::ResetPollerForTests();
    stream::ResetProgramRecordsForTests();
  }
  ~AppTest() override {
    ResetAppStateForTests();
    protocol::ResetPollerForTests();
    stream::ResetProgramRecordsForTests();
  }

  ui::headless::HeadlessBackend& Ui() { return ui_.backend; }
  serial::FakeOps& Serial() { return *serial_; }
  FakeShellPlatform& Platform() { return *platform_; }
  std::string CfgPath() { return ConfigPath(Platform().directory); }

  // Texts of every message box so far.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : Ui().MessageBoxes()) texts.push_back(b.text);
    return texts;
  }

 private:
  ui::headless::Session ui_;
  serial::ScopedFakeOps serial_;
  ScopedFakeShellPlatform platform_;
};

}  // namespace kova::app::testing
