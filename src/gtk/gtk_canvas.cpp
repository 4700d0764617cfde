// GTK backend, canvases: a drawing area that paints the Drawing it was given
// with cairo, shapes in order over the background. Only the part GTK asks
// for is painted (cairo clips to it), so a changed strip costs little.
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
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

// Whether a text anchored at `t` may reach into `clip`, judged without
// laying it out (most texts of a plot lie outside the strip that new data
// repaint): a line is at most `lineHeight` high, and a text aligned to one
// side of its anchor lies wholly on that side.
bool MayReach(const ui::TextShape& t, const GdkRectangle& clip, int lineHeight) {
  int top = t.at.y;
  if (t.vAlign == ui::VAlign::Middle) top -= lineHeight;
  if (t.vAlign == ui::VAlign::Bottom) top -= 2 * lineHeight;
  if (top > clip.y + clip.height || top + 2 * lineHeight < clip.y) return false;
  if (t.hAlign == ui::HAlign::Right && t.at.x <= clip.x) return false;
  if (t.hAlign == ui::HAlign::Left && t.at.x >= clip.x + clip.width) return false;
  return true;
}

// Paints `d` on `cr` (clipped or not) in `widget`'s font.
void PaintDrawing(GtkWidget* widget, cairo_t* cr, const ui::Drawing& d) {
  SetColour(cr, d.background);
  cairo_paint(cr);
  GdkRectangle clip{};
  const bool clipped = gdk_cairo_get_clip_rectangle(cr, &clip) != FALSE;
  int lineHeight = 0;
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
            if (clipped) {
              if (lineHeight == 0) {
                PangoLayout* probe = gtk_widget_create_pango_layout(widget, "0");
                pango_layout_get_pixel_size(probe, nullptr, &lineHeight);
                g_object_unref(probe);
              }
              if (!MayReach(s, clip, lineHeight)) return;
            }
            PaintText(widget, cr, s);
          }
        },
        shape);
  }
}

gboolean OnCanvasDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  PaintDrawing(widget, cr, static_cast<Control*>(data)->drawing);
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

ui::ModelessWindow::Image GtkDialogWindow::CanvasImage(int id) {
  Control* c = FindKind(id, res::ControlKind::Canvas);
  if (c == nullptr) return {};
  const ui::Rect size = GetControlRect(id);
  Image image;
  if (size.Width() <= 0 || size.Height() <= 0) return image;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.Width(), size.Height());
  cairo_t* cr = cairo_create(surface);
  PaintDrawing(c->inner, cr, c->drawing);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  image.width = size.Width();
  image.height = size.Height();
  image.rgba.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    // Each pixel one native-endian 32-bit word, 0x00RRGGBB.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = row[x];
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                                           static_cast<std::uint8_t>(p), 255});
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

gboolean GtkDialogWindow::OnCanvasMotion(GtkWidget* area, GdkEventMotion* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_) return FALSE;
  w->dialog_.HandleCanvasPointer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "kova-id")),
                                 static_cast<int>(event->x), static_cast<int>(event->y));
  return FALSE;
}

gboolean GtkDialogWindow::OnCanvasLeave(GtkWidget* area, GdkEventCrossing*, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_) return FALSE;
  w->dialog_.HandleCanvasPointer(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "kova-id")), -1, -1);
  return FALSE;
}

gboolean GtkDialogWindow::OnCanvasButton(GtkWidget* area, GdkEventButton*, gpointer) {
  gtk_widget_grab_focus(area);
  return FALSE;
}

gboolean GtkDialogWindow::OnCanvasKey(GtkWidget* area, GdkEventKey* event, gpointer self) {
  auto* w = static_cast<GtkDialogWindow*>(self);
  if (w->retired_) return FALSE;
  int step = 0;
  if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) step = -1;
  if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right) step = 1;
  if (step == 0) return FALSE;
  if ((event->state & GDK_SHIFT_MASK) != 0) step *= 10;
  w->dialog_.HandleCanvasStep(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "kova-id")), step);
  return TRUE;
}

GtkWidget* GtkDialogWindow::MakeCanvas(Control& c) {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(OnCanvasDraw), &c);
  // The pointer over it and, once clicked, the arrow keys move a cursor.
  g_object_set_data(G_OBJECT(area), "kova-id", GINT_TO_POINTER(c.spec->id));
  gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_BUTTON_PRESS_MASK |
                                  GDK_KEY_PRESS_MASK);
  gtk_widget_set_can_focus(area, TRUE);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnCanvasMotion), this);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnCanvasLeave), this);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnCanvasButton), this);
  g_signal_connect(area, "key-press-event", G_CALLBACK(OnCanvasKey), this);
  // A canvas is a picture to assistive technology, named by its layout text.
  atk_object_set_role(gtk_widget_get_accessible(area), ATK_ROLE_IMAGE);
  return area;
}

}  // namespace kova::gtkui
