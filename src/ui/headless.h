// The null backend of the dialog layer: no window system, nothing shown and
// nothing kept. A program or a test can run its dialogs on it. A modal run
// makes the window of the dialog's layout, initialises the dialog, hands the
// window to Run (nothing here) and, unless the dialog has ended, cancels it
// as the Escape key does (end code 2); a modeless window stays until it is
// destroyed. Controls read back empty (no text, no items, no rows: -1), no
// timer fires, nothing is drawn, message boxes are answered with OK at once
// and the save-file dialog is cancelled. The tests' headless backend
// (tests/support/headless_script.h) builds on it: it keeps what the dialogs
// do to their windows, and acts as the person would.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/modeless.h"
#include "resources.h"

namespace kova::ui::headless {

class NullWindow : public ModelessWindow {
 public:
  NullWindow(Dialog& dialog, const res::DialogSpec& spec, bool modeless)
      : dialog_(dialog), templateId_(spec.id), modeless_(modeless) {}

  NativeWindow Native() override { return this; }
  void SetText(int, std::string_view) override {}
  std::string GetText(int, int) override { return {}; }
  int ComboInsertString(int, int, std::string_view) override { return -1; }
  int ComboSetCurSel(int, int) override { return -1; }
  int ComboFindStringExact(int, std::string_view) override { return -1; }
  int GetCurSel(int) override { return -1; }
  void AppendSystemMenuItem(unsigned, std::string_view) override {}
  void SetIcon(int) override {}
  bool SetTimer(std::uintptr_t, unsigned, TimerProc proc) override { return proc != nullptr && !destroyed_; }
  bool KillTimer(std::uintptr_t) override { return false; }
  std::unique_ptr<Surface> GetDC() override;
  IconPaint BeginIconPaint() override { return {}; }  // never minimised
  Rect GetWindowRect() override { return {}; }
  void EndDialog(int code) override;
  // Close ends the dialog as Cancel; the other commands do nothing.
  void DefaultSysCommand(unsigned command, std::intptr_t param) override;
  void DefaultPaint() override {}
  void MoveWindow(const Rect&) override {}
  void BringToFront() override {}
  void SetCheck(int, bool) override {}
  bool GetCheck(int) override { return false; }
  Rect GetControlRect(int) override { return {}; }
  void SetDrawing(int, Drawing, std::optional<Rect>) override {}
  void SetTextColour(int, Rgb) override {}
  Image CanvasImage(int) override { return {}; }
  void EnableControl(int, bool) override {}
  TextSize MeasureText(int, std::string_view) override { return {}; }
  std::vector<Rect> WorkAreas() override { return {}; }
  void ListSetColumns(int, std::span<const ListColumn>) override {}
  void ListAppend(int, std::span<const std::string>) override {}
  void ListDeleteFront(int, int) override {}
  int ListCount(int) override { return -1; }
  bool ListAtEnd(int) override { return false; }
  void ListScrollToEnd(int) override {}
  void ListSetColumnWidth(int, int, int) override {}

  Dialog& GetDialog() const { return dialog_; }
  int TemplateId() const { return templateId_; }
  bool Modeless() const { return modeless_; }
  bool Ended() const { return ended_; }
  int EndCode() const { return endCode_; }
  bool Destroyed() const { return destroyed_; }
  // The dialog has let its window go: no end code or timer takes from now on.
  virtual void MarkDestroyed() { destroyed_ = true; }

 private:
  Dialog& dialog_;
  int templateId_;
  bool modeless_;
  bool ended_ = false;
  int endCode_ = 0;
  bool destroyed_ = false;
};

class NullBackend : public Backend, public ModelessBackend {
 public:
  ~NullBackend() override;

  int RunModal(Dialog& dialog, Dialog* owner) override;
  int MessageBox(Dialog*, std::string_view) override { return res::IDOK; }
  void Trace(std::string_view) override {}
  ModelessBackend* Modeless() override { return this; }
  ModelessWindow* CreateModeless(Dialog& dialog, Dialog* owner) override;
  void DestroyModeless(ModelessWindow& window) override;
  std::optional<std::string> SaveFileName(Dialog*, const SaveFileRequest&) override { return std::nullopt; }

  // The windows whose modal runs are in progress, innermost last; the live
  // modeless windows, oldest first.
  const std::vector<NullWindow*>& RunningWindows() const { return running_; }
  const std::vector<NullWindow*>& LiveModeless() const { return modeless_; }

 protected:
  // The window of `dialog` from its layout `spec` (null when there is no such
  // layout), or null when it cannot be made.
  virtual std::unique_ptr<NullWindow> MakeWindow(Dialog& dialog, const res::DialogSpec* spec, bool modeless);
  // A window's life: made (before the dialog's initialisation), its modal
  // run (after it; nothing happens here), and going (before the dialog
  // hears of it).
  virtual void Opened(NullWindow&, Dialog* /*owner*/) {}
  virtual void Run(NullWindow&) {}
  virtual void Closing(NullWindow&) {}
  // Every window made, oldest first; kept until the backend goes.
  const std::vector<std::unique_ptr<NullWindow>>& Windows() const { return windows_; }

 private:
  NullWindow* Keep(std::unique_ptr<NullWindow> window, std::vector<NullWindow*>& live);

  std::vector<std::unique_ptr<NullWindow>> windows_;
  std::vector<NullWindow*> running_;
  std::vector<NullWindow*> modeless_;
};

}  // namespace kova::ui::headless
