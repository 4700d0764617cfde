// A recording as a workbook (.xlsx) that spreadsheets read the same in every
// locale: times as date-time cells, values as numbers, check values and raw
// bytes as text; a summary sheet, a chart sheet and the frames sheets.
// Written with libxlsxwriter in its constant-memory mode, row by row from
// the recording reader, so that a day's recording takes no more memory than
// a minute's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stream/recording_reader.h"

namespace kova::workbook {

// Rows a sheet holds below its header (1,048,576 rows in all).
inline constexpr unsigned long kMostRowsPerSheet = 1048575;

struct ConvertOptions {
  std::string recording;  // the recording's path
  std::string workbook;   // the workbook's path: never overwritten
  // Rows per frames sheet, after which a further sheet begins (fewer only in
  // tests).
  unsigned long rowsPerSheet = kMostRowsPerSheet;
  // Where libxlsxwriter keeps its temporary files (empty: the system's
  // temporary folder).
  std::string tempFolder;
  // Called every few thousand rows with the bytes read of the recording's
  // size (size 0 when unknown).
  std::function<void(std::uint64_t read, std::uint64_t size)> progress;
};

struct ConvertResult {
  enum class Failure {
    None,
    Recording,  // cannot be opened or read, or is not a recording
    Workbook,   // exists already, or cannot be written
  };
  Failure failure = Failure::None;
  std::string error;  // names the file
  stream::RecordingFormat format = stream::RecordingFormat::Unknown;
  stream::RecordingCounts counts;
  std::vector<stream::BadLine> badLines;  // the first ones, with their numbers
  bool cutShort = false;
  unsigned long long rows = 0;  // rows on the frames sheets (records and events)
  int frameSheets = 0;
  bool secondAxis = false;  // RH is on an axis of its own
};

ConvertResult ConvertRecording(const ConvertOptions& options);

// For a person who chose the workbook in a save dialog (which asked before
// replacing a file): converts into a file beside it and puts that in its
// place only when the conversion succeeded, so that a failure leaves an
// existing workbook as it was.
ConvertResult ExportRecording(const std::string& recording, const std::string& workbook);
// One line for a person: "Exported 1,234 rows to log.xlsx" with the lines
// that could not be read, or why nothing was exported.
std::string ExportSummary(const ConvertResult& result, const std::string& workbook);

// The names the workbook gives its sheets: "Summary", "Chart", "Frames",
// "Frames 2", ...
std::string FramesSheetName(int index);  // index from 1

}  // namespace kova::workbook
