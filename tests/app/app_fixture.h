// The fixture of the application-shell tests: the headless dialog backend,
// the serial channel's fake operations, the shell platform's fake and the
// port list (PortList(), empty unless a test fills it), all installed for
// one test, with the process-wide state reset around it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "support/fake_shell_platform.h"
#include "support/headless_script.h"
#include "protocol/receive_poller.h"
#include "support/fake_ops.h"
#include "stream/link_stats.h"
#include "serial/port_info.h"

namespace kova::app::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string ConfigPath(const std::string& dir) { return dir + "KOVAInterface.CFG"; }

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    ResetAppStateForTests();
    protocol::ResetPollerForTests();
    stream::ResetProgramRecordsForTests();
    serial::SetPortListSourceForTests([this] { return portList_; });
  }
  ~AppTest() override {
    serial::SetPortListSourceForTests({});
    ResetAppStateForTests();
    protocol::ResetPollerForTests();
    stream::ResetProgramRecordsForTests();
  }

  ui::headless::HeadlessBackend& Ui() { return ui_.backend; }
  serial::FakeOps& Serial() { return *serial_; }
  FakeShellPlatform& Platform() { return *platform_; }
  std::string CfgPath() { return ConfigPath(Platform().directory); }
  // What serial::EnumeratePorts gives (the ports' facts; which COM names
  // exist is Platform().ports).
  std::vector<serial::PortInfo>& PortList() { return portList_; }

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
  std::vector<serial::PortInfo> portList_;
};

}  // namespace kova::app::testing
