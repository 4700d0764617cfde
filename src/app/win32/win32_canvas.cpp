// Win32 backend, canvases: an owner-drawn static whose Drawing is painted
// with GDI into a memory bitmap the size of the part to repaint, then copied
// to the screen in one step (double-buffered: no flicker, and a changed strip
// costs only its own pixels).
#include <algorithm>
#include <type_traits>
#include <variant>

#include "text.h"
#include "win32_window.h"

namespace kova::ui::win32 {
namespace {

COLORREF Colour(Rgb c) { return RGB(c.r, c.g, c.b); }

void Fill(HDC dc, const Rect& r, Rgb colour) {
  // ExtTextOut with an opaque rectangle fills without making a brush.
  SetBkColor(dc, Colour(colour));
  const RECT rect{r.left, r.top, r.right, r.bottom};
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void Stroke(HDC dc, const PolylineShape& s) {
  if (s.points.size() < 2) return;
  HPEN pen = CreatePen(PS_SOLID, std::max(s.width, 1), Colour(s.colour));
  if (pen == nullptr) return;
  HGDIOBJ old = SelectObject(dc, pen);
  std::vector<POINT> points;
  points.reserve(s.points.size());
  for (const Point& p : s.points) points.push_back({p.x, p.y});
  Polyline(dc, points.data(), static_cast<int>(points.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Write(HDC dc, const TextShape& t) {
  const std::wstring text = ToWide(t.text);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  int x = t.at.x, y = t.at.y;
  if (t.hAlign == HAlign::Centre) x -= size.cx / 2;
  if (t.hAlign == HAlign::Right) x -= size.cx;
  if (t.vAlign == VAlign::Middle) y -= size.cy / 2;
  if (t.vAlign == VAlign::Bottom) y -= size.cy;
  SetTextColor(dc, Colour(t.colour));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  SetBkMode(dc, OPAQUE);
}

}  // namespace

bool Win32Window::PaintCanvas(const DRAWITEMSTRUCT& item) {
  const auto id = static_cast<int>(item.CtlID);
  HDC screen = item.hDC;
  RECT part{};
  if (GetClipBox(screen, &part) == ERROR || IsRectEmpty(&part)) part = item.rcItem;
  IntersectRect(&part, &part, &item.rcItem);
  const int width = part.right - part.left;
  const int height = part.bottom - part.top;
  if (width <= 0 || height <= 0) return true;

  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  if (dc == nullptr || bitmap == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    return false;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // The canvas's coordinates on the bitmap: its pixel (part.left, part.top)
  // is the bitmap's first.
  SetViewportOrgEx(dc, -part.left, -part.top, nullptr);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));

  const auto it = drawings_.find(id);
  const Drawing empty{};
  const Drawing& d = it != drawings_.end() ? it->second : empty;
  Fill(dc, {part.left, part.top, part.right, part.bottom}, d.background);
  for (const Shape& shape : d.shapes) {
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, FillShape>) {
            Fill(dc, s.rect, s.colour);
          } else if constexpr (std::is_same_v<T, PolylineShape>) {
            Stroke(dc, s);
          } else {
            Write(dc, s);
          }
        },
        shape);
  }

  BitBlt(screen, part.left, part.top, width, height, dc, part.left, part.top, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return true;
}

}  // namespace kova::ui::win32
