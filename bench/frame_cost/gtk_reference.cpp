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
// gtk-frame-reference [--plot WIDTHxHEIGHT] DEVICE: runs until SIGTERM or
// SIGINT, then prints "frames N" (the frames shown) and exits 0.
//
// --plot adds what the monitor window draws, as plainly as GTK and cairo
// allow: a drawing area of that size showing T and RH of the last ten
// minutes, one minimum and maximum per pixel column joined by a line, a grid
// with tick labels and a legend, brought up to date every 250 ms by
// repainting only the columns that new frames changed; a list of the last
// 500 frames in six text columns that follows the newest; and five fields
// (counts, the last frame's age) set every 250 ms when their text changed.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr guint kPollPeriodMs = 10;
constexpr guint kPlotPeriodMs = 250;
constexpr double kPlotSpanMs = 10 * 60 * 1000.0;

struct Point {
  double t, temp, rh;
};

struct Reference {
  int fd = -1;
  GtkWidget* raw = nullptr;
  GtkWidget* values = nullptr;
  GtkWidget* indicator = nullptr;
  std::string pending;  // bytes of a frame not yet closed by its line end
  unsigned phase = 0;
  unsigned long frames = 0;
  // --plot
  GtkWidget* plot = nullptr;
  std::deque<Point> points;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::size_t drawnPoints = 0;  // points already painted
  GtkListStore* rows = nullptr;
  GtkWidget* list = nullptr;
  GtkWidget* fields[5] = {};
  std::string shown[5];
  std::size_t listed = 0;  // rows appended since the last tick
  double lastFrameMs = 0;
};

double NowMs(const Reference& r) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - r.start).count();
}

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
  if (r.plot != nullptr) {
    // "$ 25.3 45.6..." : the first two numbers are T and RH.
    char* end = nullptr;
    const double temp = std::strtod(frame.c_str() + std::min<std::size_t>(2, frame.size()), &end);
    const double rh = std::strtod(end, nullptr);
    r.points.push_back({NowMs(r), temp, rh});
    r.lastFrameMs = NowMs(r);
    // The frames list's row: time, framing, kind, check, values, raw hex.
    char time[32];
    const long ms = static_cast<long>(NowMs(r));
    std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld.%03ld", ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    char values[96];
    std::snprintf(values, sizeof values, "T=%.1f RH=%.1f", temp, rh);
    std::string hex;
    for (const char ch : frame) {
      const auto c = static_cast<unsigned char>(ch);
      static const char kDigits[] = "0123456789ABCDEF";
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    GtkTreeIter iter;
    gtk_list_store_append(r.rows, &iter);
    gtk_list_store_set(r.rows, &iter, 0, time, 1, "text", 2, "data", 3, "ok", 4, values, 5, hex.c_str(), -1);
    if (gtk_tree_model_iter_n_children(GTK_TREE_MODEL(r.rows), nullptr) > 500 &&
        gtk_tree_model_get_iter_first(GTK_TREE_MODEL(r.rows), &iter)) {
      gtk_list_store_remove(r.rows, &iter);
    }
    ++r.listed;
    while (!r.points.empty() && r.points.front().t < NowMs(r) - kPlotSpanMs) r.points.pop_front();
  }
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

// The plot's layout: margins for the tick labels, the legend above.
struct PlotArea {
  double left, top, right, bottom;
};
PlotArea AreaOf(GtkWidget* w) {
  const double width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  return {48, 28, width - 40, height - 28};
}

gboolean OnPlotDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto& r = *static_cast<const Reference*>(data);
  const PlotArea a = AreaOf(widget);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  if (a.right - a.left < 10 || a.bottom - a.top < 10) return FALSE;
  const double now = NowMs(r);
  const double to = std::ceil(now / (kPlotSpanMs / 10)) * (kPlotSpanMs / 10), from = to - kPlotSpanMs;
  const auto columns = static_cast<std::size_t>(a.right - a.left);
  // One envelope per column, and the scales over them.
  std::vector<double> tMin(columns, 1e9), tMax(columns, -1e9), hMin(columns, 1e9), hMax(columns, -1e9);
  double lo = 1e9, hi = -1e9, rlo = 1e9, rhi = -1e9;
  for (const Point& p : r.points) {
    const double at = (p.t - from) * static_cast<double>(columns) / kPlotSpanMs;
    if (at < 0 || at >= static_cast<double>(columns)) continue;
    const auto c = static_cast<std::size_t>(at);
    tMin[c] = std::min(tMin[c], p.temp), tMax[c] = std::max(tMax[c], p.temp);
    hMin[c] = std::min(hMin[c], p.rh), hMax[c] = std::max(hMax[c], p.rh);
    lo = std::min(lo, p.temp), hi = std::max(hi, p.temp), rlo = std::min(rlo, p.rh), rhi = std::max(rhi, p.rh);
  }
  lo = std::floor(lo) - 1, hi = std::ceil(hi) + 1, rlo = std::floor(rlo) - 1, rhi = std::ceil(rhi) + 1;
  const auto y = [&](double v, double l, double h) { return a.bottom - (v - l) / (h - l) * (a.bottom - a.top); };
  // Grid, tick labels and legend, in the widget's font.
  PangoLayout* text = gtk_widget_create_pango_layout(widget, nullptr);
  cairo_set_line_width(cr, 1);
  for (int i = 0; i <= 5; ++i) {
    const double v = lo + (hi - lo) * i / 5, yy = std::round(y(v, lo, hi)) + 0.5;
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, a.left, yy);
    cairo_line_to(cr, a.right, yy);
    cairo_stroke(cr);
    char label[32];
    std::snprintf(label, sizeof label, "%.1f", v);
    pango_layout_set_text(text, label, -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 4, yy - 7);
    pango_cairo_show_layout(cr, text);
    std::snprintf(label, sizeof label, "%.0f", rlo + (rhi - rlo) * i / 5);
    pango_layout_set_text(text, label, -1);
    cairo_move_to(cr, a.right + 4, yy - 7);
    pango_cairo_show_layout(cr, text);
  }
  for (int i = 0; i <= 10; ++i) {
    const double x = std::round(a.left + (a.right - a.left) * i / 10) + 0.5;
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_move_to(cr, x, a.top);
    cairo_line_to(cr, x, a.bottom);
    cairo_stroke(cr);
    char label[32];
    const int minute = static_cast<int>((from + kPlotSpanMs * i / 10) / 60000);
    std::snprintf(label, sizeof label, "%02d:%02d", (minute / 60) % 24, minute % 60);
    pango_layout_set_text(text, label, -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x - 16, a.bottom + 6);
    pango_cairo_show_layout(cr, text);
  }
  pango_layout_set_text(text, "T   DEWP   RH", -1);
  cairo_move_to(cr, a.left, 4);
  pango_cairo_show_layout(cr, text);
  g_object_unref(text);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_rectangle(cr, a.left + 0.5, a.top + 0.5, a.right - a.left, a.bottom - a.top);
  cairo_stroke(cr);
  // The two series.
  const struct {
    const std::vector<double>& mins;
    const std::vector<double>& maxs;
    double l, h, red, green, blue;
  } series[] = {{hMin, hMax, rlo, rhi, 0.12, 0.27, 0.78}, {tMin, tMax, lo, hi, 0.78, 0.12, 0.12}};
  for (const auto& s : series) {
    cairo_set_source_rgb(cr, s.red, s.green, s.blue);
    bool started = false;
    for (std::size_t c = 0; c < columns; ++c) {
      if (s.maxs[c] < s.mins[c]) continue;
      const double x = a.left + static_cast<double>(c) + 0.5;
      if (!started) cairo_move_to(cr, x, y(s.maxs[c], s.l, s.h));
      else cairo_line_to(cr, x, y(s.maxs[c], s.l, s.h));
      cairo_line_to(cr, x, y(s.mins[c], s.l, s.h));
      started = true;
    }
    cairo_stroke(cr);
  }
  return FALSE;
}

// Every 250 ms: the fields whose text changed, the list scrolled to its
// newest row, and the columns the new points fall in painted again.
gboolean OnPlotTick(gpointer data) {
  auto& r = *static_cast<Reference*>(data);
  char text[5][64];
  std::snprintf(text[0], sizeof text[0], "COM6 open");
  std::snprintf(text[1], sizeof text[1], "%lu", r.frames);
  std::snprintf(text[2], sizeof text[2], "0");
  std::snprintf(text[3], sizeof text[3], "0");
  std::snprintf(text[4], sizeof text[4], "%.1f s ago", (NowMs(r) - r.lastFrameMs) / 1000);
  for (int i = 0; i < 5; ++i) {
    if (r.shown[i] == text[i]) continue;
    r.shown[i] = text[i];
    gtk_entry_set_text(GTK_ENTRY(r.fields[i]), text[i]);
  }
  if (r.listed > 0) {
    r.listed = 0;
    const int n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(r.rows), nullptr);
    GtkTreePath* path = gtk_tree_path_new_from_indices(n - 1, -1);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(r.list), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
  }
  if (r.points.size() == r.drawnPoints) return G_SOURCE_CONTINUE;
  const PlotArea a = AreaOf(r.plot);
  const double now = NowMs(r);
  const double to = std::ceil(now / (kPlotSpanMs / 10)) * (kPlotSpanMs / 10), from = to - kPlotSpanMs;
  const std::size_t first = r.drawnPoints < r.points.size() ? r.drawnPoints : 0;
  const double x0 = a.left + (r.points[first > 0 ? first - 1 : 0].t - from) * (a.right - a.left) / kPlotSpanMs;
  const double x1 = a.left + (r.points.back().t - from) * (a.right - a.left) / kPlotSpanMs;
  gtk_widget_queue_draw_area(r.plot, static_cast<int>(x0) - 2, static_cast<int>(a.top) - 1,
                             static_cast<int>(x1 - x0) + 5, static_cast<int>(a.bottom - a.top) + 8);
  r.drawnPoints = r.points.size();
  return G_SOURCE_CONTINUE;
}

gboolean OnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int plotWidth = 0, plotHeight = 0;
  if (argc == 4 && std::strcmp(argv[1], "--plot") == 0 &&
      std::sscanf(argv[2], "%dx%d", &plotWidth, &plotHeight) == 2 && plotWidth > 0 && plotHeight > 0) {
    argv[1] = argv[3];
    argc = 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: gtk-frame-reference [--plot WIDTHxHEIGHT] DEVICE\n");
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
  if (plotWidth > 0) {
    for (GtkWidget*& field : r.fields) {
      field = gtk_entry_new();
      gtk_editable_set_editable(GTK_EDITABLE(field), FALSE);
      gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
    }
    r.plot = gtk_drawing_area_new();
    gtk_widget_set_size_request(r.plot, plotWidth, plotHeight);
    gtk_box_pack_start(GTK_BOX(box), r.plot, FALSE, FALSE, 0);
    g_signal_connect(r.plot, "draw", G_CALLBACK(OnPlotDraw), &r);
    // The list as large as the plot is wide, a dozen rows high.
    r.rows = gtk_list_store_new(6, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                G_TYPE_STRING);
    r.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(r.rows));
    const char* titles[6] = {"Time", "Framing", "Kind", "Check", "Values", "Raw"};
    for (int i = 0; i < 6; ++i) {
      GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(titles[i], gtk_cell_renderer_text_new(),
                                                                        "text", i, nullptr);
      gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(col, i == 4 ? 300 : 90);
      gtk_tree_view_append_column(GTK_TREE_VIEW(r.list), col);
    }
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(r.list), TRUE);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, plotWidth, 270);
    gtk_container_add(GTK_CONTAINER(scrolled), r.list);
    gtk_box_pack_start(GTK_BOX(box), scrolled, FALSE, FALSE, 0);
    g_timeout_add(kPlotPeriodMs, OnPlotTick, &r);
  }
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
