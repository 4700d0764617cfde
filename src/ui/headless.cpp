// The null backend of the dialog layer (headless.h).
#include "ui/headless.h"

#include <utility>

namespace kova::ui::headless {
namespace {

class NullSurface final : public Surface {
 public:
  void SelectPen(const Pen&) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void DrawIcon(int, int, int) override {}
};

}  // namespace

std::unique_ptr<Surface> NullWindow::GetDC() { return std::make_unique<NullSurface>(); }

void NullWindow::EndDialog(int code) {
  if (destroyed_) return;
  ended_ = true;
  endCode_ = code;
}

void NullWindow::DefaultSysCommand(unsigned command, std::intptr_t) {
  if ((command & 0xFFF0u) == kScClose) dialog_.HandleCommand(res::IDCANCEL);
}

NullBackend::~NullBackend() {
  // Dialogs may outlive the backend: their windows go now, so none keeps a
  // window that no longer exists.
  while (!modeless_.empty()) DestroyModeless(*modeless_.back());
}

std::unique_ptr<NullWindow> NullBackend::MakeWindow(Dialog& dialog, const res::DialogSpec* spec, bool modeless) {
  return spec != nullptr ? std::make_unique<NullWindow>(dialog, *spec, modeless) : nullptr;
}

NullWindow* NullBackend::Keep(std::unique_ptr<NullWindow> window, std::vector<NullWindow*>& live) {
  if (window == nullptr) return nullptr;
  live.push_back(windows_.emplace_back(std::move(window)).get());
  return live.back();
}

int NullBackend::RunModal(Dialog& dialog, Dialog* owner) {
  NullWindow* w = Keep(MakeWindow(dialog, res::FindDialog(dialog.TemplateId()), false), running_);
  if (w == nullptr) return -1;
  Opened(*w, owner);
  dialog.HandleInit(*w);
  if (!w->Ended()) Run(*w);
  if (!w->Ended()) {
    dialog.HandleCommand(res::IDCANCEL);  // as the Escape key
    if (!w->Ended()) w->EndDialog(res::IDCANCEL);
  }
  Closing(*w);
  dialog.HandleDestroy();
  w->MarkDestroyed();
  std::erase(running_, w);
  return w->EndCode();
}

ModelessWindow* NullBackend::CreateModeless(Dialog& dialog, Dialog* owner) {
  NullWindow* w = Keep(MakeWindow(dialog, res::FindDialog(dialog.TemplateId()), true), modeless_);
  if (w == nullptr) return nullptr;
  Opened(*w, owner);
  dialog.HandleInit(*w);
  return w;
}

void NullBackend::DestroyModeless(ModelessWindow& window) {
  auto* w = dynamic_cast<NullWindow*>(&window);
  if (w == nullptr || w->Destroyed()) return;
  Closing(*w);
  w->GetDialog().HandleDestroy();
  w->MarkDestroyed();
  std::erase(modeless_, w);
}

}  // namespace kova::ui::headless

namespace kova::ui {

// The platform default of a program linked with the null backend: none.
// Tests install their own, so no state leaks from one test into the next
// through a shared default. Defined in this object, which every user of the
// null backend pulls in, so static linking always finds it.
Backend* PlatformBackend() { return nullptr; }

}  // namespace kova::ui
