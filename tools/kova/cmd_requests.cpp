// kova mode / read-target / write-target: one request, its reply awaited
// (cli/request.h), the reply printed. The request's bytes are the dialog's
// own for the same choice (protocol/request_frames.h): mode M picks its
// framing as the Target mode box does (0 and 1 text, 2 binary); the target
// requests take --framing.
#include <cstdio>
#include <memory>

#include "cli/exit_codes.h"
#include "cli/port_session.h"
#include "cli/request.h"
#include "cli/values.h"
#include "command.h"
#include "protocol/numbers.h"
#include "protocol/request_frames.h"
#include "stream/record_writers.h"

namespace kova::tool {
namespace {

// Runs one request against the module for each of three subcommands and turns the outcome into an
// exit code. Each Add function binds command-line text to a shared RequestOptions and returns a
// closure that calls the matching Run function. That function first has Prepare check the timing
// options, then checks its own values and builds the frame, and only then lets Exchange open the
// port, so a usage error sends nothing. Exchange prints the reply and hands it back, which
// write-target needs to compare the stored values with the written ones.
constexpr long long kLongestTimeoutMs = 3600 * 1000;
// Both limits are also spelled out in Prepare's error messages (3600000 and 100), so change them
// together.
constexpr long long kMostRetries = 100;

constexpr const char* kRequestDetails =
    "Data frames arriving meanwhile are skipped; without the reply within --timeout\n"
    "the request is sent again, up to --retries times.";

// Numbers stay as text until the command runs, so a default goes through the same parsing as a
// typed value and an error message can quote the input exactly. The defaults are repeated in the
// option help below.
struct RequestOptions {
  std::string port;
  std::string format;
  std::string framing = "text";
  std::string timeout = "1000";
  std::string retries = "2";
  std::string mode;                  // mode
  std::string temperature, humidity;  // write-target
  bool force = false;                 // write-target: send values the reply cannot carry
};

// The options write into o through references, so o must outlive the parse. With framing false
// there is no --framing option and o.framing keeps "text", which RunMode does not read.
void AddRequestOptions(CLI::App* sub, RequestOptions& o, bool framing) {
  AddPortOption(sub, o.port);
  AddFormatOption(sub, o.format, {"text", "jsonl"});
  if (framing) {
    sub->add_option("--framing", o.framing, "request framing: text ($) or binary (#) (default text)")
        ->check(CLI::IsMember({"text", "binary"}))
        ->type_name("F");
  }
  sub->add_option("--timeout,-t", o.timeout, "how long to wait for the reply, in ms (default 1000)")
      ->type_name("MS");
  sub->add_option("--retries,-r", o.retries, "how many times to send again without a reply (default 2)")
      ->type_name("N");
}

// The low byte of the Target mode selection for a --framing choice.
std::uint8_t ModeByteOf(const std::string& framing) { return framing == "binary" ? 2 : 0; }

// Gives the printed form, which RunWriteTarget also uses to compare values: two floats count as
// equal when their text at one decimal is equal.
std::string Fixed(float v, int precision) {
  std::string s;
  protocol::AppendFixed(s, static_cast<double>(v), precision);
  return s;
}

// The reply as text: the target setting, or the acknowledged mode.
std::string ReplyText(const stream::FrameRecord& r, const std::string& mode) {
  // All three fields are optional, so each must be present before it is dereferenced. A mode
  // acknowledgement has no target values and falls through to the line below.
  if (r.tt && r.trh && r.tah) {
    return "tt=" + Fixed(*r.tt, 1) + " trh=" + Fixed(*r.trh, 1) + " tah=" + Fixed(*r.tah, 2);
  }
  // The mode shown is the argument as typed, not a value read from the reply.
  return "mode=" + mode;
}

struct Prepared {
  std::vector<std::uint8_t> frame;
  std::chrono::milliseconds timeout{};
  int retries = 0;
};

// Runs the exchange and prints its reply; what is left to judge (the
// written values) is the caller's.
int Exchange(const RequestOptions& o, const Prepared& p, stream::FrameRecord* reply) {
  cli::PortSession session(o.port);
  if (!session.Open()) return Fail(cli::kExitPort, session.Error());
  // Retries count the sends after the first: with the defaults of 1000 ms and 2 retries, a silent
  // module gets the request three times and the command gives up after about 3 seconds.
  const cli::Exchange ex = cli::RunRequest(session, p.frame, p.timeout, p.retries);
  switch (ex.status) {
    case cli::Exchange::Status::kReplied: break;
    case cli::Exchange::Status::kLost:
    case cli::Exchange::Status::kSendFailed: return Fail(cli::kExitPort, ex.failure);
    // A stop request during the wait ends with the same exit code as a missing reply; only the
    // message can tell them apart.
    case cli::Exchange::Status::kStopped:
    case cli::Exchange::Status::kNoReply: return Fail(cli::kExitNoReply, ex.failure);
  }
  // JsonLine's result is written as it is, while the text form gets its line end here.
  const std::string line =
      o.format == "jsonl" ? stream::JsonLine(ex.reply) : ReplyText(ex.reply, o.mode) + "\n";
  std::fputs(line.c_str(), stdout);
  // Flushed here so that the reply is out before write-target may report a mismatch on stderr.
  std::fflush(stdout);
  *reply = ex.reply;
  return cli::kExitDone;
}

// Reads --timeout and --retries; false after the message.
bool Prepare(const RequestOptions& o, Prepared& p, int* code) {
  const auto timeout = cli::ParseCount(o.timeout, kLongestTimeoutMs);
  // Zero passes ParseCount but is refused here, since it would leave no time for a reply. Zero
  // retries is accepted below and means the request is sent once.
  if (!timeout || *timeout == 0) {
    *code = Fail(cli::kExitUsage, "--timeout: not a number of milliseconds from 1 to 3600000: " + o.timeout);
    return false;
  }
  const auto retries = cli::ParseCount(o.retries, kMostRetries);
  if (!retries) {
    *code = Fail(cli::kExitUsage, "--retries: not a whole number from 0 to 100: " + o.retries);
    return false;
  }
  p.timeout = std::chrono::milliseconds(*timeout);
  // The cast cannot lose anything, as ParseCount has capped the value at kMostRetries.
  p.retries = static_cast<int>(*retries);
  return true;
}

std::vector<std::uint8_t> Frame(const std::uint8_t* bytes, std::size_t n) {
  return std::vector<std::uint8_t>(bytes, bytes + n);
}

// The mode number alone decides the request, including its framing, so only M is passed to the
// builder.
int RunMode(const RequestOptions& o) {
  Prepared p;
  int code = 0;
  if (!Prepare(o, p, &code)) return code;
  // The limit of 2 also keeps the cast to one byte below exact.
  const auto mode = cli::ParseCount(o.mode, 2);
  if (!mode) return Fail(cli::kExitUsage, "mode: not 0, 1 or 2: " + o.mode);
  std::uint8_t out[protocol::kTransmitRoom];
  // The builder writes into out and returns the length. It is an argument of Frame, so it has
  // finished before Frame copies those bytes.
  p.frame = Frame(out, protocol::BuildModeChangeRequest(static_cast<std::uint8_t>(*mode), out));
  stream::FrameRecord reply;
  return Exchange(o, p, &reply);
}

// The framing choice reaches the builder as a mode byte: "text" gives 0 and "binary" gives 2.
int RunReadTarget(const RequestOptions& o) {
  Prepared p;
  int code = 0;
  if (!Prepare(o, p, &code)) return code;
  std::uint8_t out[protocol::kTransmitRoom];
  p.frame = Frame(out, protocol::BuildReadTargetRequest(ModeByteOf(o.framing), out));
  stream::FrameRecord reply;
  return Exchange(o, p, &reply);
}

int RunWriteTarget(const RequestOptions& o) {
  Prepared p;
  int code = 0;
  if (!Prepare(o, p, &code)) return code;
  // T and RH must parse even with --force, which lifts only the range checks below.
  const auto t = cli::ParseDecimal(o.temperature);
  if (!t) return Fail(cli::kExitUsage, "T: not a finite decimal number: " + o.temperature);
  const auto rh = cli::ParseDecimal(o.humidity);
  if (!rh) return Fail(cli::kExitUsage, "RH: not a finite decimal number: " + o.humidity);
  // What the module's text reply could not carry back is not sent: the reply
  // would not tell what the module stored.
  if (!o.force && !protocol::TargetTempFitsReply(*t)) {
    return Fail(cli::kExitUsage, "T: " + o.temperature + " is outside " + protocol::kTargetTempRange +
                                     ", which the module's reply can carry (--force sends it anyway)");
  }
  if (!o.force && !protocol::TargetHumidityFitsReply(*rh)) {
    return Fail(cli::kExitUsage, "RH: " + o.humidity + " is outside " + protocol::kTargetHumidityRange +
                                     ", which the module's reply can carry (--force sends it anyway)");
  }
  std::uint8_t out[protocol::kTransmitRoom];
  p.frame = Frame(out, protocol::BuildWriteTargetRequest(ModeByteOf(o.framing), *t, *rh, out));
  stream::FrameRecord reply;
  code = Exchange(o, p, &reply);
  // A failed exchange has already printed its message and left reply empty, so comparing now would
  // report a false mismatch.
  if (code != cli::kExitDone) return code;
  // The module keeps its target to the tenth, as the text request writes it.
  const bool same = reply.tt && reply.trh && Fixed(*reply.tt, 1) == Fixed(*t, 1) &&
                    Fixed(*reply.trh, 1) == Fixed(*rh, 1);
  // The reply is already on stdout at this point, so a mismatch adds only the stderr line and the
  // exit code. Writing 25.04 and reading back 25.0 matches, as both become "25.0". A field missing
  // from the reply counts as a mismatch and is shown as "?".
  if (!same) {
    return Fail(cli::kExitMismatch, "the module answered tt=" + (reply.tt ? Fixed(*reply.tt, 1) : "?") +
                                        " trh=" + (reply.trh ? Fixed(*reply.trh, 1) : "?") +
                                        ", not the " + Fixed(*t, 1) + " " + Fixed(*rh, 1) + " written");
  }
  return cli::kExitDone;
}

}  // namespace

Command AddModeCommand(CLI::App& app) {
  // CLI11 keeps references to these fields and the closure reads them after parsing. The captured
  // shared_ptr keeps them alive, so the returned Command must be held until the parse and the run
  // are over.
  auto o = std::make_shared<RequestOptions>();
  CLI::App* sub = AddSubcommand(app, "mode", "change the module's output mode",
                                "M is 0 (short text frames), 1 (long text frames) or 2 (binary frames).\n"
                                "As in the dialog, the request goes in the text framing for 0 and 1 and\n"
                                "in the binary framing for 2. Prints mode=M once the module has answered.\n"
                                + std::string(kRequestDetails),
                                {cli::kExitDone, cli::kExitUsage, cli::kExitPort, cli::kExitNoReply},
                                cli::kUsageHelpRequest);
  sub->add_option("M", o->mode, "the mode: 0, 1 or 2")->required()->type_name("0|1|2");
  AddRequestOptions(sub, *o, false);
  return {sub, [o] { return RunMode(*o); }};
}

Command AddReadTargetCommand(CLI::App& app) {
  auto o = std::make_shared<RequestOptions>();
  CLI::App* sub = AddSubcommand(app, "read-target", "read the module's target setting",
                                "Prints the module's answer: tt=25.0 trh=50.0 tah=11.50 (target\n"
                                "temperature, relative and absolute humidity).\n" +
                                    std::string(kRequestDetails),
                                {cli::kExitDone, cli::kExitUsage, cli::kExitPort, cli::kExitNoReply},
                                cli::kUsageHelpRequest);
  AddRequestOptions(sub, *o, true);
  return {sub, [o] { return RunReadTarget(*o); }};
}

Command AddWriteTargetCommand(CLI::App& app) {
  auto o = std::make_shared<RequestOptions>();
  // kExitMismatch is listed for this command alone, because only RunWriteTarget compares the reply
  // with what was sent.
  CLI::App* sub = AddSubcommand(
      app, "write-target", "write the module's target setting",
      "Writes the target temperature T (degrees C) and relative humidity RH\n"
      "(%), prints the module's answer (tt=25.0 trh=50.0 tah=11.50) and checks\n"
      "that its tt and trh are the values written, to the tenth (exit 5 if not).\n"
      "T is taken from " + std::string(protocol::kTargetTempRange) + " and RH from " +
          protocol::kTargetHumidityRange + ", to the tenth: what the\n"
          "module's text reply can carry back (tt in 5 characters, trh in 4). Other\n"
          "values are refused (exit 2, nothing sent) unless --force.\n" +
          std::string(kRequestDetails),
      {cli::kExitDone, cli::kExitUsage, cli::kExitPort, cli::kExitNoReply, cli::kExitMismatch},
      cli::kUsageHelpRequest);
  sub->add_option("T", o->temperature,
                  "target temperature, a decimal number from " + std::string(protocol::kTargetTempRange) +
                      " (25, 25.5, -3)")
      ->required()
      ->type_name("DECIMAL");
  sub->add_option("RH", o->humidity,
                  "target relative humidity, a decimal number from " + std::string(protocol::kTargetHumidityRange))
      ->required()
      ->type_name("DECIMAL");
  AddRequestOptions(sub, *o, true);
  sub->add_flag("--force", o->force,
                "send T and RH even outside the ranges above (the reply may then not tell what "
                "the module stored)");
  return {sub, [o] { return RunWriteTarget(*o); }};
}

}  // namespace kova::tool
