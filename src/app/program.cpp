// The program's windows beside the main dialog.
#include "app/program.h"

#include "ui/dialog.h"
#include "ui/modeless.h"

namespace kova::app {

bool Program::OpenMonitorWindow(ui::Dialog* owner) {
  if (!monitorWindow) monitorWindow = std::make_unique<CMonitorDlg>(monitor, settings, recordings);
  if (ui::ModelessWindow* w = monitorWindow->GetModelessWindow()) {
    w->BringToFront();
    return true;
  }
  // Opened beside the main dialog the first time.
  monitor.besideFrame.reset();
  if (owner != nullptr && owner->GetWindow() != nullptr) monitor.besideFrame = owner->GetWindow()->GetWindowRect();
  return monitorWindow->Create(owner);
}

void Program::CloseWindows() {
  if (monitorWindow) monitorWindow->DestroyWindow();
  recordings.CloseAll();
}

}  // namespace kova::app
