/*
 * Prepares a list control to show frames: it titles the columns at their starting widths, then
 * gives the column measurer a text-measuring function bound to that list. Widths measured later
 * reach the control only through the separate apply call.
 */
#include "app/frames_list.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kova::app {
namespace {

// Widths of the columns before they are measured, in dialog units.
constexpr int kColumnWidths[monitor::kFrameColumns] = {52, 34, 34, 90, 150, 240};

}  // namespace

void SetUpFramesList(ui::ModelessWindow& w, int listId, monitor::ColumnWidths& columns) {
  std::array<ui::ListColumn, monitor::kFrameColumns> titled;
  for (int c = 0; c < monitor::kFrameColumns; ++c) {
    titled[static_cast<std::size_t>(c)] = {monitor::FrameColumnTitle(c), kColumnWidths[c]};
  }
  w.ListSetColumns(listId, titled);
  // The function keeps a reference to w, so the window must outlive its use by columns.
  columns.Reset([&w, listId](std::string_view text) { return w.MeasureText(listId, text).width; });
}

void ApplyFramesListWidths(ui::ModelessWindow& w, int listId, const monitor::ColumnWidths& columns) {
  for (int c = 0; c < monitor::kFrameColumns; ++c) w.ListSetColumnWidth(listId, c, columns.Width(c));
}

}  // namespace kova::app
