// Placing the monitor window: beside the main dialog on its screen, and put
// back where it was but on a screen that is there.
#include "monitor/window_place.h"

#include <gtest/gtest.h>

#include <vector>

namespace kova::monitor {
namespace {

// Rect holds edges, not sizes, so the cases give width and height here: At(658, 100, 840, 700) has
// right 1498 and bottom 800.
ui::Rect At(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

// Strict comparisons: rectangles that only share an edge do not overlap.
bool Overlaps(const ui::Rect& a, const ui::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(PlaceBeside, RightThenLeftThenBelowTheOwnerOnItsScreen) {
  const std::vector<ui::Rect> one{At(0, 0, 1920, 1080)};
  const std::vector<ui::Rect> two{At(0, 0, 1920, 1080), At(1920, 0, 1280, 1024)};
  // Each expected place leaves 8 pixels beside the owner. An owner ending at 650 puts the window
  // at 658; one starting at 1300 has no room at the right (1858 + 840 > 1920), so left is 1300 - 8
  // - 840 = 452. A top of 600 would end at 1300, so it rises to 1080 - 700 = 380.
  struct Case {
    const char* what;
    ui::Rect owner;
    std::vector<ui::Rect> screens;
    ui::Rect expected;
  } cases[] = {
      {"room at the right", At(100, 100, 550, 330), one, At(658, 100, 840, 700)},
      {"at the right edge: left", At(1300, 100, 550, 330), one, At(452, 100, 840, 700)},
      {"a top near the bottom is raised to fit", At(100, 600, 550, 330), one, At(658, 380, 840, 700)},
      {"owner on the second screen", At(1950, 50, 300, 330), two, At(2258, 50, 840, 700)},
      {"no room beside: below", At(600, 10, 900, 300), {At(0, 0, 1600, 1080)}, At(600, 318, 840, 700)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ui::Rect got = PlaceBeside(c.owner, 840, 700, c.screens);
    EXPECT_EQ(got, c.expected);
    EXPECT_FALSE(Overlaps(got, c.owner));
  }
}

TEST(PlaceBeside, NoRoomAnywhereStaysOnTheScreenOnTheRoomierSide) {
  const std::vector<ui::Rect> small{At(0, 0, 1024, 768)};
  const ui::Rect owner = At(100, 100, 550, 330);
  const ui::Rect got = PlaceBeside(owner, 840, 700, small);
  // The right has 374 pixels free against 100 at the left, yet neither holds 840. The window is
  // pushed back inside the screen, to 1024 - 840 = 184 and 768 - 700 = 68, and so covers part of
  // the owner.
  EXPECT_EQ(got, At(184, 68, 840, 700));
  // Too large for the screen: made to fit it.
  EXPECT_EQ(PlaceBeside(owner, 1400, 900, small), At(0, 0, 1024, 768));
}

TEST(KeepOnScreen, AFrameOffEveryScreenComesBackToOne) {
  const std::vector<ui::Rect> screens{At(0, 0, 1920, 1080), At(1920, 0, 1280, 1024)};
  // The frame across both covers 220 pixels of the first screen's width and 580 of the second's,
  // so it moves to 1920.
  struct Case {
    const char* what;
    ui::Rect frame;
    ui::Rect expected;
  } cases[] = {
      {"wholly on the first", At(100, 100, 800, 600), At(100, 100, 800, 600)},
      {"wholly on the second", At(2000, 100, 800, 600), At(2000, 100, 800, 600)},
      {"across both: onto the one it covers most", At(1700, 100, 800, 600), At(1920, 100, 800, 600)},
      {"a screen unplugged since: the first", At(3500, 200, 800, 600), At(1120, 200, 800, 600)},
      {"above and left of everything", At(-5000, -300, 800, 600), At(0, 0, 800, 600)},
      {"larger than its screen", At(1920, 0, 1600, 1200), At(1920, 0, 1280, 1024)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeepOnScreen(c.frame, screens), c.expected);
  }
  // With no screens to choose from, the frame comes back unchanged.
  EXPECT_EQ(KeepOnScreen(At(-10, -10, 5, 5), {}), At(-10, -10, 5, 5));
}

TEST(FrameText, RoundTripsAndRefusesWhatIsNotAFrame) {
  EXPECT_EQ(FrameText(At(-1280, 40, 840, 700)), "-1280,40,840,700");
  EXPECT_EQ(ParseFrameText("-1280,40,840,700"), At(-1280, 40, 840, 700));
  // Sizes must be positive, spaces are refused, and so is a left edge that fits an int but whose
  // right edge (2147483647 + 10) does not.
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,2,3,4", "1,2,0,4", "1,2,3,-4", "1, 2,3,4",
                          "1,2,3,4 ", "2147483647,0,10,10", "99999999999,0,1,1"}) {
    EXPECT_EQ(ParseFrameText(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kova::monitor
