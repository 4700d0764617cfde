// The fixture of the application-shell tests: the headless dialog backend,
// the serial channel's fake operations, the shell platform's fake and the
// port list (PortList(), empty unless a test fills it), all installed for
// one test, the program (Prog()) the test runs the dialogs on, and the
// process-wide state reset around it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/fake_shell_platform.h"
#include "support/headless_script.h"
#include "protocol/receive_poller.h"
#include "support/fake_ops.h"
#include "serial/port_info.h"

namespace kova::app::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string ConfigPath(const std::string& dir) { return dir + "KOVAInterface.CFG"; }

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    protocol::ResetPollerForTests();
    serial::SetPortListSourceForTests([this] { return portList_; });
  }
  ~AppTest() override {
    program_.reset();  // its windows go while the backend is there
    serial::SetPortListSourceForTests({});
    protocol::ResetPollerForTests();
  }

  // The program the dialogs run on; NewProgram stands for the next start of
  // the tool (nothing kept but the files).
  Program& Prog() { return *program_; }
  void NewProgram() {
    program_.reset();
    program_ = std::make_unique<Program>();
  }
  // The settings file read again at the next use, as a new start reads it.
  void ReadSettingsAgain() { Prog().settings = Settings(Prog().config); }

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
  std::unique_ptr<Program> program_ = std::make_unique<Program>();
};

}  // namespace kova::app::testing
