// GTK backend, drawing: the lines and icons a dialog draws, recorded for
// GetDC and repainted with cairo on every draw, and the painting surface of
// BeginIconPaint.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "gtk_window.h"
#include "icon_image.h"

namespace kova::gtkui {
namespace {

constexpr std::size_t kMaxRecordedMarks = 256;

void StrokeMark(cairo_t* cr, const Mark& m) {
  if (m.icon) {
    if (GdkPixbuf* pixbuf = NewIconPixbuf(m.iconId)) {
      gdk_cairo_set_source_pixbuf(cr, pixbuf, m.x0, m.y0);
      cairo_paint(cr);
      g_object_unref(pixbuf);
    }
    return;
  }
  cairo_save(cr);
  // Crisp pixels in the pen's exact colour, as GDI draws them; round ends as
  // a geometric pen wider than one pixel has.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, m.colour.r / 255.0, m.colour.g / 255.0, m.colour.b / 255.0);
  const int width = m.width < 1 ? 1 : m.width;
  if ((m.x0 == m.x1 || m.y0 == m.y1) && (width == 1 || width == 3)) {
    // A level or upright line 1 or 3 pixels wide covers, round ends and
    // all, exactly a rectangle of whole pixels: one pixel further than its
    // end points and to each side for a width of 3. The indicator's arms
    // are such lines, and filling that rectangle costs a fraction of the
    // stroke.
    const int reach = width / 2;
    cairo_rectangle(cr, std::min(m.x0, m.x1) - reach, std::min(m.y0, m.y1) - reach,
                    std::abs(m.x1 - m.x0) + 2 * reach + 1, std::abs(m.y1 - m.y0) + 2 * reach + 1);
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, static_cast<double>(width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, m.x0 + 0.5, m.y0 + 0.5);
    cairo_line_to(cr, m.x1 + 0.5, m.y1 + 0.5);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The pixels a line mark may touch: its end points widened by half the pen
// and the round caps, with a pixel to spare for the half-pixel offset.
GdkRectangle LineBounds(const Mark& m) {
  const int reach = (m.width < 1 ? 1 : m.width) / 2 + 2;
  const int left = std::min(m.x0, m.x1) - reach;
  const int top = std::min(m.y0, m.y1) - reach;
  return {left, top, std::max(m.x0, m.x1) + reach - left + 1, std::max(m.y0, m.y1) + reach - top + 1};
}

// GetDC: every line goes into the window's record and is repainted from it.
// What a surface drew is redrawn when it is released, and only that: the
// union of its lines' bounds (an icon redraws the whole client area).
class RecordSurface final : public ui::Surface {
 public:
  explicit RecordSurface(GtkDialogWindow& window) : window_(window) {}
  ~RecordSurface() override;
  RecordSurface(const RecordSurface&) = delete;
  RecordSurface& operator=(const RecordSurface&) = delete;
  void SelectPen(const Pen& pen) override { pen_ = pen; }
  void MoveTo(int x, int y) override { x_ = x; y_ = y; }
  void LineTo(int x, int y) override;
  void DrawIcon(int x, int y, int iconId) override;

 private:
  void Touch(const GdkRectangle& r);

  GtkDialogWindow& window_;
  Pen pen_{1, {0, 0, 0}, true};
  int x_ = 0, y_ = 0;
  bool touched_ = false;
  bool everything_ = false;
  GdkRectangle dirty_{0, 0, 0, 0};
};

// BeginIconPaint: draws on the cairo context of the draw in progress;
// outside a draw there is nothing to paint on and nothing is drawn.
class PaintSurface final : public ui::Surface {
 public:
  explicit PaintSurface(cairo_t* cr) : cr_(cr) {}
  void SelectPen(const Pen& pen) override { pen_ = pen; }
  void MoveTo(int x, int y) override { x_ = x; y_ = y; }
  void LineTo(int x, int y) override {
    if (cr_ != nullptr) StrokeMark(cr_, Mark{false, x_, y_, x, y, pen_.width, pen_.colour, 0});
    x_ = x;
    y_ = y;
  }
  void DrawIcon(int x, int y, int iconId) override {
    if (cr_ != nullptr) StrokeMark(cr_, Mark{true, x, y, 0, 0, 0, {0, 0, 0}, iconId});
  }
  cairo_t* Context() const { return cr_; }

 private:
  cairo_t* cr_;
  Pen pen_{1, {0, 0, 0}, true};
  int x_ = 0, y_ = 0;
};

RecordSurface::~RecordSurface() {
  if (everything_) {
    window_.QueueDraw();
  } else if (touched_) {
    window_.QueueDrawArea(dirty_);
  }
}

void RecordSurface::Touch(const GdkRectangle& r) {
  if (touched_) {
    gdk_rectangle_union(&dirty_, &r, &dirty_);
  } else {
    dirty_ = r;
    touched_ = true;
  }
}

void RecordSurface::LineTo(int x, int y) {
  const Mark m{false, x_, y_, x, y, pen_.width, pen_.colour, 0};
  window_.AddMark(m);
  Touch(LineBounds(m));
  x_ = x;
  y_ = y;
}

void RecordSurface::DrawIcon(int x, int y, int iconId) {
  window_.AddMark(Mark{true, x, y, 0, 0, 0, {0, 0, 0}, iconId});
  everything_ = true;
}

}  // namespace

std::unique_ptr<ui::Surface> GtkDialogWindow::GetDC() { return std::make_unique<RecordSurface>(*this); }

ui::IconPaint GtkDialogWindow::BeginIconPaint() {
  if (!iconic_) return {};
  auto paint = std::make_unique<PaintSurface>(paintCr_);
  if (paint->Context() != nullptr) {
    gtk_render_background(gtk_widget_get_style_context(window_), paint->Context(), 0, 0,
                          gtk_widget_get_allocated_width(layout_), gtk_widget_get_allocated_height(layout_));
  }
  return {std::move(paint), GetClientRect(), 32, 32};
}

void GtkDialogWindow::AddMark(const Mark& m) {
  // A mark drawn again over the same place replaces the old one, so the
  // record keeps what is visible and stays small.
  std::erase_if(marks_, [&](const Mark& old) {
    return old.icon == m.icon && old.x0 == m.x0 && old.y0 == m.y0 && old.x1 == m.x1 && old.y1 == m.y1;
  });
  marks_.push_back(m);
  if (marks_.size() > kMaxRecordedMarks) marks_.erase(marks_.begin());
}

gboolean GtkDialogWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  w->paintCr_ = cr;
  if (w->dialog_.GetWindow() == w) w->dialog_.HandlePaint();
  w->paintCr_ = nullptr;
  // A draw of a small area (the indicator's square) strokes only the marks
  // that reach into it.
  GdkRectangle clip;
  const bool clipped = gdk_cairo_get_clip_rectangle(cr, &clip) != FALSE;
  for (const Mark& m : w->marks_) {
    if (clipped && !m.icon) {
      const GdkRectangle bounds = LineBounds(m);
      if (!gdk_rectangle_intersect(&bounds, &clip, nullptr)) continue;
    }
    StrokeMark(cr, m);
  }
  return FALSE;
}

}  // namespace kova::gtkui
