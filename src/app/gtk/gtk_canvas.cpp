// GTK backend, canvases: a drawing area that paints the Drawing it was given
// with cairo, shapes in order over the background. Only the part GTK asks
// for is painted (cairo clips to it), so a changed strip costs little.
#include <gtk/gtk.h>

#include <cmath>
#include <type_traits>

#include "gtk_window.h"
#include "text_cp949.h"

namespace kova::gtkui {
namespace {

void SetColour(cairo_t* cr, ui::Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void PaintText(GtkWidget* widget, cairo_t* cr, const ui::TextShape& t) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, Cp949ToUtf8(t.text).c_str());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = t.at.x, y = t.at.y;
  if (t.hAlign == ui::HAlign::Centre) x -= w / 2.0;
  if (t.hAlign == ui::HAlign::Right) x -= w;
  if (t.vAlign == ui::VAlign::Middle) y -= h / 2.0;
  if (t.vAlign == ui::VAlign::Bottom) y -= h;
  SetColour(cr, t.colour);
  cairo_move_to(cr, std::round(x), std::round(y));
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

gboolean OnCanvasDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const ui::Drawing& d = static_cast<Control*>(data)->drawing;
  SetColour(cr, d.background);
  cairo_paint(cr);
  for (const ui::Shape& shape : d.shapes) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, ui::FillShape>) {
            SetColour(cr, s.colour);
            cairo_rectangle(cr, s.rect.left, s.rect.top, s.rect.Width(), s.rect.Height());
            cairo_fill(cr);
          } else if constexpr (std::is_same_v<T, ui::PolylineShape>) {
            if (s.points.size() < 2) return;
            SetColour(cr, s.colour);
            cairo_set_line_width(cr, s.width);
            // Odd widths on pixel centres, so one-pixel lines stay sharp.
            const double off = (s.width % 2 == 1) ? 0.5 : 0.0;
            cairo_move_to(cr, s.points[0].x + off, s.points[0].y + off);
            for (std::size_t i = 1; i < s.points.size(); ++i) {
              cairo_line_to(cr, s.points[i].x + off, s.points[i].y + off);
            }
            cairo_stroke(cr);
          } else {
            PaintText(widget, cr, s);
          }
        },
        shape);
  }
  return TRUE;
}

}  // namespace

void GtkDialogWindow::SetDrawing(int id, ui::Drawing drawing, std::optional<ui::Rect> changed) {
  Control* c = FindKind(id, res::ControlKind::Canvas);
  if (c == nullptr) return;
  c->drawing = std::move(drawing);
  // Only the part that changed is painted again: GTK clips the next draw
  // to it, so the cost follows the new columns, not the whole plot.
  if (!changed) {
    gtk_widget_queue_draw(c->inner);
  } else if (changed->Width() > 0 && changed->Height() > 0) {
    gtk_widget_queue_draw_area(c->inner, changed->left, changed->top, changed->Width(),
                               changed->Height());
  }
}

GtkWidget* GtkDialogWindow::MakeCanvas(Control& c) {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(OnCanvasDraw), &c);
  // A canvas is a picture to assistive technology, named by its layout text.
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_IMAGE);
  return area;
}

}  // namespace kova::gtkui
