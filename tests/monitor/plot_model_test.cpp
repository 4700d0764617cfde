// The trend plot's model: round scales, tick texts, time windows that page,
// and the drawing: series at the heights their tick labels name, failed
// frames marked on the time axis, gaps, local-time labels, and the part that
// changed since the previous drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "monitor/plot_model.h"

namespace kova::monitor {
namespace {

using ui::FillShape;
using ui::PolylineShape;
using ui::TextShape;

constexpr Millis kMin = 60000;

bool IsRound(double step) {
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  for (double m : {1.0, 2.0, 5.0}) {
    if (std::fabs(mantissa - m) < 1e-6) return true;
  }
  return false;
}

TEST(NiceScale, CoversTheRangeWithRoundTicksWithinTheLimit) {
  const double ranges[][2] = {{0.3, 9.7},   {21.2, 21.2}, {-3.2, 41.0}, {45.0, 45.9},
                              {0, 100},     {-0.04, 0.03}, {18.1, 26.9}, {99.9, 99.9},
                              {-40, -39.5}, {1e-3, 2e-3}};
  for (const auto& r : ranges) {
    for (int maxTicks : {2, 4, 5, 8}) {
      const Scale s = NiceScale(r[0], r[1], maxTicks);
      SCOPED_TRACE(std::to_string(r[0]) + ".." + std::to_string(r[1]) + " /" + std::to_string(maxTicks));
      EXPECT_LE(s.lo, r[0]);
      EXPECT_GE(s.hi, r[1]);
      EXPECT_GT(s.hi, s.lo);
      EXPECT_TRUE(IsRound(s.step)) << s.step;
      EXPECT_LE(std::lround((s.hi - s.lo) / s.step), maxTicks);
      EXPECT_NEAR(std::remainder(s.lo, s.step), 0, 1e-9);
      EXPECT_NEAR(std::remainder(s.hi, s.step), 0, 1e-9);
    }
  }
  const Scale s = NiceScale(0.3, 9.7, 5);
  EXPECT_EQ(s.lo, 0);
  EXPECT_EQ(s.hi, 10);
  EXPECT_EQ(s.step, 2);
}

TEST(TickText, DecimalsOfTheStepAndAPointWhateverTheLocale) {
  // A comma-decimal locale where the machine has one; the texts must not change.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(TickText(20, 5), "20");
  EXPECT_EQ(TickText(2.5, 0.5), "2.5");
  EXPECT_EQ(TickText(-0.2, 0.2), "-0.2");
  EXPECT_EQ(TickText(0, 0.05), "0.00");
  EXPECT_EQ(TickText(-10, 10), "-10");
  EXPECT_EQ(TickText(0.30000000000000004, 0.1), "0.3");
  std::setlocale(LC_NUMERIC, "C");
}

TEST(ViewWindow, FixedSpansPageByATenthAndAllCoversEverythingHeld) {
  for (Span span : {Span::OneMinute, Span::TenMinutes, Span::OneHour}) {
    const Millis length = span == Span::OneMinute ? kMin : span == Span::TenMinutes ? 10 * kMin : 60 * kMin;
    for (Millis now : {Millis{0}, Millis{1}, length / 10 - 1, length / 10, 5 * length + 123}) {
      const TimeWindow w = ViewWindow(span, now, Millis{0});
      EXPECT_EQ(w.to - w.from, length);
      EXPECT_LT(now, w.to);
      EXPECT_GE(now, w.to - length / 10);
      EXPECT_EQ(w.to % (length / 10), 0);
    }
  }
  EXPECT_EQ(ViewWindow(Span::All, 50000, Millis{20000}), (TimeWindow{20000, 20000 + kMin}));
  EXPECT_EQ(ViewWindow(Span::All, 20000 + 7 * kMin, Millis{20000}), (TimeWindow{20000, 20000 + 10 * kMin}));
  EXPECT_EQ(ViewWindow(Span::All, 30 * 3600000LL, Millis{0}).to, 48 * 3600000LL);
  EXPECT_EQ(ViewWindow(Span::All, 5000, std::nullopt).from, 5000);
  EXPECT_STREQ(SpanName(SpanAt(0)), "1 min");
  EXPECT_STREQ(SpanName(SpanAt(1)), "10 min");
  EXPECT_STREQ(SpanName(SpanAt(2)), "1 h");
  EXPECT_STREQ(SpanName(SpanAt(3)), "All");
  EXPECT_EQ(SpanAt(9), Span::TenMinutes);
}

TEST(TimeTickStep, TheSmallestRoundStepWithinTheLimit) {
  EXPECT_EQ(TimeTickStep(kMin, 8), 10000);
  EXPECT_EQ(TimeTickStep(10 * kMin, 8), 2 * kMin);
  EXPECT_EQ(TimeTickStep(60 * kMin, 8), 10 * kMin);
  EXPECT_EQ(TimeTickStep(24 * 60 * kMin, 8), 3 * 60 * kMin);
  EXPECT_EQ(TimeTickStep(10 * kMin, 0), 10 * kMin);
}

template <class T>
std::vector<T> ShapesOf(const ui::Drawing& d) {
  std::vector<T> out;
  for (const ui::Shape& s : d.shapes) {
    if (const T* t = std::get_if<T>(&s)) out.push_back(*t);
  }
  return out;
}

std::vector<PolylineShape> LinesOf(const ui::Drawing& d, ui::Rgb colour) {
  std::vector<PolylineShape> out;
  for (const PolylineShape& p : ShapesOf<PolylineShape>(d)) {
    if (p.colour == colour) out.push_back(p);
  }
  return out;
}

// The y of the left axis's tick label with `text`, or -1.
int LeftTickY(const PlotFrame& f, const std::string& text) {
  for (const TextShape& t : ShapesOf<TextShape>(f.drawing)) {
    if (t.text == text && t.hAlign == ui::HAlign::Right && t.at.x < f.plotArea.left) return t.at.y;
  }
  return -1;
}

struct PlotTest : ::testing::Test {
  TrendData data;
  PlotModel model;
  TimeBase base;
  void AddSteady(Millis from, Millis to, float temp, float rh) {
    for (Millis t = from; t < to; t += 100) {
      Reading r;
      r.t = t;
      r.v[kT] = temp;
      r.v[kRH] = rh;
      data.Add(r);
    }
  }
};

TEST_F(PlotTest, SeriesLieAtTheHeightsTheirTickLabelsNameAndInsideThePlot) {
  // T rises from 20 to 30 over the first minute of a 10-minute view.
  for (Millis t = 0; t < kMin; t += 100) {
    Reading r;
    r.t = t;
    r.v[kT] = 20.0f + static_cast<float>(t) / kMin * 10.0f;
    r.v[kRH] = 50;
    data.Add(r);
  }
  const PlotFrame f = model.Render(data, kMin, 640, 300, base);
  const auto lines = LinesOf(f.drawing, kTColour);
  ASSERT_GE(lines.size(), 2u);  // the legend's sample, then the series
  const PolylineShape& series = lines.back();
  ASSERT_GT(series.points.size(), 10u);
  const int y20 = LeftTickY(f, "20");
  const int y30 = LeftTickY(f, "30");
  ASSERT_GE(y20, 0);
  ASSERT_GE(y30, 0);
  EXPECT_LT(y30, y20);  // higher values higher up
  // The first column's low end is 20, the last column's high end 30.
  int firstLow = 0, lastHigh = 1 << 20;
  for (const ui::Point& p : series.points) {
    if (p.x == series.points.front().x) firstLow = std::max(firstLow, p.y);
    if (p.x == series.points.back().x) lastHigh = std::min(lastHigh, p.y);
  }
  EXPECT_NEAR(firstLow, y20, 1);
  EXPECT_NEAR(lastHigh, y30, 1);
  for (const ui::Point& p : series.points) {
    EXPECT_GE(p.x, f.plotArea.left);
    EXPECT_LE(p.x, f.plotArea.right);
    EXPECT_GE(p.y, f.plotArea.top);
    EXPECT_LE(p.y, f.plotArea.bottom);
  }
  // At 1 min the ten-minute page ends at 2 min: the data's minute lies
  // between eight and nine tenths of the way across.
  const TimeWindow w = ViewWindow(Span::TenMinutes, kMin, Millis{0});
  EXPECT_EQ(w.from, -8 * kMin);
  EXPECT_NEAR(series.points.front().x - f.plotArea.left, f.plotArea.Width() * 8 / 10, 2);
  EXPECT_NEAR(series.points.back().x - f.plotArea.left, f.plotArea.Width() * 9 / 10, 2);
  // RH has its own axis at the right: a flat line.
  const auto rh = LinesOf(f.drawing, kRhColour).back();
  for (const ui::Point& p : rh.points) EXPECT_EQ(p.y, rh.points.front().y);
}

TEST_F(PlotTest, FailedFramesAreMarkedBelowTheTimeAxisWhereTheyFell) {
  AddSteady(0, 3 * kMin, 21, 40);
  data.AddFailure(3 * kMin);
  AddSteady(3 * kMin + 100, 5 * kMin, 21, 40);
  const PlotFrame f = model.Render(data, 5 * kMin, 640, 300, base);
  std::vector<FillShape> marks;
  for (const FillShape& s : ShapesOf<FillShape>(f.drawing)) {
    if (s.colour == kFailColour) marks.push_back(s);
  }
  ASSERT_EQ(marks.size(), 1u);
  const TimeWindow w = ViewWindow(Span::TenMinutes, 5 * kMin, Millis{0});
  const int x = f.plotArea.left + static_cast<int>((3 * kMin - w.from) * f.plotArea.Width() / (w.to - w.from));
  EXPECT_LE(marks[0].rect.left, x);
  EXPECT_GT(marks[0].rect.right, x);
  EXPECT_GE(marks[0].rect.top, f.plotArea.bottom);
}

TEST_F(PlotTest, AQuietStretchBreaksTheLine) {
  AddSteady(0, 20000, 21, 40);
  AddSteady(35000, 50000, 21, 40);  // 15 s without frames
  model.SetSpan(Span::OneMinute);
  const PlotFrame f = model.Render(data, 50000, 640, 300, base);
  EXPECT_EQ(LinesOf(f.drawing, kTColour).size(), 3u);  // legend + two pieces
}

TEST_F(PlotTest, TimeLabelsFallOnRoundLocalTimes) {
  base.wallMsAtZero = 1798675200000LL + 30 * 1000;  // 2026-12-31T00:00:30Z
  base.clock.utcOffsetMs = 9 * 3600000LL;          // +09:00
  AddSteady(0, 3 * kMin, 21, 40);
  const PlotFrame f = model.Render(data, 3 * kMin, 640, 300, base);
  std::vector<std::string> labels;
  for (const TextShape& t : ShapesOf<TextShape>(f.drawing)) {
    if (t.at.y > f.plotArea.bottom) labels.push_back(t.text);
  }
  ASSERT_FALSE(labels.empty());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "09:02"), labels.end());
  for (const std::string& l : labels) EXPECT_EQ(l.size(), 5u) << l;  // HH:MM on a minute step
}

TEST_F(PlotTest, OnlyTheNewColumnsChangeWhileTheWindowAndScalesStay) {
  AddSteady(0, 2 * kMin, 21, 40);
  PlotFrame f = model.Render(data, 2 * kMin, 640, 300, base);
  EXPECT_FALSE(f.changed.has_value());  // the first drawing: all of it
  // Nothing new: nothing to repaint.
  f = model.Render(data, 2 * kMin + 50, 640, 300, base);
  ASSERT_TRUE(f.changed.has_value());
  EXPECT_EQ(f.changed->Width(), 0);
  // A second of new readings: a narrow strip at the newest data.
  AddSteady(2 * kMin, 2 * kMin + 1000, 21, 40);
  f = model.Render(data, 2 * kMin + 1000, 640, 300, base);
  ASSERT_TRUE(f.changed.has_value());
  EXPECT_GT(f.changed->Width(), 0);
  EXPECT_LT(f.changed->Width(), 10);
  const auto series = LinesOf(f.drawing, kTColour).back();
  EXPECT_GE(series.points.back().x, f.changed->left);
  EXPECT_LT(series.points.back().x, f.changed->right);
  // A value off the scale: all of it.
  AddSteady(2 * kMin + 1000, 2 * kMin + 1100, 35, 40);
  EXPECT_FALSE(model.Render(data, 2 * kMin + 1100, 640, 300, base).changed.has_value());
  // The next page, a new size, a new span: all of it.
  EXPECT_FALSE(model.Render(data, 3 * kMin, 640, 300, base).changed.has_value());
  EXPECT_FALSE(model.Render(data, 3 * kMin, 700, 300, base).changed.has_value());
  model.SetSpan(Span::OneHour);
  EXPECT_FALSE(model.Render(data, 3 * kMin, 700, 300, base).changed.has_value());
}

TEST_F(PlotTest, WithoutDataTheAxesShowDefaultsAndTheViewSaysSo) {
  const PlotFrame f = model.Render(data, 1000, 640, 300, base);
  bool said = false;
  for (const TextShape& t : ShapesOf<TextShape>(f.drawing)) said |= t.text == "No data frames in this time span";
  EXPECT_TRUE(said);
  EXPECT_GE(LeftTickY(f, "0"), 0);
  EXPECT_GE(LeftTickY(f, "40"), 0);
  // Too small a canvas: just the background.
  EXPECT_TRUE(model.Render(data, 1000, 30, 20, base).drawing.shapes.empty());
}

// Where a text shape lies with `measure`'s sizes, as a backend paints it.
ui::Rect BoxOf(const TextShape& t, const TextMeasure& measure) {
  const ui::TextSize size = measure(t.text);
  int x = t.at.x, y = t.at.y;
  if (t.hAlign == ui::HAlign::Centre) x -= size.width / 2;
  if (t.hAlign == ui::HAlign::Right) x -= size.width;
  if (t.vAlign == ui::VAlign::Middle) y -= size.height / 2;
  if (t.vAlign == ui::VAlign::Bottom) y -= size.height;
  return {x, y, x + size.width, y + size.height};
}

bool Meet(const ui::Rect& a, const ui::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// At 96, 144 and 192 DPI (a font of 100, 150 and 200 %, on a canvas as
// much larger) and at the smallest window's canvas, no text meets another,
// the legend's samples or the plot area, and every one lies on the canvas;
// the lines and marks are drawn wider as the font grows.
TEST_F(PlotTest, NoLabelMeetsAnotherOrTheLegendAtAnyResolution) {
  for (Millis t = 0; t < 5 * kMin; t += 100) {
    Reading r;
    r.t = t;
    r.v[kT] = 9.5f + static_cast<float>(t) / kMin;
    r.v[kRH] = 47.5f + static_cast<float>(t % 7000) / 1000.0f;
    r.v[kDewp] = -1.5f + static_cast<float>(t) / kMin;
    data.Add(r);
  }
  data.AddFailure(2 * kMin);
  base.wallMsAtZero = 1798675200000LL + 14 * 1000;
  for (int percent : {100, 150, 200}) {
    const TextMeasure measure = FixedPitchMeasure(percent);
    for (const auto& [w, h] : {std::pair{700, 260}, std::pair{534, 146}}) {
      for (Span span : {Span::OneMinute, Span::TenMinutes, Span::All}) {
        SCOPED_TRACE(std::to_string(percent) + "% " + std::to_string(w) + "x" + std::to_string(h) + " " +
                     SpanName(span));
        PlotModel m;
        m.SetMeasure(measure);
        m.SetSpan(span);
        const int width = w * percent / 100, height = h * percent / 100;
        const PlotFrame f = m.Render(data, 5 * kMin, width, height, base);
        const std::vector<TextShape> texts = ShapesOf<TextShape>(f.drawing);
        ASSERT_GT(texts.size(), 10u);
        std::vector<ui::Rect> boxes;
        for (const TextShape& t : texts) {
          const ui::Rect b = BoxOf(t, measure);
          EXPECT_GE(b.left, 0) << t.text;
          EXPECT_GE(b.top, 0) << t.text;
          EXPECT_LE(b.right, width) << t.text;
          EXPECT_LE(b.bottom, height) << t.text;
          if (t.vAlign == ui::VAlign::Top || t.hAlign == ui::HAlign::Left || t.hAlign == ui::HAlign::Right) {
            // Labels sit outside the plot area (the empty-view note is none here).
            const ui::Rect inner{f.plotArea.left + 1, f.plotArea.top + 1, f.plotArea.right - 1, f.plotArea.bottom - 1};
            EXPECT_FALSE(Meet(b, inner)) << t.text;
          }
          for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_FALSE(Meet(b, boxes[i])) << "\"" << t.text << "\" meets \"" << texts[i].text << "\"";
          }
          boxes.push_back(b);
        }
        // The legend's samples: the lines above the plot area.
        for (const PolylineShape& line : ShapesOf<PolylineShape>(f.drawing)) {
          if (line.points.size() != 2 || line.points[0].y >= f.plotArea.top) continue;
          const int half = (line.width + 1) / 2;
          const ui::Rect sample{line.points[0].x, line.points[0].y - half, line.points[1].x + 1, line.points[0].y + half + 1};
          for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_FALSE(Meet(sample, boxes[i])) << texts[i].text;
        }
        const int unit = percent >= 150 ? 2 : 1;
        EXPECT_EQ(LinesOf(f.drawing, kTColour).back().width, unit);
        for (const FillShape& mark : ShapesOf<FillShape>(f.drawing)) {
          if (mark.colour == kFailColour) {
            EXPECT_EQ(mark.rect.Height(), 5 * unit);
          }
        }
      }
    }
  }
}

TEST(LastValuesText, OneLinePerValueCarried) {
  EXPECT_EQ(LastValuesText(nullptr), "");
  Reading r;
  r.v[kT] = 23.45f;
  r.v[kRH] = 45.0f;
  EXPECT_EQ(LastValuesText(&r), "T 23.5 \xA1\xC9\nRH 45.0 %");
  r.v[kDewp] = -1.04f;
  EXPECT_EQ(LastValuesText(&r), "T 23.5 \xA1\xC9\nRH 45.0 %\nDEWP -1.0 \xA1\xC9");
}

}  // namespace
}  // namespace kova::monitor
