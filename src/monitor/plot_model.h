// The trend plot's model: which time window a span shows, the scales and
// their round ticks, the decimation of the readings to one envelope per pixel
// column, and the drawing a canvas shows (ui::Drawing: fills, polylines,
// texts), with the part that changed since the previous drawing. Backends
// only paint what this hands them.
//
// Layout, in pixels of the canvas: a legend row at the top; temperatures
// (T, DEWP) on the left axis in degrees Celsius, RH on the right axis in
// percent; local time along the bottom; frames whose check failed marked
// in red just below the time axis. Texts are placed by their sizes in the
// canvas's font as the backend measures them (SetMeasure), so that no label
// runs into another or into the legend at any resolution; margins, gaps,
// line widths and marks grow with the font's height.
//
// The time window pages like a strip chart: a fixed span ends at the next
// multiple of a tenth of the span after now, so between pages only the
// columns of new data change and a backend repaints just those.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shapes.h"
#include "monitor/time_text.h"
#include "monitor/trend_data.h"

namespace kova::monitor {

enum class Span { OneMinute, TenMinutes, OneHour, All };
inline constexpr Span kDefaultSpan = Span::TenMinutes;
// "1 min", "10 min", "1 h", "All": the items of the "Time span" choice, in
// the order of Span.
const char* SpanName(Span span);
Span SpanAt(int index);  // out of range: the default

struct TimeWindow {
  Millis from = 0, to = 0;
  friend bool operator==(const TimeWindow&, const TimeWindow&) = default;
};
// The window `span` shows at `now` over data from `first` (the oldest held).
TimeWindow ViewWindow(Span span, Millis now, std::optional<Millis> first);

// A value axis: [lo, hi] in steps of `step`, all multiples of it.
struct Scale {
  double lo = 0, hi = 1, step = 1;
  friend bool operator==(const Scale&, const Scale&) = default;
};
// Round ticks (1, 2 or 5 times a power of ten) covering [min, max] with at
// most `maxTicks` intervals; a range of one value is widened around it.
Scale NiceScale(double min, double max, int maxTicks);
// A tick value's text with the decimals its step needs, "." always.
std::string TickText(double value, double step);
// The time between time ticks: the smallest of 1, 2, 5, 10, 15, 30 s, 1, 2,
// 5, 10, 15, 30 min, 1, 2, 3, 6, 12, 24 h giving at most `maxTicks` ticks.
Millis TimeTickStep(Millis length, int maxTicks);

// How mono times map to the wall clock: the wall time at mono 0, and local time.
struct TimeBase {
  std::int64_t wallMsAtZero = 0;
  LocalClock clock;
};

// Colours of the series, the legend and the marks.
inline constexpr ui::Rgb kTColour{200, 30, 30};
inline constexpr ui::Rgb kRhColour{30, 70, 200};
inline constexpr ui::Rgb kDewpColour{20, 140, 60};
inline constexpr ui::Rgb kFailColour{230, 0, 0};
inline constexpr ui::Rgb kGridColour{228, 228, 228};
inline constexpr ui::Rgb kAxisColour{120, 120, 120};
inline constexpr ui::Rgb kTextColour{0, 0, 0};

// How a line of text measures in the canvas's font, in pixels.
using TextMeasure = std::function<ui::TextSize(std::string_view)>;
// A stand-in 7 x 14 pixel font (what 96 DPI gives), `percent` of that size;
// two-byte code page 949 characters are twice as wide.
TextMeasure FixedPitchMeasure(int percent = 100);

struct PlotFrame {
  ui::Drawing drawing;
  // The part that differs from the previous frame's drawing: nullopt for
  // all of it, an empty rectangle for none.
  std::optional<ui::Rect> changed;
  ui::Rect plotArea;  // where the data is drawn
};

class PlotModel {
 public:
  void SetSpan(Span span) { span_ = span; Invalidate(); }
  Span GetSpan() const { return span_; }
  // The canvas's font; measured sizes are kept until the next SetMeasure.
  void SetMeasure(TextMeasure measure);
  // The next frame is drawn whole (its `changed` is nullopt).
  void Invalidate() { previous_.reset(); }

  // A cursor at pixel column `x` of the canvas (nullopt: none). The drawing
  // then shows a line at the reading nearest to it, and its time and values
  // in a box at the top of the plot (CursorText).
  void SetCursor(std::optional<int> x);
  // Moves the cursor `step` pixel columns; the first step puts it at the
  // newest reading in view.
  void StepCursor(int step);
  std::optional<int> CursorX() const { return cursor_; }
  // "16:44:51.123  T 21.5 ℃  RH 57.0 %  DEWP 12.6 ℃" (code page 949), or
  // "16:44:51 no reading" where none is near; empty without a cursor.
  const std::string& CursorText() const { return cursorText_; }

  // The drawing of a canvas of width x height at `now`.
  PlotFrame Render(const TrendData& data, Millis now, int width, int height, const TimeBase& base);

 private:
  struct Signature {
    TimeWindow window;
    int width, height;
    Scale temp, rh;
    bool empty;
    std::optional<int> cursor;
    friend bool operator==(const Signature&, const Signature&) = default;
  };
  ui::TextSize Measure(const std::string& text);

  Span span_ = kDefaultSpan;
  TextMeasure measure_ = FixedPitchMeasure();
  std::map<std::string, ui::TextSize> sizes_;  // measured texts (tick labels repeat)
  int leftMargin_ = 0, rightMargin_ = 0;       // the previous frame's, a first guess
  std::optional<int> cursor_;
  std::string cursorText_;
  ui::Rect lastArea_;
  std::optional<int> newestX_;  // the newest reading's column in the last drawing
  std::optional<Signature> previous_;
  Millis previousLast_ = 0;
  std::vector<Envelope> columns_;    // scratch, kept between frames
  std::vector<bool> failColumns_;
};

// The values of the newest reading, one per line, for the text beside the
// plot: "T 23.4 ℃", "RH 45.1 %", "DEWP 10.5 ℃" (code page 949); lines of
// absent values are left out; empty without a reading.
std::string LastValuesText(const Reading* newest);

}  // namespace kova::monitor
