// A scatter chart of libxlsxwriter with some of its series on a second value
// axis (on the right), which the library's own chart writer does not make:
// its plot area, as the library writes it, is split into two groups of
// series, the second with an x axis of its own (hidden, the same scale) and
// a y axis on the right.
#pragma once

#include <set>
#include <string>

#include <xlsxwriter.h>

namespace kova::workbook {

struct SecondAxis {
  std::set<int> series;  // the series' indices (in the order added) on the second axis
  std::string title;     // the second axis's title
  bool written = false;  // set once the chart was written with it
};

// Has `chart` (a scatter chart) written with `axis` when its workbook is
// closed; `axis` must outlive workbook_close. Not thread-safe across
// workbooks being closed at once on different threads (the library's
// writer knows no user data: the charts are found in a table of this
// module).
void UseSecondAxis(lxw_chart* chart, SecondAxis* axis);
// Forgets `chart` (after workbook_close).
void ForgetSecondAxis(lxw_chart* chart);

// The plot area's XML as the library wrote it, with the series of `axis` in
// a second group on a second pair of axes; empty when it is not of the form
// the library writes.
std::string WithSecondAxis(const std::string& plotArea, const SecondAxis& axis);

}  // namespace kova::workbook
