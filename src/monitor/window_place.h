// Where the monitor window goes on the screen: beside the main dialog when
// it first opens (right of it, else left of it, else below it, on the
// screen that holds the main dialog, never covering it where there is
// room), and where it was when put back, kept on a screen that still exists
// (a screen unplugged since, a smaller resolution). Frames are outer window
// rectangles in screen pixels; work areas are the screens' usable parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shapes.h"

namespace kova::monitor {

// Pixels between the main dialog and the monitor window.
inline constexpr int kPlacementGap = 8;

// A `width` x `height` frame beside `owner`.
ui::Rect PlaceBeside(const ui::Rect& owner, int width, int height, const std::vector<ui::Rect>& workAreas);

// `frame` moved (and made smaller when it must) so that it lies wholly on
// the work area it overlaps most, or on the first one when it overlaps none.
// No work areas: `frame` as it is.
ui::Rect KeepOnScreen(const ui::Rect& frame, const std::vector<ui::Rect>& workAreas);

// The settings file's text of a frame, "left,top,width,height", and back;
// nullopt for anything else, or a size below 1.
std::string FrameText(const ui::Rect& frame);
std::optional<ui::Rect> ParseFrameText(std::string_view text);

}  // namespace kova::monitor
