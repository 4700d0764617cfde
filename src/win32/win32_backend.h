// Win32 backend of the dialog layer (Windows-specific).
//
// What it provides, against ui::Backend and ui::Window:
//  - modal dialogs from the layouts of res/ (in-memory DLGTEMPLATEEX,
//    DialogBoxIndirectParamW), centred over their owner as the framework does;
//  - Enter -> IDOK (default button), Escape and the close box -> IDCANCEL,
//    through the dialog manager's own keyboard handling;
//  - texts converted from code page 949 to UTF-16 for display and back for
//    texts read from controls (text.h);
//  - window timers with a TIMERPROC trampoline, so that ticks come through any
//    running message loop: nested dialogs and message boxes alike;
//  - message boxes with one OK button titled "KOVA_Interface";
//  - the system menu, icons built at run time from the res/ pixel table, pens
//    and lines through GetDC, and painting for the minimised dialog;
//  - modeless windows (CreateDialogIndirectParamW) whose Tab, Enter and
//    Escape, and every window's Ctrl+letter keys (an accelerator table),
//    go through a WH_GETMESSAGE hook, so they work under any running loop;
//  - check boxes, drop-down lists (CBN_SELCHANGE), canvases (owner-drawn
//    statics painted with GDI through a memory bitmap), list-views in report
//    view, text colours (WM_CTLCOLOR*), controls that move and grow with a
//    sizable window, and the save-file dialog (GetSaveFileNameW).
#pragma once

#include "ui/backend.h"
#include "ui/modeless.h"

namespace kova::ui::win32 {

class Win32Backend final : public Backend {
 public:
  Win32Backend();
  int RunModal(Dialog& dialog, Dialog* owner) override;
  int MessageBox(Dialog* owner, std::string_view text) override;
  int ErrorBox(Dialog* owner, std::string_view text) override;
  void Trace(std::string_view text) override;
  ModelessBackend* Modeless() override;
};

// The backend's one instance (also what ui::PlatformBackend gives).
Win32Backend& Instance();

// The icon handle (HICON) of res/ icon `iconId` at `size` pixels square (the
// table's own size when 0), built once and kept for the life of the process;
// null when res/ has no such icon. The header stays free of <windows.h>,
// whose MessageBox macro would rename Backend::MessageBox.
void* IconHandle(int iconId, int size = 0);

}  // namespace kova::ui::win32
