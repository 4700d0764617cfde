// kova convert REC OUT.xlsx: a recording (CSV or JSON lines, as kova monitor
// and the monitor window write them) as a workbook; the work is
// workbook::ConvertRecording's.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "command.h"
#include "text/ascii.h"
#include "workbook/recording_workbook.h"

namespace kova::tool {
namespace {

// Bad lines named on stderr; the summary sheet lists up to 100.
constexpr std::size_t kBadLinesNamed = 10;

// What the command line gives: CLI11 writes both strings while parsing and RunConvert reads them
// afterwards. It is a different type from workbook::ConvertOptions, which RunConvert fills from
// it.
struct ConvertOptions {
  std::string recording;
  std::string workbook;
};

bool EndsInXlsx(const std::string& path) { return text::EndsWithIgnoringCase(path, ".xlsx"); }

int RunConvert(const ConvertOptions& o) {
  // Checked before anything else, so a wrong name ends the command before the recording is read or
  // a workbook begun.
  if (!EndsInXlsx(o.workbook)) {
    return Fail(cli::kExitUsage, "the workbook's name must end in .xlsx (spreadsheets open it by that): " + o.workbook);
  }
  workbook::ConvertOptions options;
  options.recording = o.recording;
  options.workbook = o.workbook;
  const workbook::ConvertResult r = workbook::ConvertRecording(options);
  // Whatever kind of failure it was, the exit code is the same; only the text in r.error tells
  // them apart.
  if (r.failure != workbook::ConvertResult::Failure::None) return Fail(cli::kExitUsage, r.error);

  const stream::RecordingCounts& c = r.counts;
  std::printf("%s: %llu rows on %d sheet%s (%llu frames passed, %llu failed, %llu unreadable runs of %llu bytes, %llu port events)\n",
              o.workbook.c_str(), r.rows, r.frameSheets, r.frameSheets == 1 ? "" : "s", c.passed, c.failed,
              c.unreadableRuns, c.unreadableBytes, c.events);
  // Pushes the summary out before the notes on bad lines, so that the two keep this order when
  // stdout and stderr go to the same place.
  std::fflush(stdout);
  if (c.badLines > 0) {
    std::string named;
    // Bounded by the list's own size as well as by the constant, since the list and c.badLines are
    // separate values and the list may be the shorter.
    for (std::size_t i = 0; i < r.badLines.size() && i < kBadLinesNamed; ++i) {
      named += (i == 0 ? "" : "; ") + std::string("line ") + std::to_string(r.badLines[i].line) + ": " +
               r.badLines[i].reason;
    }
    // The rest is worked out from the full count, not from the list: with 13 bad lines ten are
    // named and "; and 3 more" follows.
    if (c.badLines > kBadLinesNamed) named += "; and " + std::to_string(c.badLines - kBadLinesNamed) + " more (see the Summary sheet)";
    // Called for its message alone: the result is dropped, and bad lines leave the exit code at
    // kExitDone.
    Fail(cli::kExitDone, std::to_string(c.badLines) + (c.badLines == 1 ? " line" : " lines") + " of " +
                             o.recording + " could not be read and " + (c.badLines == 1 ? "is" : "are") +
                             " not in the workbook: " + named);
  }
  return cli::kExitDone;
}

}  // namespace

Command AddConvertCommand(CLI::App& app) {
  // Shared because the options must outlive this function: CLI11 keeps references to the strings
  // until it parses, and the returned callback holds its own copy of the pointer.
  auto o = std::make_shared<ConvertOptions>();
  CLI::App* sub = AddSubcommand(
      app, "convert", "write a recording (CSV or JSON lines) as a workbook (.xlsx)",
      "Reads a recording that kova monitor or the monitor window wrote (CSV or JSON\n"
      "lines) and writes a workbook that every spreadsheet reads the same in any\n"
      "locale: the time as a date-time cell to the millisecond in the recording's\n"
      "local time, the UTC offset beside it, every value a number at its decimals,\n"
      "check values and raw bytes as text, port events as rows of their own. Sheets:\n"
      "Summary (the source and the counts), Chart (T, DEWP and RH over time, RH on\n"
      "the right axis; frames that failed have no values and leave no point) and\n"
      "Frames (a further sheet after every 1,048,575 rows). A line that cannot be\n"
      "read is left out and named on stderr with its line number (exit 0). The\n"
      "workbook is never overwritten.",
      {cli::kExitDone, cli::kExitUsage},
      "bad usage, a recording that cannot be opened or is not one, a workbook\n"
      "     name that does not end in .xlsx, exists or cannot be written");
  sub->add_option("REC", o->recording, "the recording (.csv or .jsonl)")->required()->type_name("FILE");
  sub->add_option("OUT", o->workbook, "the workbook to write (.xlsx; must not exist)")->required()->type_name("FILE.xlsx");
  return {sub, [o] { return RunConvert(*o); }};
}

}  // namespace kova::tool
