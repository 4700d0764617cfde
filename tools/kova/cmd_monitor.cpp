// kova monitor: one record per frame received (bad frames and unreadable runs
// included) in the chosen format, until --count records, --duration seconds,
// a stop signal, or the loss of the port (unless --reconnect).
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/exit_codes.h"
#include "cli/output_file.h"
#include "cli/port_session.h"
#include "cli/values.h"
#include "command.h"
#include "stream/record_writers.h"

namespace kova::tool {
namespace {

constexpr long long kMostRecords = 1'000'000'000'000LL;

struct MonitorOptions {
  std::string port;
  std::string format;
  std::string output;
  bool append = false;
  std::string count;
  std::string duration;
  bool reconnect = false;
};

// Passes records and events on to the writer until it has written the count
// of records or failed to write.
class CountingSink : public stream::RecordObserver {
 public:
  CountingSink(stream::StreamWriter& writer, unsigned long long limit) : writer_(writer), limit_(limit) {}
  void OnRecord(const stream::FrameRecord& r) override {
    if (!Done()) writer_.OnRecord(r);
  }
  void OnPortEvent(const stream::PortEvent& e) override {
    if (!Done()) writer_.OnPortEvent(e);
  }
  bool Done() const { return !writer_.Good() || (limit_ != 0 && writer_.Rows() >= limit_); }

 private:
  stream::StreamWriter& writer_;
  unsigned long long limit_;
};

stream::Format FormatOf(const std::string& name) {
  if (name == "jsonl") return stream::Format::JsonLines;
  if (name == "csv") return stream::Format::Csv;
  return stream::Format::Text;
}

int RunMonitor(const MonitorOptions& o) {
  unsigned long long limit = 0;
  if (!o.count.empty()) {
    const auto n = cli::ParseCount(o.count, kMostRecords);
    if (!n || *n == 0) return Fail(cli::kExitUsage, "--count: not a whole number of records from 1: " + o.count);
    limit = static_cast<unsigned long long>(*n);
  }
  std::optional<std::chrono::nanoseconds> duration;
  if (!o.duration.empty()) {
    const auto s = cli::ParseDecimal(o.duration);
    if (!s || *s <= 0 || *s > 1e9f) return Fail(cli::kExitUsage, "--duration: not a number of seconds above 0: " + o.duration);
    duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*s));
  }
  if (o.append && o.output.empty()) return Fail(cli::kExitUsage, "--append needs --output FILE");

  cli::PortSession session(o.port);
  // The port before the file: a port that cannot be opened leaves no file,
  // unless --reconnect waits for it (the file is then made at once, so that
  // a file that cannot be written is told now, not once the port is there).
  const bool opened = session.Open();
  if (!opened && !o.reconnect) return Fail(cli::kExitPort, session.Error());

  cli::OutputFile file;
  std::FILE* out = stdout;
  if (!o.output.empty()) {
    file = cli::OpenOutputFile(o.output, o.append);
    if (file.file == nullptr) return Fail(cli::kExitUsage, file.error);
    out = file.file;
  }
  struct Closer {
    std::FILE* f;
    ~Closer() {
      if (f != nullptr) std::fclose(f);
    }
  } closer{file.file};

  stream::StreamWriter writer(out, FormatOf(o.format), file.hadContent);
  const auto writeFailure = [&] {
    return Fail(cli::kExitUsage, "cannot write " + (o.output.empty() ? std::string("the output") : o.output) +
                                     ": " + writer.Error());
  };
  if (!writer.Good()) return writeFailure();  // the CSV header
  CountingSink sink(writer, limit);
  session.Hub().Add(&sink);
  PortNotices notices;
  if (o.reconnect) session.Hub().Add(&notices);

  std::optional<cli::MonoTime> until;
  if (duration) until = session.Now() + *duration;
  int code = cli::kExitDone;
  bool running = opened;
  if (!opened) {
    // Not there yet (a service started before the converter): waited for.
    Note(session.Error() + "; waiting for it (--reconnect)");
    running = session.WaitForPort(cli::kReopenInterval, until);
    if (running) Note(o.port + " open on " + session.Device());
  }
  while (running) {
    const cli::PortSession::Wait w = session.WaitOnce(until);
    if (sink.Done() || w == cli::PortSession::Wait::kUntil) break;
    if (w == cli::PortSession::Wait::kStopped) {
      session.Stream().Flush(session.Now());  // what was received is written
      break;
    }
    if (w != cli::PortSession::Wait::kLost) continue;
    if (!o.reconnect) {
      code = Fail(cli::kExitPort, session.Error());
      break;
    }
    // Stopped, the time is up, or the port-back event could not be written.
    if (!session.Reopen(cli::kReopenInterval, until) || sink.Done()) break;
  }
  session.Hub().Remove(&notices);
  session.Hub().Remove(&sink);
  if (!writer.Good() && code == cli::kExitDone) code = writeFailure();
  return code;
}

}  // namespace

Command AddMonitorCommand(CLI::App& app) {
  auto o = std::make_shared<MonitorOptions>();
  CLI::App* sub = AddSubcommand(
      app, "monitor", "write a record of every frame received",
      "One record per frame received, bad frames and unreadable bytes included, flushed\n"
      "per record: text (a line for a terminal), jsonl (one JSON object per line, with\n"
      "port events) or csv (with a header, even without rows; a port event is a row\n"
      "whose kind is port-lost, port-back or port-refused). Ends after --count\n"
      "records or --duration seconds, on Ctrl-C or SIGTERM (exit 0, every record whole),\n"
      "or when the port is lost (exit 3, after the port-lost event) unless --reconnect.",
      {cli::kExitDone, cli::kExitUsage, cli::kExitPort}, cli::kUsageHelpOutput);
  AddPortOption(sub, o->port);
  AddFormatOption(sub, o->format, {"text", "jsonl", "csv"});
  sub->add_option("--output,-o", o->output, "write the records to FILE (never overwritten)")->type_name("FILE");
  sub->add_flag("--append,-a", o->append, "with --output: write on after the file's content (CSV header only into an empty file)");
  sub->add_option("--count,-n", o->count, "end after N frame records (events are not counted)")->type_name("N");
  sub->add_option("--duration,-d", o->duration, "end after S seconds (a decimal number)")->type_name("S");
  sub->add_flag("--reconnect", o->reconnect,
                "wait for a port that is not there yet; when the port is lost, write port-lost, "
                "open it again as soon as it is back (the name resolved afresh; another converter "
                "on its name is refused, port-refused), write port-back and go on; each on stderr too");
  return {sub, [o] { return RunMonitor(*o); }};
}

}  // namespace kova::tool
