// What a backend of the dialog layer provides: running a dialog modally from
// its layout, message boxes and trace output. Exactly one backend is current;
// the program installs its platform's, tests install the headless one.
#pragma once

#include <string_view>

#include "ui/dialog.h"
#include "ui/modeless.h"

namespace kova::ui {

class Backend {
 public:
  virtual ~Backend() = default;
  // Creates the window of `dialog` from the layout of dialog.TemplateId(),
  // owned by `owner` (null for none: a top-level window), calls
  // dialog.HandleInit, runs a nested loop until the dialog ends, calls
  // dialog.HandleDestroy, destroys the window and gives the end code;
  // -1 when the window could not be created.
  virtual int RunModal(Dialog& dialog, Dialog* owner) = 0;
  // One OK button, title res::kAppName, owned by `owner` (may be null);
  // timers keep being delivered while it is open.
  virtual int MessageBox(Dialog* owner, std::string_view text) = 0;
  // The same with the platform's error icon, for what went wrong in what
  // the person asked for (a file that cannot be written); MessageBox unless
  // a backend has an icon to show.
  virtual int ErrorBox(Dialog* owner, std::string_view text);
  virtual void Trace(std::string_view text) = 0;
  // The text of string `id` of the string table (LoadString), or null when
  // there is none: res::FindString unless a backend has its own.
  virtual const char* ResourceString(int id);
  // Modeless windows and their controls (modeless.h), or null when this
  // backend has none (the default).
  virtual ModelessBackend* Modeless();
};

Backend& CurrentBackend();         // the installed one (the platform's by default)
void InstallBackend(Backend* b);   // null: back to the platform's default
Backend* PlatformBackend();        // defined by the linked platform backend; may be null

// The dialog whose modal run is innermost, or null (kept by Dialog::DoModal).
Dialog* RunningDialog();

}  // namespace kova::ui
