// The portable part of the dialog layer: the Dialog base with its modal run
// through the current backend, the stack of running dialogs, message-map
// dispatch with the framework's defaults, message boxes and trace output.
// Nothing here knows a window system; the backend does the rest.
#include "ui/dialog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "resources.h"
#include "text/ascii.h"
#include "ui/backend.h"

namespace kova::ui {
namespace {

// Used when no backend is installed and the linked platform library offers
// none: dialogs cannot be created (-1) and texts go to standard error, so a
// misconfigured program fails visibly instead of crashing.
class NoBackend final : public Backend {
 public:
  int RunModal(Dialog&, Dialog*) override { return -1; }
  int MessageBox(Dialog*, std::string_view text) override {
    std::fprintf(stderr, "%s: %.*s\n", res::kAppName, static_cast<int>(text.size()),
                 text.data());
    return 1;
  }
  void Trace(std::string_view text) override {
    std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
  }
};

// The dialog layer's process-wide state: the installed backend, the
// dialogs whose modal runs are in progress, innermost last, and every dialog
// there is (whose windows DialogOfWindow looks among).
struct DialogLayerState {
  Backend* installed = nullptr;
  std::vector<Dialog*> running;
  std::vector<Dialog*> dialogs;
};

DialogLayerState& State() {
  static DialogLayerState state;
  return state;
}

const MessageMap kDialogMessageMap{nullptr, {}};

}  // namespace

Backend& CurrentBackend() {
  if (Backend* b = State().installed) return *b;
  if (Backend* b = PlatformBackend()) return *b;
  static NoBackend none;
  return none;
}

void InstallBackend(Backend* b) { State().installed = b; }

Dialog* RunningDialog() {
  const auto& running = State().running;
  return running.empty() ? nullptr : running.back();
}

Dialog* DialogOfWindow(NativeWindow window) {
  if (window == nullptr) return nullptr;
  for (Dialog* d : State().dialogs) {
    if (d->GetSafeHwnd() == window) return d;
  }
  return nullptr;
}

Dialog::Dialog(int templateId, Dialog* parent) : templateId_(templateId), parent_(parent) {
  State().dialogs.push_back(this);
}

Dialog::~Dialog() {
  DestroyWindow();
  std::erase(State().dialogs, this);
  // A dialog destroyed during its own run (which a correct program never
  // does) must not stay on the stack as a dangling owner.
  auto& running = State().running;
  std::erase(running, this);
}

int Dialog::DoModal() {
  Dialog* owner = parent_ != nullptr ? parent_ : RunningDialog();
  auto& running = State().running;
  running.push_back(this);
  struct Pop {
    Dialog* self;
    ~Pop() {
      auto& r = State().running;
      if (!r.empty() && r.back() == self) {
        r.pop_back();
      } else {
        std::erase(r, self);
      }
    }
  } pop{this};
  return CurrentBackend().RunModal(*this, owner);
}

void Dialog::EndDialog(int code) {
  if (IsModeless()) {
    DestroyWindow();
  } else if (window_ != nullptr) {
    window_->EndDialog(code);
  }
}

bool Dialog::Create(Dialog* owner) {
  if (window_ != nullptr) return false;
  ModelessBackend* backend = CurrentModeless();
  if (backend == nullptr) return false;
  if (owner == nullptr) owner = parent_ != nullptr ? parent_ : RunningDialog();
  modelessBackend_ = backend;
  if (backend->CreateModeless(*this, owner) == nullptr) {
    modelessBackend_ = nullptr;
    window_ = nullptr;
    return false;
  }
  return true;
}

void Dialog::DestroyWindow() {
  ModelessBackend* backend = modelessBackend_;
  ModelessWindow* w = GetModelessWindow();
  if (backend == nullptr) return;
  if (w != nullptr) backend->DestroyModeless(*w);  // calls HandleDestroy
  window_ = nullptr;
  modelessBackend_ = nullptr;
}

ModelessWindow* Dialog::GetModelessWindow() const {
  return IsModeless() ? dynamic_cast<ModelessWindow*>(window_) : nullptr;
}

NativeWindow Dialog::GetSafeHwnd() const { return window_ != nullptr ? window_->Native() : nullptr; }

const MessageMap* Dialog::GetMessageMap() const { return &kDialogMessageMap; }

bool Dialog::OnInitDialog() { return true; }

const ItemNotes* Dialog::GetItemNotes(int) const { return nullptr; }

// Every backend makes each control of the layout, and only those.
bool Dialog::LayoutHasControl(int controlId) const {
  const res::DialogSpec* spec = res::FindDialog(templateId_);
  if (spec == nullptr) return false;
  return std::any_of(spec->controls.begin(), spec->controls.end(),
                     [&](const res::ControlSpec& c) { return c.id == controlId; });
}

void Dialog::OnOK() { EndDialog(res::IDOK); }

void Dialog::OnCancel() { EndDialog(res::IDCANCEL); }

const MessageMapEntry* Dialog::Find(Message message, int controlId) const {
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (const MessageMapEntry& e : map->entries) {
      if (e.message != message) continue;
      if ((message == Message::Command || message == Message::SelChange) &&
          e.controlId != controlId) {
        continue;
      }
      return &e;
    }
  }
  return nullptr;
}

bool Dialog::HandleInit(Window& window) {
  window_ = &window;
  if (const res::DialogSpec* spec = res::FindDialog(templateId_)) {
    for (const res::ComboInitItem& item : spec->comboInit) {
      window.ComboInsertString(item.controlId, kComboSortedPlace, item.text);
    }
  }
  return OnInitDialog();
}

void Dialog::HandleCommand(int controlId) {
  // Enter in a modeless window without an OK button (the monitor): the
  // platform's IDOK stands for no button, and the window stays.
  if (controlId == res::IDOK && IsModeless() && window_ != nullptr && !LayoutHasControl(res::IDOK)) {
    return;
  }
  if (const MessageMapEntry* e = Find(Message::Command, controlId); e != nullptr && e->command) {
    (this->*(e->command))();
    return;
  }
  if (controlId == res::IDOK) {
    OnOK();
  } else if (controlId == res::IDCANCEL) {
    OnCancel();
  }
}

void Dialog::HandleSysCommand(unsigned command, std::intptr_t param) {
  if (const MessageMapEntry* e = Find(Message::SysCommand, 0); e != nullptr && e->sysCommand) {
    (this->*(e->sysCommand))(command, param);
    return;
  }
  if (window_ != nullptr) window_->DefaultSysCommand(command, param);
}

void Dialog::HandlePaint() {
  if (const MessageMapEntry* e = Find(Message::Paint, 0); e != nullptr && e->command) {
    (this->*(e->command))();
    return;
  }
  if (window_ != nullptr) window_->DefaultPaint();
}

int Dialog::HandleQueryDragIcon() {
  if (const MessageMapEntry* e = Find(Message::QueryDragIcon, 0); e != nullptr && e->queryIcon) {
    return (this->*(e->queryIcon))();
  }
  return 0;
}

void Dialog::HandleSelChange(int controlId) {
  if (const MessageMapEntry* e = Find(Message::SelChange, controlId); e != nullptr && e->command) {
    (this->*(e->command))();
  }
}

void Dialog::HandleSize() {
  if (const MessageMapEntry* e = Find(Message::Size, 0); e != nullptr && e->command) {
    (this->*(e->command))();
  }
}

void Dialog::HandleDestroy() {
  if (const MessageMapEntry* e = Find(Message::Destroy, 0); e != nullptr && e->command) {
    (this->*(e->command))();
  }
  // However the window went (DestroyWindow, or the platform with its owner),
  // the dialog is no longer a modeless one.
  window_ = nullptr;
  modelessBackend_ = nullptr;
}

int AfxMessageBox(std::string_view text) {
  return CurrentBackend().MessageBox(RunningDialog(), text);
}

int AfxErrorBox(std::string_view text) { return CurrentBackend().ErrorBox(RunningDialog(), text); }

int Backend::ErrorBox(Dialog* owner, std::string_view text) { return MessageBox(owner, text); }

void TraceOutput(std::string_view text) { CurrentBackend().Trace(text); }

std::size_t SortedComboIndex(std::span<const std::string> items, std::string_view text) {
  // Bytes compare unsigned, so code page 949 lead bytes (0x80 and up) sort
  // after ASCII whatever the signedness of char.
  const auto at = std::upper_bound(items.begin(), items.end(), text,
                                   [](std::string_view t, const std::string& item) {
                                     return text::LessIgnoringCase(t, item);
                                   });
  return static_cast<std::size_t>(at - items.begin());
}

const char* Backend::ResourceString(int id) { return res::FindString(id); }

ModelessBackend* Backend::Modeless() { return nullptr; }

bool Window::AddSysCommandKey(char, unsigned) { return false; }

ModelessBackend* CurrentModeless() { return CurrentBackend().Modeless(); }

Rect AnchoredRect(const Rect& r, std::uint32_t style, int dx, int dy) {
  dx = std::max(dx, 0);
  dy = std::max(dy, 0);
  Rect out = r;
  if ((style & res::kFollowRight) != 0) {
    out.left += dx;
    out.right += dx;
  } else if ((style & res::kGrowWidth) != 0) {
    out.right += dx;
  }
  const int upperShare = dy / 2;
  if ((style & res::kFollowBottom) != 0) {
    out.top += dy;
    out.bottom += dy;
  } else if ((style & res::kGrowHeight) != 0) {
    out.bottom += dy;
  } else if ((style & res::kShareHeightUpper) != 0) {
    out.bottom += upperShare;
  } else if ((style & res::kShareHeightLower) != 0) {
    out.top += upperShare;
    out.bottom += dy;
  }
  return out;
}

std::optional<std::string> SaveFileDialog(const SaveFileRequest& request, Dialog* owner) {
  ModelessBackend* backend = CurrentModeless();
  if (backend == nullptr) return std::nullopt;
  return backend->SaveFileName(owner != nullptr ? owner : RunningDialog(), request);
}

const char* ResourceString(int id) { return CurrentBackend().ResourceString(id); }

}  // namespace kova::ui
