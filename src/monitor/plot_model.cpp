// The trend plot's model: window, scales, decimation and the drawing.
#include "monitor/plot_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kova::monitor {
namespace {

constexpr Millis kMinute = 60000;
constexpr Millis kHour = 60 * kMinute;
constexpr const char* kCelsius = "\xA1\xC9";  // "℃" in code page 949

// The series a reading's texts name, with their units: the cursor's line and
// the last values beside the plot.
struct SeriesText {
  Series s;
  const char* name;
  const char* unit;
};
constexpr SeriesText kSeriesTexts[] = {{kT, "T", kCelsius}, {kRH, "RH", "%"}, {kDewp, "DEWP", kCelsius}};

// Readings further apart than this are not joined by a line: the link was
// quiet (unplugged, or the module stopped sending).
constexpr Millis kGapMs = 3000;

Millis SpanLength(Span span) {
  switch (span) {
    case Span::OneMinute: return kMinute;
    case Span::TenMinutes: return 10 * kMinute;
    case Span::OneHour: return kHour;
    case Span::All: return 0;
  }
  return 10 * kMinute;
}

// `value` with `decimals` digits after ".", whatever the C locale says.
std::string FixedText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  long long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long scaled = std::llround(value * static_cast<double>(scale));
  const long long magnitude = scaled < 0 ? -scaled : scaled;
  // Integers only: "%lld" does not depend on the locale, "%f" would.
  char text[80];
  if (decimals > 0) {
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", scaled < 0 ? "-" : "", magnitude / scale,
                  decimals, magnitude % scale);
  } else {
    std::snprintf(text, sizeof text, "%s%lld", scaled < 0 ? "-" : "", magnitude);
  }
  return text;
}

int DecimalsFor(double step) {
  int d = 0;
  while (d < 4 && std::fabs(step - std::round(step)) > 1e-9) {
    step *= 10;
    ++d;
  }
  return d;
}

ui::PolylineShape Line(std::vector<ui::Point> points, ui::Rgb colour, int width = 1) {
  return ui::PolylineShape{std::move(points), colour, width};
}

ui::TextShape Text(int x, int y, ui::HAlign h, ui::VAlign v, ui::Rgb colour, std::string text) {
  return ui::TextShape{ui::Point{x, y}, h, v, colour, std::move(text)};
}

}  // namespace

const char* SpanName(Span span) {
  switch (span) {
    case Span::OneMinute: return "1 min";
    case Span::TenMinutes: return "10 min";
    case Span::OneHour: return "1 h";
    case Span::All: return "All";
  }
  return "10 min";
}

Span SpanAt(int index) {
  switch (index) {
    case 0: return Span::OneMinute;
    case 1: return Span::TenMinutes;
    case 2: return Span::OneHour;
    case 3: return Span::All;
    default: return kDefaultSpan;
  }
}

TimeWindow ViewWindow(Span span, Millis now, std::optional<Millis> first) {
  if (span != Span::All) {
    const Millis length = SpanLength(span);
    const Millis page = length / 10;
    const Millis to = (now / page + 1) * page;
    return {to - length, to};
  }
  // Everything held: from the oldest, over a round length that covers now.
  static constexpr std::array<Millis, 12> kLengths{
      kMinute,     2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
      kHour,       2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   24 * kHour};
  const Millis from = first.value_or(now);
  const Millis needed = now - from + 1;
  Millis length = kLengths.back();
  for (Millis l : kLengths) {
    if (l >= needed) {
      length = l;
      break;
    }
  }
  while (length < needed) length += 24 * kHour;
  return {from, from + length};
}

namespace {

// A round step m x 10^e (m 1, 2 or 5) and its multiples, computed so that
// decimal ticks come out as the doubles nearest to them (0.001, not
// 0.0010000000000000002): negative powers divide by an exact power of ten.
struct RoundStep {
  double m;
  int e;
  double Pow10(int n) const {
    double p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
  }
  double Times(double k) const { return e >= 0 ? k * m * Pow10(e) : (k * m) / Pow10(-e); }
  double Value() const { return Times(1); }
  RoundStep Next() const { return m == 1 ? RoundStep{2, e} : m == 2 ? RoundStep{5, e} : RoundStep{1, e + 1}; }
};

}  // namespace

Scale NiceScale(double min, double max, int maxTicks) {
  if (maxTicks < 1) maxTicks = 1;
  if (!(min <= max)) std::swap(min, max);
  if (max - min < 1e-6) {
    // One value: a unit either side (a tenth for values below one).
    const double half = std::max(0.5, std::fabs(min) * 0.02);
    min -= half;
    max += half;
  }
  const double raw = (max - min) / maxTicks;
  RoundStep step{1, static_cast<int>(std::floor(std::log10(raw)))};
  while (step.Value() < raw * (1 - 1e-9)) step = step.Next();
  // Widen the step until the rounded range fits the ticks allowed.
  for (int guard = 0; guard < 12; ++guard) {
    const double v = step.Value();
    double kLo = std::floor(min / v + 1e-9), kHi = std::ceil(max / v - 1e-9);
    if (step.Times(kLo) > min) kLo -= 1;
    if (step.Times(kHi) < max) kHi += 1;
    if (kHi <= kLo) kHi = kLo + 1;
    if (kHi - kLo <= maxTicks) return {step.Times(kLo), step.Times(kHi), v};
    step = step.Next();
  }
  return {min, max, max - min};
}

std::string TickText(double value, double step) { return FixedText(value, DecimalsFor(step)); }

Millis TimeTickStep(Millis length, int maxTicks) {
  static constexpr std::array<Millis, 18> kSteps{
      1000,       2000,       5000,        10000,       15000,       30000,
      kMinute,    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
      kHour,      2 * kHour,  3 * kHour,   6 * kHour,   12 * kHour,  24 * kHour};
  if (maxTicks < 1) maxTicks = 1;
  for (Millis s : kSteps) {
    if (length / s <= maxTicks) return s;
  }
  return kSteps.back();
}

TextMeasure FixedPitchMeasure(int percent) {
  return [percent](std::string_view text) {
    int cells = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) {
        ++i;
        ++cells;
      }
      ++cells;
    }
    return ui::TextSize{(cells * 7 * percent + 50) / 100, (14 * percent + 50) / 100};
  };
}

void PlotModel::SetCursor(std::optional<int> x) { cursor_ = x; }

void PlotModel::StepCursor(int step) {
  if (!cursor_) {
    cursor_ = newestX_.value_or(lastArea_.right - 1);
    return;
  }
  cursor_ = std::clamp(*cursor_ + step, lastArea_.left, std::max(lastArea_.left, lastArea_.right - 1));
}

void PlotModel::SetMeasure(TextMeasure measure) {
  measure_ = measure ? std::move(measure) : FixedPitchMeasure();
  sizes_.clear();
  leftMargin_ = rightMargin_ = 0;
  Invalidate();
}

ui::TextSize PlotModel::Measure(const std::string& text) {
  const auto it = sizes_.find(text);
  if (it != sizes_.end()) return it->second;
  // Tick and time labels repeat from frame to frame; a long run of new
  // texts (days of time labels) is forgotten now and then.
  if (sizes_.size() > 512) sizes_.clear();
  const ui::TextSize size = measure_(text);
  sizes_.emplace(text, size);
  return size;
}

PlotFrame PlotModel::Render(const TrendData& data, Millis now, int width, int height,
                            const TimeBase& base) {
  PlotFrame frame;
  ui::Drawing& d = frame.drawing;

  // The font's sizes set every other length: a gap between a label and what
  // it names, the pen and marks, one unit per 14 pixels of line height.
  const ui::TextSize digit = Measure("0");
  const int lh = std::max(digit.height, 1);
  const int cw = std::max(digit.width, 1);
  const int unit = std::max(1, static_cast<int>(std::lround(lh / 14.0)));
  const int pad = std::max(2, lh / 4);
  const int tick = 3 * unit;
  const int markHeight = 5 * unit;
  // Vertically: the legend row, then half a line so that the top tick
  // label stays below it; under the axis the failure marks, then the time
  // labels, below the bottom tick labels' lower half.
  const int legendY = pad + lh / 2;
  const int top = pad + lh + pad + lh / 2 + 1;
  const int timeGap = std::max(markHeight + 1, lh / 2) + pad;
  const int bottom = height - (timeGap + lh + pad);

  const TimeWindow window = ViewWindow(span_, now, data.First());
  const Millis length = window.to - window.from;

  // Horizontally the margins hold the tick labels, which the scales decide,
  // which the data in view decide: the previous frame's margins are the
  // first guess, and the columns are taken again only when the labels need
  // other margins.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Scale temp, rh;
  bool noTemp = true, noRh = true;
  ui::Rect area;
  int columns = 0;
  const int maxTicks = std::max(2, (bottom - top) / (lh + pad));
  for (int pass = 0; pass < 3; ++pass) {
    if (leftMargin_ <= 0) leftMargin_ = Measure("-88.8").width + 2 * pad;
    if (rightMargin_ <= 0) rightMargin_ = Measure("88.8").width + 2 * pad;
    area = ui::Rect{leftMargin_, top, width - rightMargin_, bottom};
    if (area.Width() < 10 || area.Height() < 10) {
      previous_.reset();
      frame.plotArea = area;
      return frame;  // too small to show anything: the background only
    }
    if (area.Width() != columns) {
      // Decimation: one envelope per pixel column of the plot area.
      columns = area.Width();
      data.Columns(window.from, window.to, columns, columns_);
      data.FailureColumns(window.from, window.to, columns, failColumns_);
    }
    double tMin = kInf, tMax = -kInf, rhMin = kInf, rhMax = -kInf;
    for (const Envelope& e : columns_) {
      for (int sr : {kT, kDewp}) {
        if (!e.has[sr]) continue;
        tMin = std::min(tMin, static_cast<double>(e.min[sr]));
        tMax = std::max(tMax, static_cast<double>(e.max[sr]));
      }
      if (e.has[kRH]) {
        rhMin = std::min(rhMin, static_cast<double>(e.min[kRH]));
        rhMax = std::max(rhMax, static_cast<double>(e.max[kRH]));
      }
    }
    noTemp = tMin > tMax;
    noRh = rhMin > rhMax;
    temp = noTemp ? NiceScale(0, 40, 4) : NiceScale(tMin, tMax, maxTicks);
    rh = noRh ? NiceScale(0, 100, 5) : NiceScale(rhMin, rhMax, maxTicks);
    // The widest label of each side, and its unit.
    int leftText = Measure(kCelsius).width, rightText = Measure("%").width;
    const auto widest = [&](const Scale& sc, int& widestText) {
      const int n = static_cast<int>(std::lround((sc.hi - sc.lo) / sc.step));
      for (int i = 0; i <= n; ++i) {
        widestText = std::max(widestText, Measure(TickText(sc.lo + (sc.hi - sc.lo) * i / std::max(n, 1), sc.step)).width);
      }
    };
    widest(temp, leftText);
    widest(rh, rightText);
    const int left = leftText + 2 * pad, right = rightText + 2 * pad;
    if (left == leftMargin_ && right == rightMargin_) break;
    leftMargin_ = left;
    rightMargin_ = right;
  }
  frame.plotArea = area;

  lastArea_ = area;
  const bool cursorIn = cursor_ && *cursor_ >= area.left && *cursor_ < area.right;
  const Signature sig{window, width, height, temp, rh, noTemp && noRh, cursorIn ? cursor_ : std::nullopt};
  const std::optional<Millis> last = data.Last();
  const auto xOf = [&](Millis t) {
    return area.left + static_cast<int>((t - window.from) * columns / (window.to - window.from));
  };
  if (previous_ && *previous_ == sig) {
    // Same window and scales: only the columns from the previous newest
    // data to the newest now differ (with a pixel or two for line joins).
    if (!last || *last == previousLast_) {
      frame.changed = ui::Rect{};
    } else {
      frame.changed = ui::Rect{std::max(area.left, xOf(previousLast_) - 2 * unit), area.top - unit,
                               std::min(area.right + 1, xOf(*last) + 3 * unit), area.bottom + markHeight + 2};
    }
  }
  previous_ = sig;
  previousLast_ = last.value_or(0);

  const auto yOf = [&](const Scale& sc, double v) {
    const double f = (v - sc.lo) / (sc.hi - sc.lo);
    return area.bottom - static_cast<int>(std::lround(f * area.Height()));
  };

  // Legend row: a sample of each line, its name, and two characters' room
  // before the next.
  int lx = area.left;
  const struct {
    const char* name;
    ui::Rgb colour;
  } legend[] = {{"T", kTColour}, {"DEWP", kDewpColour}, {"RH", kRhColour}};
  for (const auto& l : legend) {
    d.shapes.push_back(Line({{lx, legendY}, {lx + 2 * cw, legendY}}, l.colour, 2 * unit));
    const std::string name = l.name;
    d.shapes.push_back(Text(lx + 2 * cw + pad, legendY, ui::HAlign::Left, ui::VAlign::Middle, kTextColour, name));
    lx += 2 * cw + pad + Measure(name).width + 2 * cw;
  }
  d.shapes.push_back(Text(area.left - pad, legendY, ui::HAlign::Right, ui::VAlign::Middle, kTextColour, kCelsius));
  d.shapes.push_back(Text(area.right + pad, legendY, ui::HAlign::Left, ui::VAlign::Middle, kTextColour, "%"));

  // Grid and tick labels: temperatures at the left, RH at the right.
  const auto ticks = [](const Scale& sc) { return static_cast<int>(std::lround((sc.hi - sc.lo) / sc.step)); };
  for (int i = 0; i <= ticks(temp); ++i) {
    const double v = temp.lo + (temp.hi - temp.lo) * i / ticks(temp);
    const int y = yOf(temp, v);
    d.shapes.push_back(Line({{area.left, y}, {area.right, y}}, kGridColour));
    d.shapes.push_back(Text(area.left - pad, y, ui::HAlign::Right, ui::VAlign::Middle, kTextColour,
                            TickText(v, temp.step)));
  }
  for (int i = 0; i <= ticks(rh); ++i) {
    const double v = rh.lo + (rh.hi - rh.lo) * i / ticks(rh);
    d.shapes.push_back(Text(area.right + pad, yOf(rh, v), ui::HAlign::Left, ui::VAlign::Middle,
                            kRhColour, TickText(v, rh.step)));
  }
  // Time ticks as many as their labels fit side by side with a gap of two
  // characters; a label that would leave the canvas is left out.
  const int timeLabelWidth = Measure("88:88:88").width;
  const int maxTimeTicks = std::max(1, area.Width() / (timeLabelWidth + 2 * cw));
  const Millis step = TimeTickStep(length, maxTimeTicks);
  const TimeFormat format = step % kMinute == 0 ? TimeFormat::HoursMinutes : TimeFormat::Seconds;
  // Ticks fall on round local times.
  const std::int64_t localFrom = base.clock.Local(base.wallMsAtZero + window.from);
  const std::int64_t firstLocal = (localFrom / step + (localFrom % step > 0 ? 1 : 0)) * step;
  for (std::int64_t local = firstLocal; local < localFrom + length; local += step) {
    const Millis t = window.from + (local - localFrom);
    const int x = xOf(t);
    d.shapes.push_back(Line({{x, area.top}, {x, area.bottom}}, kGridColour));
    d.shapes.push_back(Line({{x, area.bottom}, {x, area.bottom + tick}}, kAxisColour, unit));
    std::string label = TimeOfDay(base.wallMsAtZero + t, base.clock, format);
    const int half = Measure(label).width / 2 + 1;
    if (x - half < 0 || x + half > width) continue;
    d.shapes.push_back(Text(x, area.bottom + timeGap, ui::HAlign::Centre, ui::VAlign::Top, kTextColour,
                            std::move(label)));
  }
  d.shapes.push_back(Line({{area.left, area.top},
                           {area.right, area.top},
                           {area.right, area.bottom},
                           {area.left, area.bottom},
                           {area.left, area.top}},
                          kAxisColour));

  // Failed frames: a red mark below the axis for each run of columns.
  for (int c = 0; c < columns;) {
    if (!failColumns_[static_cast<std::size_t>(c)]) {
      ++c;
      continue;
    }
    int end = c + 1;
    while (end < columns && failColumns_[static_cast<std::size_t>(end)]) ++end;
    d.shapes.push_back(ui::FillShape{
        ui::Rect{area.left + c, area.bottom + 1, area.left + std::max(end, c + 2 * unit), area.bottom + 1 + markHeight},
        kFailColour});
    c = end;
  }

  // The series: per column its min and max, joined column to column; a
  // quiet stretch longer than kGapMs breaks the line.
  const Millis gapColumns = std::max<Millis>(1, kGapMs * columns / std::max<Millis>(length, 1));
  const struct {
    Series s;
    const Scale* scale;
    ui::Rgb colour;
  } series[] = {{kDewp, &temp, kDewpColour}, {kRH, &rh, kRhColour}, {kT, &temp, kTColour}};
  for (const auto& sr : series) {
    std::vector<ui::Point> points;
    int lastColumn = -1;
    for (int c = 0; c < columns; ++c) {
      const Envelope& e = columns_[static_cast<std::size_t>(c)];
      if (!e.has[sr.s]) continue;
      if (lastColumn >= 0 && c - lastColumn > gapColumns) {
        if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});
        d.shapes.push_back(Line(std::move(points), sr.colour, unit));
        points.clear();
      }
      const int x = area.left + c;
      const int yMax = yOf(*sr.scale, static_cast<double>(e.max[sr.s]));
      const int yMin = yOf(*sr.scale, static_cast<double>(e.min[sr.s]));
      points.push_back({x, yMax});
      if (yMin != yMax) points.push_back({x, yMin});
      lastColumn = c;
    }
    if (points.size() == 1) points.push_back({points[0].x + 1, points[0].y});  // a dot
    if (!points.empty()) d.shapes.push_back(Line(std::move(points), sr.colour, unit));
  }
  if (sig.empty) {
    d.shapes.push_back(Text((area.left + area.right) / 2, (area.top + area.bottom) / 2,
                            ui::HAlign::Centre, ui::VAlign::Middle, kAxisColour,
                            "No data frames in this time span"));
  }
  newestX_.reset();
  if (const Reading* newest = data.Newest(); newest != nullptr && newest->t >= window.from && newest->t < window.to) {
    newestX_ = xOf(newest->t);
  }

  // The cursor: a line at the nearest reading, and what it read in a box
  // at the top of the plot, beside the line on the side with room.
  cursorText_.clear();
  if (cursorIn) {
    const Millis t = window.from + static_cast<Millis>(*cursor_ - area.left) * length / columns;
    const Reading* near = data.Nearest(t);
    // Within a few columns' time, else there is no reading there.
    const Millis reach = std::max<Millis>(kGapMs, 4 * length / columns);
    int x = *cursor_;
    if (near != nullptr && std::llabs(near->t - t) <= reach) {
      x = xOf(near->t);
      cursorText_ = TimeOfDay(base.wallMsAtZero + near->t, base.clock, TimeFormat::Millis);
      for (const SeriesText& v : kSeriesTexts) {
        if (std::isnan(near->v[v.s])) continue;
        cursorText_ += std::string("  ") + v.name + " " + FixedText(static_cast<double>(near->v[v.s]), 1) + " " + v.unit;
      }
    } else {
      cursorText_ = TimeOfDay(base.wallMsAtZero + t, base.clock, TimeFormat::Seconds) + " no reading";
    }
    d.shapes.push_back(Line({{x, area.top}, {x, area.bottom}}, kTextColour, unit));
    const ui::TextSize size = Measure(cursorText_);
    int left = x + pad;
    if (left + size.width + 2 * pad > area.right) left = std::max(area.left + 1, x - pad - size.width - 2 * pad);
    const int boxTop = area.top + pad;
    d.shapes.push_back(ui::FillShape{ui::Rect{left, boxTop, left + size.width + 2 * pad, boxTop + size.height + pad},
                                     ui::Rgb{255, 255, 225}});
    d.shapes.push_back(Text(left + pad, boxTop + pad / 2, ui::HAlign::Left, ui::VAlign::Top, kTextColour, cursorText_));
  }
  return frame;
}

std::string LastValuesText(const Reading* newest) {
  if (newest == nullptr) return {};
  std::string text;
  for (const SeriesText& l : kSeriesTexts) {
    if (std::isnan(newest->v[l.s])) continue;
    if (!text.empty()) text += "\n";
    text += std::string(l.name) + " " + FixedText(static_cast<double>(newest->v[l.s]), 1) + " " + l.unit;
  }
  return text;
}

}  // namespace kova::monitor
