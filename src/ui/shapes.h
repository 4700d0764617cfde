// The drawing vocabulary of the dialog layer, without any window system:
// colours, rectangles and points in pixels, and the shapes a canvas control
// shows (a Drawing: a background and shapes painted in order). Portable
// models (the monitor's plot) build Drawings; backends paint them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kova::ui {

struct Rgb {
  std::uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The size a line of text takes in a font, in pixels.
struct TextSize {
  int width = 0, height = 0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct FillShape {
  Rect rect;
  Rgb colour;
};
struct PolylineShape {
  std::vector<Point> points;  // joined in order; fewer than two draw nothing
  Rgb colour;
  int width = 1;
};
enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Middle, Bottom };
// One line of text in the window's font, placed by its anchor point.
struct TextShape {
  Point at;
  HAlign hAlign = HAlign::Left;
  VAlign vAlign = VAlign::Top;
  Rgb colour;
  std::string text;  // code page 949
};
using Shape = std::variant<FillShape, PolylineShape, TextShape>;

struct Drawing {
  Rgb background{255, 255, 255};
  std::vector<Shape> shapes;
};

}  // namespace kova::ui
