// The main dialog: initialisation and destruction in their fixed order, the
// panes, the activity indicator, the minimised icon, the About box from the
// system menu, the three request buttons and the Configuration button.
#include "app/main_dialog.h"

#include <chrono>
#include <string>

#include "app/about_dialog.h"
#include "app/config_dialog.h"
#include "app/port_identity.h"
#include "app/program.h"
#include "protocol/request_frames.h"
#include "resources.h"
#include "serial/port.h"
#include "serial/port_channel.h"
#include "stream/link_stats.h"
#include "text/com_name.h"

namespace kova::app {
namespace {

using Dlg = CKOVAInterfaceDlg;

const ui::MessageMapEntry kMainEntries[] = {
    ui::OnSysCommandMsg(&Dlg::OnSysCommand),
    ui::OnPaintMsg(&Dlg::OnPaint),
    ui::OnQueryDragIconMsg(&Dlg::OnQueryDragIcon),
    ui::OnDestroyMsg(&Dlg::OnDestroy),
    ui::OnClicked(res::IDC_MODE_CHANGE, &Dlg::OnModeChange),
    ui::OnClicked(res::IDC_READ_TARGET, &Dlg::OnReadTargetSetting),
    ui::OnClicked(res::IDC_WRITE_TARGET, &Dlg::OnWriteTargetSetting),
    ui::OnClicked(res::IDC_CONFIGURATION, &Dlg::OnConfiguration),
};
const ui::MessageMap kMainMap{nullptr, kMainEntries};

// End points of the idle (grey) and active (red) arm for each phase: the red
// arm turns a quarter clockwise per accepted frame, and the grey one paints
// over where it was.
struct Arms {
  int idleX, idleY, activeX, activeY;
};
constexpr int kL = kIndicatorX - kIndicatorArm, kR = kIndicatorX + kIndicatorArm;
constexpr int kU = kIndicatorY - kIndicatorArm, kD = kIndicatorY + kIndicatorArm;
constexpr Arms kPhaseArms[4] = {
    {kL, kIndicatorY, kIndicatorX, kU},  // 0: grey left, red up
    {kIndicatorX, kU, kR, kIndicatorY},  // 1: grey up, red right
    {kR, kIndicatorY, kIndicatorX, kD},  // 2: grey right, red down
    {kIndicatorX, kD, kL, kIndicatorY},  // 3: grey down, red left
};

// Timer 2 is the main dialog's own: its program's monitor ticks.
void MonitorTimerProc(void* window, unsigned, std::uintptr_t, std::uint32_t) {
  if (auto* dialog = dynamic_cast<CKOVAInterfaceDlg*>(ui::DialogOfWindow(window))) {
    dialog->GetProgram().monitor.Tick();
  }
}

}  // namespace

CKOVAInterfaceDlg::CKOVAInterfaceDlg(Program& program, ui::Dialog* parent)
    : ui::Dialog(res::IDD_KOVA_INTERFACE_DIALOG, parent), program_(program), icon_(res::IDR_MAINFRAME) {}

CKOVAInterfaceDlg::~CKOVAInterfaceDlg() {
  // The timer is stopped in OnDestroy, so nothing reads the pointer after
  // the window is gone; clearing it here keeps it from dangling at all.
  if (protocol::Poller().mainDialog == this) protocol::Poller().mainDialog = nullptr;
  program_.records.Remove(&hintWatch_);
  program_.records.Remove(this);
}

// Reconnection opened the port: under the configured name the hint has
// nothing more to say; under another the pane says which, since the
// configuration file still names the missing one.
void CKOVAInterfaceDlg::HintWatch::OnPortEvent(const stream::PortEvent& event) {
  if (event.type != stream::PortEvent::Type::Back) return;
  const std::uint8_t portNumber = dialog_.program_.config.portNumber;
  const std::string configured = text::ComName(portNumber);
  dialog_.ShowMessage(event.port == configured ? "" : OpenedElsewhereHint(portNumber, event.port).c_str());
  dialog_.program_.records.Remove(this);
}

const ui::MessageMap* CKOVAInterfaceDlg::GetMessageMap() const { return &kMainMap; }

bool CKOVAInterfaceDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  ui::Window& w = *GetWindow();

  // A window without a system menu takes none of its items.
  const char* about = ui::ResourceString(res::IDS_ABOUTBOX);
  if (about != nullptr && *about != '\0') {
    w.AppendSystemMenuItem(0, "");  // a separator
    w.AppendSystemMenuItem(res::IDM_ABOUTBOX, about);
    // The monitor window, just below About, where the dialog layer has
    // modeless windows.
    if (ui::CurrentModeless() != nullptr) {
      w.AppendSystemMenuItem(res::IDM_MONITOR, res::kMonitorMenuText);
    }
  }
  if (ui::CurrentModeless() != nullptr) w.AddSysCommandKey('M', res::IDM_MONITOR);
  w.SetIcon(icon_);

  activePen_.Create(kIndicatorPenWidth, kActiveColour);
  idlePen_.Create(kIndicatorPenWidth, kIdleColour);

  w.ComboSetCurSel(res::IDC_COMBO, 0);

  protocol::Poller().mainDialog = this;
  program_.records.Add(this);

  if (serial::Ports().entry[0] == nullptr) {
    const std::uint8_t portNumber = program_.config.portNumber;
    if (serial::PortOpen(0, portNumber, GetSafeHwnd()) != serial::kOpenOk) {
      // Where the converter went, if it is elsewhere: shown behind the box.
      const std::string hint = MissingPortHint(program_.settings, portNumber);
      if (!hint.empty()) {
        ShowMessage(hint.c_str());
        program_.records.Add(&hintWatch_);
      }
      ui::AfxMessageBox(kPortOpenFail);
    }
  }

  w.SetTimer(kPollTimerId, kPollPeriodMs, &protocol::PollTimerProc);
  // The monitor counts from here whether its window is ever opened, and
  // watches (and, when asked, reconnects) slot 0.
  program_.monitor.Start(GetSafeHwnd());
  w.SetTimer(kMonitorTimerId, kMonitorPeriodMs, &MonitorTimerProc);
  // A recording named on the command line opens beside the dialog.
  if (const std::string path = program_.openAtStart; !path.empty() && ui::CurrentModeless() != nullptr) {
    program_.openAtStart.clear();
    program_.recordings.Open(this, path);
  }
  return true;
}

void CKOVAInterfaceDlg::OnSysCommand(unsigned command, std::intptr_t param) {
  if ((command & 0xFFF0u) == res::IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else if ((command & 0xFFF0u) == res::IDM_MONITOR) {
    program_.OpenMonitorWindow(this);
  } else if (ui::Window* w = GetWindow()) {
    w->DefaultSysCommand(command, param);
  }
}

void CKOVAInterfaceDlg::OnPaint() {
  ui::Window* w = GetWindow();
  if (w == nullptr) return;
  const ui::IconPaint paint = w->BeginIconPaint();
  if (paint.surface == nullptr) {
    w->DefaultPaint();
    return;
  }
  const int x = (paint.client.Width() - paint.iconWidth + 1) / 2;
  const int y = (paint.client.Height() - paint.iconHeight + 1) / 2;
  paint.surface->DrawIcon(x, y, icon_);
}

int CKOVAInterfaceDlg::OnQueryDragIcon() { return icon_; }

void CKOVAInterfaceDlg::OnDestroy() {
  program_.CloseWindows();
  program_.monitor.Stop();
  program_.records.Remove(this);  // no panes to show records in any more
  if (ui::Window* w = GetWindow()) w->KillTimer(kMonitorTimerId);
  activePen_.Delete();
  idlePen_.Delete();
  if (ui::Window* w = GetWindow()) w->KillTimer(kPollTimerId);
  if (serial::Ports().entry[0] != nullptr) serial::PortClose(0);
}

void CKOVAInterfaceDlg::SetRawText(const char* text) {
  if (ui::Window* w = GetWindow()) w->SetText(res::IDC_RAW, text);
}

void CKOVAInterfaceDlg::SetParsedText(const char* text) {
  if (ui::Window* w = GetWindow()) w->SetText(res::IDC_PARSED, text);
}

void CKOVAInterfaceDlg::ShowMessage(const char* text) {
  if (ui::Window* w = GetWindow()) w->SetText(res::IDC_MSG, text);
}

void CKOVAInterfaceDlg::ActivityIndicator() {
  std::uint8_t& phase = program_.indicatorPhase;
  phase = static_cast<std::uint8_t>(phase + 1);
  if (phase > 3) phase = 0;
  ui::Window* w = GetWindow();
  if (w == nullptr) return;
  const Arms& a = kPhaseArms[phase];
  std::unique_ptr<ui::Surface> dc = w->GetDC();
  dc->SelectPen(idlePen_);
  dc->MoveTo(kIndicatorX, kIndicatorY);
  dc->LineTo(a.idleX, a.idleY);
  dc->SelectPen(activePen_);
  dc->MoveTo(kIndicatorX, kIndicatorY);
  dc->LineTo(a.activeX, a.activeY);
}

void CKOVAInterfaceDlg::Counted(std::uint32_t count) {
  program_.stream.Counted(count, program_.monitor.Now());
}

void CKOVAInterfaceDlg::Received(std::uint8_t* block, std::uint32_t length) {
  program_.stream.Settled(block, length, program_.monitor.Now());
}

void CKOVAInterfaceDlg::PortFailed(std::uint32_t errorCode) {
  program_.monitor.PortFailed(serial::LostReason(errorCode, "status query"));
}

void CKOVAInterfaceDlg::OnRecord(const stream::FrameRecord& record) {
  if (!record.IsFrame()) return;
  if (record.framing == stream::Framing::Text) {
    ParseAsciiFrame(record);
  } else {
    ParseBinaryFrame(record);
  }
}

std::uint8_t* CKOVAInterfaceDlg::FrameBuffer() {
  serial::PortSlot* slot = serial::OpenSlot0();
  return slot != nullptr && slot->rxBuffer != nullptr ? slot->rxBuffer : ownBuffer_;
}

void CKOVAInterfaceDlg::ParseAsciiFrame(const stream::FrameRecord& record) {
  stream::ParseRecord(*this, record, FrameBuffer(), serial::kReceiveBufferSize);
}

void CKOVAInterfaceDlg::ParseBinaryFrame(const stream::FrameRecord& record) {
  stream::ParseRecord(*this, record, FrameBuffer(), serial::kReceiveBufferSize);
}

std::uint8_t CKOVAInterfaceDlg::TargetModeLowByte() {
  const int selection = GetWindow()->GetCurSel(res::IDC_COMBO);
  return static_cast<std::uint8_t>(static_cast<unsigned>(selection) & 0xFFu);
}

void CKOVAInterfaceDlg::SendRequest(serial::PortSlot& slot, std::size_t length) {
  slot.txLength = static_cast<std::uint32_t>(length);
  // Not reported here; the monitor takes it as the port lost.
  if (serial::PortWrite(&slot) == 0) program_.monitor.WriteFailed();
  ShowMessage("");
}

void CKOVAInterfaceDlg::OnModeChange() {
  serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr || GetWindow() == nullptr) return;
  const std::uint8_t mode = TargetModeLowByte();
  SendRequest(*slot, protocol::BuildModeChangeRequest(mode, slot->txBuffer));
}

void CKOVAInterfaceDlg::OnReadTargetSetting() {
  serial::PortSlot* slot = serial::OpenSlot0();
  if (slot == nullptr || GetWindow() == nullptr) return;
  const std::uint8_t mode = TargetModeLowByte();
  SendRequest(*slot, protocol::BuildReadTargetRequest(mode, slot->txBuffer));
}

void CKOVAInterfaceDlg::OnWriteTargetSetting() {
  serial::PortSlot* slot = serial::OpenSlot0();
  ui::Window* w = GetWindow();
  if (slot == nullptr || w == nullptr) return;
  const std::uint8_t mode = TargetModeLowByte();
  readings_.typedTargetTemp = protocol::ReadTypedValue(
      w->GetText(res::IDC_TARGET_TEMP, protocol::kTypedValueBufferSize).c_str());
  readings_.typedTargetHumidity = protocol::ReadTypedValue(
      w->GetText(res::IDC_TARGET_RH, protocol::kTypedValueBufferSize).c_str());
  SendRequest(*slot, protocol::BuildWriteTargetRequest(mode, readings_.typedTargetTemp,
                                                readings_.typedTargetHumidity, slot->txBuffer));
}

void CKOVAInterfaceDlg::OnConfiguration() {
  CConfig dialog;
  dialog.selectedPort = program_.config.portNumber;
  if (dialog.DoModal() == 1) {
    program_.config.portNumber = dialog.selectedPort;
    program_.config.SaveConfigFile();
    RememberPortIdentity(program_.settings, program_.config.portNumber);  // beside the file, never in it
  }
}

}  // namespace kova::app
