// The simulated module's frames and the texts the log gives them.
#include "sim_module.h"

#include <cstdio>

namespace kova::sim {
namespace {

using module::Framing;

// Turns model readings and incoming requests into frames paired with their log text. DataFrame()
// advances the model, builds the frame for the current mode, then applies garbage or corruption
// and finally the burst; Answer() updates the mode or target first and builds the reply from the
// stored result. Both share mode_ and target_, so an answered request shapes the data frames that
// follow.
double D(float v) { return static_cast<double>(v); }

}  // namespace

SimModule::SimModule(const Options& options, std::int64_t startUs)
    : o_(options), model_(options.seed, options.temp, options.rh), mode_(options.startMode), lastModelUs_(startUs) {
  // Gives the target a complete starting state, including its computed tah, before any frame can
  // report it.
  target_ = module::MakeTarget(25.0f, 50.0f, target_);
}

module::TextLayout SimModule::Layout() const {
  return o_.tightText ? module::TextLayout::Tight : module::TextLayout::Separated;
}

Outgoing SimModule::DataFrame(std::int64_t nowUs) {
  // Microseconds become seconds here. A time no later than the last one leaves the model and its
  // random sequence unchanged.
  model_.Step(static_cast<double>(nowUs - lastModelUs_) / 1e6);
  lastModelUs_ = nowUs;
  const module::Readings r = model_.Current(target_);
  Outgoing out;
  out.bytes = module::BuildDataFrame(mode_, r, Layout());
  char what[192];
  if (mode_ == module::kModeShortText) {
    std::snprintf(what, sizeof what, "data frame, mode 0: T=%.1f RH=%.1f", D(r.T), D(r.RH));
  } else {
    std::snprintf(what, sizeof what, "data frame, mode %d: T=%.1f RH=%.1f AH=%.2f TAH=%.2f DEWP=%.1f",
                  mode_ > 1 ? 2 : mode_, D(r.T), D(r.RH), D(r.AH), D(r.TAH), D(r.DEWP));
  }
  out.what = what;
  module::Random& rng = model_.Rng();
  // A zero rate skips its draw, so switching a fault on changes the later measurements of the same
  // seed. A frame chosen as garbage gets no corruption draw, which makes the corrupt rate apply to
  // the remaining frames only.
  if (o_.garbage > 0.0 && rng.Uniform() < o_.garbage) {
    out.bytes = module::BuildGarbage(out.bytes.size(), [&] { return rng.Next(); });
    out.kind = "garbage";
    out.what = "garbage in place of a data frame";
  } else if (o_.corrupt > 0.0 && rng.Uniform() < o_.corrupt) {
    module::CorruptCheck(out.bytes);
    out.kind = "corrupt";
    out.what = "corrupt " + out.what;
  }
  if (o_.burst > 0) {
    // The finished frame is copied before the buffer is cleared, so a burst repeats garbage or a
    // corrupted check as well. With 15-byte frames and a burst of 40, three copies make 45 bytes
    // and the resize cuts the last to 10.
    module::Frame one = out.bytes;
    out.bytes.clear();
    const auto n = static_cast<std::size_t>(o_.burst);
    while (out.bytes.size() < n) out.bytes.insert(out.bytes.end(), one.begin(), one.end());
    out.bytes.resize(n);
    // Replaces an earlier garbage or corrupt kind; that fault remains visible only in the text.
    out.kind = "burst";
    out.what = "burst of " + std::to_string(n) + " bytes: copies of " + out.what;
  }
  return out;
}

Outgoing SimModule::Answer(const module::Request& q) {
  Outgoing out;
  out.kind = "reply";
  char what[160];
  switch (q.kind) {
    case module::RequestKind::ModeChange:
      mode_ = q.mode;
      out.bytes = module::BuildModeReply(q.framing, mode_);
      std::snprintf(what, sizeof what, "mode-change reply %c, mode %d", q.framing == Framing::Text ? 'a' : 'f', mode_);
      break;
    case module::RequestKind::ReadTarget:
      out.bytes = module::BuildReadTargetReply(q.framing, target_, Layout());
      std::snprintf(what, sizeof what, "read-target reply %c: tt=%.1f trh=%.1f tah=%.2f",
                    q.framing == Framing::Text ? 'b' : 'g', D(target_.tt), D(target_.trh), D(target_.tah));
      break;
    case module::RequestKind::WriteTarget:
      // The reply is built from the stored target, so it reports the clamped values and not the
      // ones requested.
      target_ = module::MakeTarget(q.temp, q.humidity, target_);
      out.bytes = module::BuildWriteTargetReply(q.framing, target_, Layout());
      std::snprintf(what, sizeof what, "write-target reply %c: tt=%.1f trh=%.1f tah=%.2f",
                    q.framing == Framing::Text ? 'c' : 'h', D(target_.tt), D(target_.trh), D(target_.tah));
      break;
  }
  out.what = what;
  return out;
}

}  // namespace kova::sim
