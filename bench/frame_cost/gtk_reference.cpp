// The yardstick of the frame-cost benchmark (bench/frame_cost/run.sh): the
// least a GTK 3 program does per frame that shows what the tool's main dialog
// shows. It reads a module's text frames from a serial device (a kova-sim
// pseudo-terminal), and for each complete frame sets two entries (the frame
// as received, and its numbers) and turns a two-armed indicator in a small
// drawing area, as plainly as GTK allows. It receives as the tool does, a
// 10 ms timer asking how many bytes wait (FIONREAD) and reading them, so the
// comparison weighs what each program does to show a frame, not the
// receive scheme the tool is bound to.
//
// gtk-frame-reference DEVICE: runs until SIGTERM or SIGINT, then prints
// "frames N" (the frames shown) and exits 0.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr guint kPollPeriodMs = 10;

struct Reference {
  int fd = -1;
  GtkWidget* raw = nullptr;
  GtkWidget* values = nullptr;
  GtkWidget* indicator = nullptr;
  std::string pending;  // bytes of a frame not yet closed by its line end
  unsigned phase = 0;
  unsigned long frames = 0;
};

void ShowFrame(Reference& r, const std::string& frame) {
  gtk_entry_set_text(GTK_ENTRY(r.raw), frame.c_str());
  // The numbers after the "$" and the mode letter, spaced out: enough text
  // work to stand for the tool's parsing without being it.
  std::string numbers;
  for (std::size_t i = 2; i < frame.size(); ++i) {
    const char c = frame[i];
    numbers.push_back(c == ',' || c == ' ' ? ' ' : c);
  }
  gtk_entry_set_text(GTK_ENTRY(r.values), numbers.c_str());
  r.phase = (r.phase + 1) % 4;
  gtk_widget_queue_draw(r.indicator);
  ++r.frames;
}

gboolean OnPoll(gpointer data) {
  auto& r = *static_cast<Reference*>(data);
  int waiting = 0;
  if (ioctl(r.fd, FIONREAD, &waiting) != 0 || waiting <= 0) return G_SOURCE_CONTINUE;
  char buf[4096];
  const ssize_t n = read(r.fd, buf, sizeof buf);
  if (n <= 0) return G_SOURCE_CONTINUE;
  r.pending.append(buf, static_cast<std::size_t>(n));
  for (std::size_t end; (end = r.pending.find('\n')) != std::string::npos;) {
    std::string frame = r.pending.substr(0, end);
    if (!frame.empty() && frame.back() == '\r') frame.pop_back();
    r.pending.erase(0, end + 1);
    if (!frame.empty() && frame[0] == '$') ShowFrame(r, frame);
  }
  if (r.pending.size() > 4096) r.pending.clear();  // no line end: not a text frame
  return G_SOURCE_CONTINUE;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto& r = *static_cast<const Reference*>(data);
  static constexpr int kEnds[4][2] = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
  const int* idle = kEnds[(r.phase + 3) % 4];
  const int* active = kEnds[r.phase];
  cairo_set_line_width(cr, 3);
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
  cairo_move_to(cr, 10.5, 10.5);
  cairo_line_to(cr, idle[0] + 0.5, idle[1] + 0.5);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_move_to(cr, 10.5, 10.5);
  cairo_line_to(cr, active[0] + 0.5, active[1] + 0.5);
  cairo_stroke(cr);
  return FALSE;
}

gboolean OnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: gtk-frame-reference DEVICE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }

  // Entries as large as the tool's panes (300 dialog units of its 10-point
  // monospace font are 75 average characters), so both paint as much.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "* { font-family: Monospace; font-size: 10pt; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  Reference r;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Frame reference");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  r.indicator = gtk_drawing_area_new();
  gtk_widget_set_size_request(r.indicator, 21, 21);
  gtk_widget_set_halign(r.indicator, GTK_ALIGN_START);
  r.raw = gtk_entry_new();
  r.values = gtk_entry_new();
  gtk_editable_set_editable(GTK_EDITABLE(r.raw), FALSE);
  gtk_editable_set_editable(GTK_EDITABLE(r.values), FALSE);
  gtk_entry_set_width_chars(GTK_ENTRY(r.raw), 75);
  gtk_entry_set_width_chars(GTK_ENTRY(r.values), 75);
  gtk_container_set_border_width(GTK_CONTAINER(box), 8);
  gtk_box_pack_start(GTK_BOX(box), r.indicator, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), r.raw, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), r.values, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(r.indicator, "draw", G_CALLBACK(OnDraw), &r);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  r.fd = fd;
  g_timeout_add(kPollPeriodMs, OnPoll, &r);
  g_unix_signal_add(SIGTERM, OnSignal, nullptr);
  g_unix_signal_add(SIGINT, OnSignal, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  std::printf("frames %lu\n", r.frames);
  close(fd);
  return 0;
}
