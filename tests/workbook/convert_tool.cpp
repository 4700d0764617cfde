// convert_tool REC OUT ROWS_PER_SHEET: ConvertRecording with fewer rows per
// frames sheet than a sheet holds, so that the read-back test sees the
// recording go on to further sheets without a file of a million rows.
#include <cstdio>
#include <cstdlib>

#include "workbook/recording_workbook.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: convert_tool REC OUT ROWS_PER_SHEET\n");
    return 2;
  }
  kova::workbook::ConvertOptions o;
  o.recording = argv[1];
  o.workbook = argv[2];
  o.rowsPerSheet = std::strtoul(argv[3], nullptr, 10);
  const kova::workbook::ConvertResult r = kova::workbook::ConvertRecording(o);
  if (r.failure != kova::workbook::ConvertResult::Failure::None) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 2;
  }
  std::printf("%d sheets, %llu rows\n", r.frameSheets, r.rows);
  return 0;
}
