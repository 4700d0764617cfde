// The trend plot's model: window, scales, decimation and the drawing.
#include "monitor/plot_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kova::monitor {
namespace {

constexpr Millis kMinute = 60000;
constexpr Millis kHour = 60 * kMinute;
constexpr const char* kCelsius = "\xA1\xC9";  // "℃" in code page 949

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

PlotFrame PlotModel::Render(const TrendData& data, Millis now, int width, int height,
                            const TimeBase& base) {
  PlotFrame frame;
  ui::Drawing& d = frame.drawing;
  const int cw = std::max(metrics_.charWidth, 1);
  const int lh = std::max(metrics_.lineHeight, 1);
  const ui::Rect area{7 * cw + 6, lh + 8, width - (5 * cw + 8), height - (lh + 12)};
  frame.plotArea = area;
  if (area.Width() < 10 || area.Height() < 10) {
    previous_.reset();
    return frame;  // too small to show anything: the background only
  }

  // Decimation: one envelope per pixel column of the plot area.
  const TimeWindow window = ViewWindow(span_, now, data.First());
  const int columns = area.Width();
  data.Columns(window.from, window.to, columns, columns_);
  data.FailureColumns(window.from, window.to, columns, failColumns_);

  // Scales over what is in view.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double tMin = kInf, tMax = -kInf, rhMin = kInf, rhMax = -kInf;
  for (const Envelope& e : columns_) {
    for (int s : {kT, kDewp}) {
      if (!e.has[s]) continue;
      tMin = std::min(tMin, static_cast<double>(e.min[s]));
      tMax = std::max(tMax, static_cast<double>(e.max[s]));
    }
    if (e.has[kRH]) {
      rhMin = std::min(rhMin, static_cast<double>(e.min[kRH]));
      rhMax = std::max(rhMax, static_cast<double>(e.max[kRH]));
    }
  }
  const bool noTemp = tMin > tMax, noRh = rhMin > rhMax;
  const int maxTicks = std::max(2, area.Height() / (2 * lh));
  const Scale temp = noTemp ? NiceScale(0, 40, 4) : NiceScale(tMin, tMax, maxTicks);
  const Scale rh = noRh ? NiceScale(0, 100, 5) : NiceScale(rhMin, rhMax, maxTicks);

  const Signature sig{window, width, height, temp, rh, noTemp && noRh};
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
      frame.changed = ui::Rect{std::max(area.left, xOf(previousLast_) - 2), area.top - 1,
                               std::min(area.right + 1, xOf(*last) + 3), area.bottom + 7};
    }
  }
  previous_ = sig;
  previousLast_ = last.value_or(0);

  const auto yOf = [&](const Scale& s, double v) {
    const double f = (v - s.lo) / (s.hi - s.lo);
    return area.bottom - static_cast<int>(std::lround(f * area.Height()));
  };

  // Legend row.
  int lx = area.left;
  const int ly = lh / 2 + 2;
  const struct {
    const char* name;
    ui::Rgb colour;
  } legend[] = {{"T", kTColour}, {"DEWP", kDewpColour}, {"RH", kRhColour}};
  for (const auto& l : legend) {
    d.shapes.push_back(Line({{lx, ly}, {lx + 2 * cw, ly}}, l.colour, 2));
    const std::string name = l.name;
    d.shapes.push_back(Text(lx + 2 * cw + 4, ly, ui::HAlign::Left, ui::VAlign::Middle, kTextColour, name));
    lx += 2 * cw + 4 + static_cast<int>(name.size() + 3) * cw;
  }
  d.shapes.push_back(Text(area.left - 4, ly, ui::HAlign::Right, ui::VAlign::Middle, kTextColour, kCelsius));
  d.shapes.push_back(Text(area.right + 4, ly, ui::HAlign::Left, ui::VAlign::Middle, kTextColour, "%"));

  // Grid and tick labels: temperatures at the left, RH at the right.
  const auto ticks = [](const Scale& s) { return static_cast<int>(std::lround((s.hi - s.lo) / s.step)); };
  for (int i = 0; i <= ticks(temp); ++i) {
    const double v = temp.lo + (temp.hi - temp.lo) * i / ticks(temp);
    const int y = yOf(temp, v);
    d.shapes.push_back(Line({{area.left, y}, {area.right, y}}, kGridColour));
    d.shapes.push_back(Text(area.left - 4, y, ui::HAlign::Right, ui::VAlign::Middle, kTextColour,
                            TickText(v, temp.step)));
  }
  for (int i = 0; i <= ticks(rh); ++i) {
    const double v = rh.lo + (rh.hi - rh.lo) * i / ticks(rh);
    d.shapes.push_back(Text(area.right + 4, yOf(rh, v), ui::HAlign::Left, ui::VAlign::Middle,
                            kRhColour, TickText(v, rh.step)));
  }
  const Millis length = window.to - window.from;
  const int maxTimeTicks = std::max(1, area.Width() / (10 * cw));
  const Millis step = TimeTickStep(length, maxTimeTicks);
  const TimeFormat format = step % kMinute == 0 ? TimeFormat::HoursMinutes : TimeFormat::Seconds;
  // Ticks fall on round local times.
  const std::int64_t localFrom = base.clock.Local(base.wallMsAtZero + window.from);
  const std::int64_t firstLocal = (localFrom / step + (localFrom % step > 0 ? 1 : 0)) * step;
  for (std::int64_t local = firstLocal; local < localFrom + length; local += step) {
    const Millis t = window.from + (local - localFrom);
    const int x = xOf(t);
    d.shapes.push_back(Line({{x, area.top}, {x, area.bottom}}, kGridColour));
    d.shapes.push_back(Line({{x, area.bottom}, {x, area.bottom + 3}}, kAxisColour));
    d.shapes.push_back(Text(x, area.bottom + 8, ui::HAlign::Centre, ui::VAlign::Top, kTextColour,
                            TimeOfDay(base.wallMsAtZero + t, base.clock, format)));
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
        ui::Rect{area.left + c, area.bottom + 1, area.left + std::max(end, c + 2), area.bottom + 6},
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
        d.shapes.push_back(Line(std::move(points), sr.colour));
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
    if (!points.empty()) d.shapes.push_back(Line(std::move(points), sr.colour));
  }
  if (sig.empty) {
    d.shapes.push_back(Text((area.left + area.right) / 2, (area.top + area.bottom) / 2,
                            ui::HAlign::Centre, ui::VAlign::Middle, kAxisColour,
                            "No data frames in this time span"));
  }
  return frame;
}

std::string LastValuesText(const Reading* newest) {
  if (newest == nullptr) return {};
  std::string text;
  const struct {
    Series s;
    const char* name;
    const char* unit;
  } lines[] = {{kT, "T", kCelsius}, {kRH, "RH", "%"}, {kDewp, "DEWP", kCelsius}};
  for (const auto& l : lines) {
    if (std::isnan(newest->v[l.s])) continue;
    if (!text.empty()) text += "\n";
    text += std::string(l.name) + " " + FixedText(static_cast<double>(newest->v[l.s]), 1) + " " + l.unit;
  }
  return text;
}

}  // namespace kova::monitor
