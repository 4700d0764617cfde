// Placing the monitor window beside the main dialog and on a screen.
#include "monitor/window_place.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kova::monitor {
namespace {

// Both extents must be tested before multiplying: rectangles apart on both axes give two negative
// extents, whose product would look like a real overlap.
long long Overlap(const ui::Rect& a, const ui::Rect& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The result points into `areas`, so it is valid only while that vector lives unchanged. On equal
// overlaps the earlier area wins.
const ui::Rect* AreaOf(const ui::Rect& frame, const std::vector<ui::Rect>& areas) {
  if (areas.empty()) return nullptr;
  const ui::Rect* best = &areas.front();
  long long most = 0;
  for (const ui::Rect& a : areas) {
    const long long o = Overlap(frame, a);
    if (o > most) {
      most = o;
      best = &a;
    }
  }
  return best;
}

// Shared edges count as inside, so a frame that exactly fills the area passes.
bool Inside(const ui::Rect& r, const ui::Rect& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

ui::Rect At(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

}  // namespace

ui::Rect KeepOnScreen(const ui::Rect& frame, const std::vector<ui::Rect>& workAreas) {
  const ui::Rect* area = AreaOf(frame, workAreas);
  if (area == nullptr) return frame;
  const int width = std::min(frame.Width(), area->Width());
  const int height = std::min(frame.Height(), area->Height());
  // The size was cut to the area first, so the upper bound is never below the lower one, as
  // std::clamp requires. With an area from 0 to 1920, a 400 wide frame at 1800 moves to 1520.
  const int left = std::clamp(frame.left, area->left, area->right - width);
  const int top = std::clamp(frame.top, area->top, area->bottom - height);
  return At(left, top, width, height);
}

ui::Rect PlaceBeside(const ui::Rect& owner, int width, int height, const std::vector<ui::Rect>& workAreas) {
  const ui::Rect* area = AreaOf(owner, workAreas);
  const ui::Rect right = At(owner.right + kPlacementGap, owner.top, width, height);
  if (area == nullptr) return right;
  // The top as near the owner's as the screen lets it be.
  const int top = std::clamp(owner.top, area->top, std::max(area->top, area->bottom - height));
  // In order of preference. With an area 1920 wide, an owner from 1000 to 1800 and a width of 600,
  // the right one would end at 2408 and fails, while the left one spans 392 to 992.
  const ui::Rect candidates[] = {
      At(owner.right + kPlacementGap, top, width, height),
      At(owner.left - kPlacementGap - width, top, width, height),
      At(std::clamp(owner.left, area->left, std::max(area->left, area->right - width)),
         owner.bottom + kPlacementGap, width, height),
  };
  for (const ui::Rect& c : candidates) {
    if (Inside(c, *area)) return c;
  }
  // No room beside it: on the side with the most room, kept on the screen.
  const int roomRight = area->right - owner.right;
  const int roomLeft = owner.left - area->left;
  // Only the owner's area is passed, so a candidate reaching onto a neighbouring screen is pulled
  // back to the owner's. Equal room goes to the right.
  return KeepOnScreen(roomRight >= roomLeft ? candidates[0] : candidates[1], {*area});
}

std::string FrameText(const ui::Rect& frame) {
  return std::to_string(frame.left) + "," + std::to_string(frame.top) + "," + std::to_string(frame.Width()) +
         "," + std::to_string(frame.Height());
}

std::optional<ui::Rect> ParseFrameText(std::string_view text) {
  int v[4] = {};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    // std::from_chars skips no white space and takes no plus sign, so "1, 2,3,4" is refused; a
    // negative left or top is read.
    const auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc{}) return std::nullopt;
    p = next;
    if (i < 3) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
  }
  if (p != end || v[2] < 1 || v[3] < 1) return std::nullopt;
  // A size that would overflow the right or bottom edge is no frame.
  if (v[0] > std::numeric_limits<int>::max() - v[2] || v[1] > std::numeric_limits<int>::max() - v[3]) {
    return std::nullopt;
  }
  return At(v[0], v[1], v[2], v[3]);
}

}  // namespace kova::monitor
