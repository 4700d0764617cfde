// Win32 backend, canvases: an owner-drawn static whose Drawing is painted
// with GDI into a memory bitmap the size of the part to repaint, then copied
// to the screen in one step (double-buffered: no flicker, and a changed strip
// costs only its own pixels).
#include <algorithm>
#include <type_traits>
#include <variant>

#include <cstdint>

#include "text.h"
#include "win32_window.h"

#include <commctrl.h>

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

void PaintShapes(HDC dc, const Drawing& d, const RECT& part) {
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
}

// The canvas's own window procedure in front of the static's: the pointer
// over it, a click that gives it the focus, and the arrow keys, which the
// dialog manager then leaves to it.
LRESULT CALLBACK CanvasProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* dialog = reinterpret_cast<Dialog*>(data);
  const int id = GetDlgCtrlID(hwnd);
  switch (message) {
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = hwnd;
      TrackMouseEvent(&track);
      dialog->HandleCanvasPointer(id, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
      return 0;
    }
    case WM_MOUSELEAVE:
      dialog->HandleCanvasPointer(id, -1, -1);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wp == VK_LEFT || wp == VK_RIGHT) {
        const int step = (wp == VK_LEFT ? -1 : 1) * ((GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 10 : 1);
        dialog->HandleCanvasStep(id, step);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, CanvasProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wp, lp);
}

}  // namespace

void WatchCanvas(HWND canvas, Dialog& dialog) {
  SetWindowSubclass(canvas, CanvasProc, 1, reinterpret_cast<DWORD_PTR>(&dialog));
}

ModelessWindow::Image Win32Window::CanvasImage(int id) {
  HWND c = ItemOfKind(id, res::ControlKind::Canvas);
  if (c == nullptr) return {};
  RECT size{};
  ::GetClientRect(c, &size);
  Image image;
  if (size.right <= 0 || size.bottom <= 0) return image;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size.right;
  info.bmiHeader.biHeight = -size.bottom;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = ::GetDC(c);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(c, screen);
  if (dc == nullptr || bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    return image;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)));
  const auto it = drawings_.find(id);
  const Drawing empty{};
  PaintShapes(dc, it != drawings_.end() ? it->second : empty, size);
  GdiFlush();
  image.width = size.right;
  image.height = size.bottom;
  const auto* pixels = static_cast<const std::uint8_t*>(bits);  // blue, green, red, unused
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  image.rgba.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    image.rgba[i * 4] = pixels[i * 4 + 2];
    image.rgba[i * 4 + 1] = pixels[i * 4 + 1];
    image.rgba[i * 4 + 2] = pixels[i * 4];
    image.rgba[i * 4 + 3] = 255;
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return image;
}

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
  PaintShapes(dc, it != drawings_.end() ? it->second : empty, part);

  BitBlt(screen, part.left, part.top, width, height, dc, part.left, part.top, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return true;
}

}  // namespace kova::ui::win32
