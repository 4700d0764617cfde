// The program: everything the dialog program keeps for its run, in one
// object that each front end's main builds (and each test builds for
// itself) and hands down by reference. It owns the configuration file's
// port number and directory, our settings, the indicator's phase, the hub of
// frame records with the receive path that feeds it, the monitor's state,
// the monitor window and the recordings opened again.
//
// What stays process-wide lives with its own subsystem: the serial
// channel's slot table (serial::Ports()), the receive poller's counters and
// the main-dialog pointer its timer reads (protocol::Poller()), and the
// installed platform layers (the dialog layer's backend, the shell platform,
// the port system).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/config_file.h"
#include "app/monitor_state.h"
#include "app/monitor_window.h"
#include "app/recording_window.h"
#include "app/settings.h"
#include "stream/link_stats.h"

namespace kova::ui {
class Dialog;
}

namespace kova::app {

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Opens the monitor window beside `owner`, or brings it to the front;
  // false when the dialog layer has no modeless windows.
  bool OpenMonitorWindow(ui::Dialog* owner);
  // Takes the monitor window and every recording window away (the main
  // dialog's end); what the monitor gathered stays.
  void CloseWindows();

  ConfigFile config;
  Settings settings{config};
  std::uint8_t indicatorPhase = 0;  // the activity indicator's, 0..3
  // The program's records: the main dialog's poll reads slot 0 into the
  // stream, whose records and port events go to the hub; the main dialog's
  // panes, the monitor and the recorder observe it.
  stream::RecordHub records;
  stream::FrameStream stream{records, stream::kSettledSilence};
  MonitorState monitor{config, settings, stream};
  RecordingWindows recordings;
  std::unique_ptr<CMonitorDlg> monitorWindow;  // made when first opened
  // A recording named on the command line (kova-interface --open FILE),
  // opened beside the main dialog at its start.
  std::string openAtStart;
};

}  // namespace kova::app
