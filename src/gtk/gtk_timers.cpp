// GTK backend, window timers: a GLib source each, run by whichever main loop
// is running (a modal run's nested loop, a message box's), never inside its
// own callback.
//
// A timer runs at the first wakeup of the loop at or after its due time, one
// period after it last ran. It wakes the loop itself at that time only when
// no faster timer of the process is there to do it; otherwise it waits for
// the faster one's tick, and wakes the loop at the latest two of the faster
// periods (at most a quarter of its own) after its due time. So the main
// dialog's 100 ms timer runs in a tick of its 10 ms poll: each wakeup of a
// process that draws nothing costs about as much as a frame's drawing.
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "gtk_window.h"

namespace kova::gtkui {
namespace {

struct TimerSource {
  GSource source;  // first: GLib allocates and frees the whole record
  ui::NativeWindow window;
  std::uintptr_t id;
  ui::TimerProc proc;
  gint64 periodUs;
  gint64 graceUs;  // see GraceUs
  gint64 dueUs;    // monotonic time, as GLib's loop keeps it
};

// Every live timer of the process, for the wakeup rule.
std::vector<TimerSource*>& LiveTimers() {
  static std::vector<TimerSource*> live;
  return live;
}

// How long past its due time a timer leaves the waking to a faster one.
gint64 GraceUs(const TimerSource& t) {
  gint64 fastest = 0;
  for (const TimerSource* other : LiveTimers()) {
    if (other->periodUs < t.periodUs && (fastest == 0 || other->periodUs < fastest)) {
      fastest = other->periodUs;
    }
  }
  return fastest == 0 ? 0 : std::min(2 * fastest, t.periodUs / 4);
}

void Schedule(TimerSource& t) { g_source_set_ready_time(&t.source, t.dueUs + t.graceUs); }

// After a timer came or went.
void ScheduleAll() {
  for (TimerSource* t : LiveTimers()) {
    t->graceUs = GraceUs(*t);
    Schedule(*t);
  }
}

// Due in a wakeup that something else caused (its ready time, the latest
// wakeup, GLib checks by itself). Asked of every timer at every turn of the
// loop, so it is kept short.
gboolean CheckTimer(GSource* source) {
  const auto* t = reinterpret_cast<const TimerSource*>(source);
  return t->graceUs != 0 && g_get_monotonic_time() >= t->dueUs ? TRUE : FALSE;
}

gboolean DispatchTimer(GSource* source, GSourceFunc, gpointer) {
  auto* t = reinterpret_cast<TimerSource*>(source);
  const gint64 now = g_source_get_time(source);
  t->dueUs = now + t->periodUs;
  Schedule(*t);
  // The callback may kill this timer or destroy the window: nothing of
  // either is read after it.
  t->proc(t->window, ui::kTimerMessage, t->id, static_cast<std::uint32_t>(now / 1000));
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kTimerFuncs = {nullptr, CheckTimer, DispatchTimer, nullptr, nullptr, nullptr};

void DestroyTimer(GSource* source) {
  std::erase(LiveTimers(), reinterpret_cast<TimerSource*>(source));
  g_source_destroy(source);
  g_source_unref(source);
  ScheduleAll();  // a faster timer may have gone
}

}  // namespace

bool GtkDialogWindow::SetTimer(std::uintptr_t id, unsigned periodMs, ui::TimerProc proc) {
  if (proc == nullptr) return false;
  KillTimer(id);  // setting a timer again replaces it
  GSource* source = g_source_new(&kTimerFuncs, sizeof(TimerSource));
  auto* t = reinterpret_cast<TimerSource*>(source);
  t->window = window_;
  t->id = id;
  t->proc = proc;
  t->periodUs = static_cast<gint64>(periodMs == 0 ? 1 : periodMs) * 1000;
  t->dueUs = g_get_monotonic_time() + t->periodUs;
  g_source_set_name(source, "kova window timer");
  LiveTimers().push_back(t);
  ScheduleAll();
  g_source_attach(source, nullptr);
  timers_[id] = source;
  return true;
}

bool GtkDialogWindow::KillTimer(std::uintptr_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  GSource* source = it->second;
  timers_.erase(it);
  DestroyTimer(source);
  return true;
}

void GtkDialogWindow::KillAllTimers() {
  while (!timers_.empty()) KillTimer(timers_.begin()->first);
}

}  // namespace kova::gtkui
