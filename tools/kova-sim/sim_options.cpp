// Command line of kova-sim: every option, its checks, and the help text.
#include "sim_options.h"

#include <charconv>
#include <cstdlib>

#include "module_model.h"

namespace kova::sim {
namespace {

// Turns the argument list into an Options value or a single error text. ParseOptions() walks the
// arguments once, handles flags without a value first, then takes the next argument as the value
// and checks it in the branch for that option. ParseNumber() does the numeric conversions, and
// rules that involve two options wait until the loop has ended. The first problem stops the parse
// with the options read so far still in the result, so callers must look at the error before using
// them.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  auto [p, ec] = std::from_chars(b, e, out);
  // The number must fill the whole text: "12x" stops early and fails, as do a leading blank, a
  // plus sign and a value too large for the type.
  return ec == std::errc() && p == e && !text.empty();
}

}  // namespace

// The text is one raw string, so its line breaks and columns appear exactly as typed. Defaults and
// ranges are written out by hand here and must be changed together with Options and
// ParseOptions().
const char* HelpText() {
  return R"(Usage: kova-sim [options]

Emulates a KOVA temperature and humidity module on a pseudo-terminal: it sends
data frames, answers the mode-change, read-target and write-target requests in
the text ("$") and binary ("#") framings, and ignores requests whose checksum
or CRC fails. It prints the device path and runs until SIGTERM or SIGINT (or
the hang-up of --hangup-after).

Publishing the port:
  --com N            make the link COMN in the ports folder ($KOVA_PORTS_DIR,
                     else $XDG_CONFIG_HOME/kova-interface/ports, else
                     ~/.config/kova-interface/ports); removed at exit
  --link PATH        point the symbolic link PATH at the device (re-pointed on
                     every run, removed at exit)
  --wine-prefix DIR  with --com N: map COMN of that wine prefix
                     (HKLM\Software\Wine\Ports) to the link (--link PATH, else
                     the ports-folder link), then stop its wineserver so the
                     mapping takes effect; nothing is done when the mapping is
                     already there

Frames:
  --period MS        one data frame every MS milliseconds (default 1000; 0
                     sends no data frames, only replies)
  --frames N         send only N data frames, then just answer requests
                     (default 0: no limit)
  --start-mode M     output mode at start: 0 short text, 1 long text, 2 binary
                     (default 0); a mode-change request switches it
  --gap MS           silence kept between any two frames sent (default 100;
                     the tool needs more than 30 to tell two frames apart)
  --seed N           seed of the measurement model and of the faults (default:
                     from the clock); the same seed repeats a run
  --temp C           fixed temperature, -9.9 to 99.9 (no drift, no noise)
  --rh P             fixed relative humidity, 0 to 99.9 (no drift, no noise);
                     with --temp, the absolute humidity must stay at most 99.9

  --tight-text       text frames in the bare layout: the checksum digits right
                     after the last number (15-byte short, 34-byte long data
                     frames, 25-byte replies b/c); by default a blank closes
                     the last number first, so no reader can take the
                     checksum digits for more of it

Faults (data frames):
  --corrupt RATE     fraction 0..1 of data frames sent with a bad checksum/CRC
  --garbage RATE     fraction 0..1 of data frames replaced by bytes that start
                     neither "$" nor "#"
  --split-pause MS   pause of MS milliseconds in the middle of every frame
                     (data frames and replies)
  --burst N          every data frame becomes N bytes written at once: copies
                     of the frame back to back, the last one cut (N may exceed
                     4096)
  --hangup-after N   close the pseudo-terminal after N frames sent (data
                     frames and replies) and exit

Other:
  --log FILE         one JSON line per frame sent or received and per event:
                     {"t_us": CLOCK_MONOTONIC microseconds (for a frame sent,
                     when its last byte was written), "dir": "tx"|"rx"|"event"
                     ("tx-part" for the first part of a split frame), "kind":
                     data|corrupt|garbage|burst|reply|request|bad-check|...,
                     "hex": the bytes, "what": their meaning}
  --help             this text
)";
}

std::string PortsFolder() {
  // A variable that is set but empty counts as unset. This one names the ports folder itself,
  // while the other two are bases that get a subfolder appended.
  if (const char* d = std::getenv("KOVA_PORTS_DIR"); d != nullptr && *d != '\0') return d;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0') {
    return std::string(x) + "/kova-interface/ports";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/kova-interface/ports";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  // A reference into the result, so each assignment below already lands in what is returned.
  Options& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after the help flag, so a later bad argument still sets an error beside
      // it.
      o.help = true;
      continue;
    }
    if (a == "--tight-text") {
      o.tightText = true;
      continue;
    }
    // Searching at position 0 only makes this a prefix test. An argument such as "-x" is reported
    // here as unexpected, not as an unknown option.
    if (a.rfind("--", 0) != 0) {
      r.error = "unexpected argument '" + a + "'";
      return r;
    }
    // Checked before the name is recognised, so an unknown option at the very end is reported as
    // needing a value.
    if (i + 1 >= args.size()) {
      r.error = a + " needs a value";
      return r;
    }
    // The value is taken whatever it looks like, which lets "--temp -5" work; equally, "--link
    // --com" uses "--com" as the path. Advancing i keeps the loop from reading the value as an
    // option.
    const std::string& v = args[++i];
    // Fills in the error and returns a copy of the result, so a branch can reject its value with a
    // single return.
    auto bad = [&](const char* what) {
      r.error = a + ": '" + v + "' is not " + what;
      return r;
    };
    if (a == "--com") {
      int n = 0;
      if (!ParseNumber(v, n) || n < 0 || n > 255) return bad("a port number 0 to 255");
      o.com = n;
    } else if (a == "--link") {
      if (v.empty()) return bad("a path");
      o.link = v;
    } else if (a == "--wine-prefix") {
      if (v.empty()) return bad("a folder");
      o.winePrefix = v;
    } else if (a == "--period") {
      // Numbers of this kind are parsed straight into the option, so a rejected negative value may
      // remain there; only the error marks it as invalid.
      if (!ParseNumber(v, o.periodMs) || o.periodMs < 0) return bad("a period in ms (0 or more)");
    } else if (a == "--frames") {
      if (!ParseNumber(v, o.frames) || o.frames < 0) return bad("a frame count (0 or more)");
    } else if (a == "--start-mode") {
      if (!ParseNumber(v, o.startMode) || o.startMode < 0 || o.startMode > 2) return bad("0, 1 or 2");
    } else if (a == "--seed") {
      // The target type is unsigned, so "-1" is refused and does not wrap to a huge seed.
      if (!ParseNumber(v, o.seed)) return bad("an unsigned number");
      // Keeps an explicit seed of 0 distinct from no seed at all.
      o.seedGiven = true;
    } else if (a == "--temp") {
      double t = 0;
      // The range is written as a negated "inside" test because "nan" parses as a number: both
      // comparisons are then false and the value is rejected. The humidity and rate checks rely on
      // the same form.
      if (!ParseNumber(v, t) || !(t >= module::kMinTemp && t <= module::kMaxTemp)) {
        return bad("a temperature from -9.9 to 99.9");
      }
      o.temp = t;
    } else if (a == "--rh") {
      double h = 0;
      if (!ParseNumber(v, h) || !(h >= 0.0 && h <= module::kMaxRh)) {
        return bad("a relative humidity from 0 to 99.9");
      }
      o.rh = h;
    } else if (a == "--gap") {
      if (!ParseNumber(v, o.gapMs) || o.gapMs < 0) return bad("a gap in ms (0 or more)");
    } else if (a == "--corrupt" || a == "--garbage") {
      double rate = 0;
      if (!ParseNumber(v, rate) || !(rate >= 0.0 && rate <= 1.0)) return bad("a rate from 0 to 1");
      (a == "--corrupt" ? o.corrupt : o.garbage) = rate;
    } else if (a == "--split-pause") {
      if (!ParseNumber(v, o.splitPauseMs) || o.splitPauseMs < 0) return bad("a pause in ms");
    } else if (a == "--burst") {
      // 0 is refused because it is the stored value for no burst; leaving the option out is the
      // way to get it.
      if (!ParseNumber(v, o.burst) || o.burst < 1 || o.burst > 1000000) {
        return bad("a byte count from 1 to 1000000");
      }
    } else if (a == "--hangup-after") {
      long n = 0;
      if (!ParseNumber(v, n) || n < 0) return bad("a frame count (0 or more)");
      // The optional keeps a count of 0 distinct from the option being absent.
      o.hangupAfter = n;
    } else if (a == "--log") {
      if (v.empty()) return bad("a file");
      o.logPath = v;
    } else {
      r.error = "unknown option " + a + " (see --help)";
      return r;
    }
  }
  // Tested after the loop so the two options may come in either order. The check is for presence,
  // so port number 0 satisfies it.
  if (!o.winePrefix.empty() && !o.com) {
    r.error = "--wine-prefix needs --com N";
    return r;
  }
  // Needed only when both values are fixed, since Model::Current() would otherwise lower the
  // requested humidity without a word. At 60 degrees, 80 % gives about 104 g/m^3 and is refused,
  // while 76 % gives about 98.8 and passes.
  if (o.temp && o.rh && module::AbsoluteHumidity(*o.temp, *o.rh) > module::kMaxAh) {
    r.error = "--temp and --rh give an absolute humidity above 99.9 g/m^3, which the text frames cannot carry";
    return r;
  }
  return r;
}

}  // namespace kova::sim
