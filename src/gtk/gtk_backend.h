// GTK 3 backend of the dialog layer (Linux).
//
// Feature checklist:
//  - windows laid out from res/ with absolute positions (GtkLayout), dialog
//    units through the dialog font's Pango metrics ("Consolas" falls back to
//    Monospace, "MS Shell Dlg" to Sans where missing);
//  - buttons, labels, bordered entries (read-only for the panes), combo boxes
//    with an entry (their items' notes in a second, grey column, asked for
//    all the rows at once just before the window shows, and for a row added
//    later alone), the message pane as a framed, vertically centred label;
//  - default button (Enter in an entry activates OK), Escape and the close
//    box give IDCANCEL;
//  - modal runs as nested GLib main loops: window timers (GLib sources) keep
//    ticking under every dialog and message box;
//  - the system menu's stand-in: a menu on a right click on the background,
//    on F10, Shift+F10, Alt+Space or the Menu key;
//  - drawing: lines of GetDC are kept in a per-window record and repainted
//    with cairo on every draw (GTK has no unbuffered drawing onto the
//    screen, so drawn lines survive a redraw);
//  - texts code page 949 <-> UTF-8; every control has a stable accessible
//    name (AT-SPI).
// The header does not include GTK: tests reach widgets as void*.
#pragma once

#include <string>

#include "ui/backend.h"
#include "layout_units.h"

namespace kova::gtkui {

// The backend; gtk_init must have been called before a dialog runs.
ui::Backend& GtkBackend();

// Test and tool hooks on a window the GTK backend made.
BaseUnits WindowBaseUnits(ui::Window& window);
void* ControlWidget(ui::Window& window, int controlId);  // GtkWidget*, or null
void* ControlWidgetAt(ui::Window& window, int index);   // by place in the layout
void* ClientWidget(ui::Window& window);                  // the GtkLayout
void* SystemMenuWidget(ui::Window& window);              // the GtkMenu, or null

// The font family that stands in for a dialog font the machine lacks.
std::string ResolveFontFamily(const std::string& face);

}  // namespace kova::gtkui
