// CKOVAInterfaceDlg, the tool's one window (dialog 102): the raw, parsed and
// message panes, the Target mode combo box, the typed targets, the request
// buttons, the activity indicator, the About box on the system menu. It is
// the view the response parser writes into and the target the receive poll
// runs on; what it shows and sends goes through the program it is given.
#pragma once

#include <cstdint>

#include "ui/dialog.h"
#include "ui/modeless.h"
#include "protocol/receive_poller.h"
#include "protocol/response_parser.h"
#include "serial/port_channel.h"
#include "stream/link_stats.h"

namespace kova::app {

class Program;

inline constexpr char kPortOpenFail[] = "Communication port open fail.";
inline constexpr std::uintptr_t kPollTimerId = 1;
inline constexpr unsigned kPollPeriodMs = 10;
// The monitor's timer: the port's status queries and reconnection, due every
// 250 ms; ticking faster keeps a late or early tick from doubling that.
inline constexpr std::uintptr_t kMonitorTimerId = 2;
inline constexpr unsigned kMonitorPeriodMs = 100;

// The indicator: its centre and arm length in client pixels, and its pens.
inline constexpr int kIndicatorX = 20;
inline constexpr int kIndicatorY = 35;
inline constexpr int kIndicatorArm = 10;
inline constexpr int kIndicatorPenWidth = 3;
inline constexpr ui::Rgb kActiveColour{255, 0, 0};
inline constexpr ui::Rgb kIdleColour{192, 192, 192};

class CKOVAInterfaceDlg : public ui::Dialog,
                          public protocol::FrameView,
                          public protocol::PollTarget,
                          public stream::RecordObserver {
 public:
  explicit CKOVAInterfaceDlg(Program& program, ui::Dialog* parent = nullptr);
  ~CKOVAInterfaceDlg() override;

  const ui::MessageMap* GetMessageMap() const override;
  bool OnInitDialog() override;

  // Message handlers.
  void OnSysCommand(unsigned command, std::intptr_t param);
  void OnPaint();
  int OnQueryDragIcon();
  void OnDestroy();
  void OnModeChange();
  void OnReadTargetSetting();
  void OnWriteTargetSetting();
  void OnConfiguration();

  // protocol::FrameView
  void SetRawText(const char* text) override;
  void SetParsedText(const char* text) override;
  void ShowMessage(const char* text) override;
  void ActivityIndicator() override;
  protocol::DeviceReadings& Readings() override { return readings_; }

  // protocol::PollTarget: what the poll reads goes into the program's
  // receive path (Program::stream); a failed port's last bytes too, and then
  // the monitor hears of the loss.
  void Counted(std::uint32_t count) override;
  void Received(std::uint8_t* block, std::uint32_t length) override;
  void PortFailed(std::uint32_t errorCode) override;

  // stream::RecordObserver: the dialog is the hub's first observer, so each
  // frame is in the panes before anyone else takes its record.
  void OnRecord(const stream::FrameRecord& record) override;

  // The parsers, from a frame's record: the frame is put at the start of
  // slot 0's receive buffer (the parsers write a zero after it) and shown
  // with the check and values its record carries.
  void ParseAsciiFrame(const stream::FrameRecord& record);
  void ParseBinaryFrame(const stream::FrameRecord& record);

  const ui::Pen& ActivePen() const { return activePen_; }
  const ui::Pen& IdlePen() const { return idlePen_; }
  int Icon() const { return icon_; }
  Program& GetProgram() const { return program_; }

 private:
  // The Target mode selection's low byte: 0 and 1 select the text framing,
  // anything else (2, or 0xFF for no selection) the binary one.
  std::uint8_t TargetModeLowByte();
  // Where a frame is shown from: slot 0's receive buffer, or the dialog's
  // own while no port is open (a frame flushed at the port's loss).
  std::uint8_t* FrameBuffer();
  // The request's common end: the frame is in slot 0's transmit buffer.
  void SendRequest(serial::PortSlot& slot, std::size_t length);

  // While the start-up hint (where the converter went) is in the message
  // pane: the port coming back (the monitor's reconnect opening it) takes
  // the hint down, which would otherwise tell of a missing port that is open.
  class HintWatch : public stream::RecordObserver {
   public:
    explicit HintWatch(CKOVAInterfaceDlg& dialog) : dialog_(dialog) {}
    void OnRecord(const stream::FrameRecord&) override {}
    void OnPortEvent(const stream::PortEvent& event) override;

   private:
    CKOVAInterfaceDlg& dialog_;
  };
  Program& program_;
  HintWatch hintWatch_{*this};
  ui::Pen activePen_;
  ui::Pen idlePen_;
  protocol::DeviceReadings readings_{};
  std::uint8_t ownBuffer_[serial::kReceiveBufferSize] = {};
  int icon_;
};

}  // namespace kova::app
