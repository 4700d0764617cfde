#pragma once
// The frames list of the monitor window and of the recording windows: its
// columns, titled and fitted to the list's own font, and the list control as
// the rows' follower sees it. Both windows show frames the same way, so the
// list is set up in one place.

#include "monitor/frame_rows.h"
#include "ui/modeless.h"

namespace kova::app {

class FramesListView final : public monitor::RowsView {
 public:
  FramesListView(ui::ModelessWindow& w, int listId) : w_(w), id_(listId) {}
  void Append(const monitor::FrameRow& row) override { w_.ListAppend(id_, row); }
  void DeleteFront(int count) override { w_.ListDeleteFront(id_, count); }
  int Count() override { return w_.ListCount(id_); }
  bool AtEnd() override { return w_.ListAtEnd(id_); }
  void ScrollToEnd() override { w_.ListScrollToEnd(id_); }

 private:
  ui::ModelessWindow& w_;
  int id_;
};

// Gives the list its titled columns at their first widths and starts
// `columns` again in the list's font; the widths are applied apart.
void SetUpFramesList(ui::ModelessWindow& w, int listId, monitor::ColumnWidths& columns);

// Gives every column of the list the width `columns` holds for it.
void ApplyFramesListWidths(ui::ModelessWindow& w, int listId, const monitor::ColumnWidths& columns);

}  // namespace kova::app
