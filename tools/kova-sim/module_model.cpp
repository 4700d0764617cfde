// Measurement model of the simulated module.
#include "module_model.h"

#include <algorithm>
#include <cmath>

namespace kova::module {
namespace {

// Produces one coherent set of measurements from a seed and elapsed time. Step() moves the goals
// at random, pulls the base values after them and draws fresh noise; Current() adds that noise or
// takes the fixed value, limits the humidity and derives the remaining quantities from the same
// pair. All draws come from one generator, so their number and order are part of what a seed
// reproduces.
constexpr double kMagnusB = 17.62;
constexpr double kMagnusC = 243.12;  // degrees Celsius
constexpr double kMagnusE0 = 6.112;  // hPa

// Slow drift: each value follows a goal that wanders inside a comfortable
// band; the time constant keeps changes gentle at any frame period.
constexpr double kDriftSeconds = 120.0;
constexpr double kGoalStep = 0.05;  // per sqrt(second)

}  // namespace

double SaturationPressure(double t) { return kMagnusE0 * std::exp(kMagnusB * t / (kMagnusC + t)); }

double AbsoluteHumidity(double t, double rh) {
  // 216.7 g K / (m^3 hPa): water vapour's gas constant folded with the units.
  return 216.7 * (rh / 100.0) * SaturationPressure(t) / (273.15 + t);
}

double DewPoint(double t, double rh) {
  // g is the logarithm of vapour pressure over kMagnusE0, and the return line solves the Magnus
  // formula for temperature. At 100 % the first term is 0 and the result is t itself.
  const double g = std::log(std::max(rh, 0.1) / 100.0) + kMagnusB * t / (kMagnusC + t);
  return kMagnusC * g / (kMagnusB - g);
}

double MaxRhFor(double t) {
  const double atFull = AbsoluteHumidity(t, 100.0);
  // Works in tenths of a percent and rounds down, so the limit cannot push absolute humidity past
  // kMaxAh. At 60 degrees full saturation is about 130.05 g/m^3: 99900 / 130.05 floors to 768,
  // giving 76.8 %.
  return std::min(kMaxRh, std::floor(1000.0 * kMaxAh / atFull) / 10.0);
}

TargetSetting MakeTarget(float tt, float trh, const TargetSetting& previous) {
  TargetSetting s = previous;
  if (!std::isnan(tt)) s.tt = static_cast<float>(std::clamp(static_cast<double>(tt), kMinTemp, kMaxTemp));
  if (!std::isnan(trh)) s.trh = static_cast<float>(std::clamp(static_cast<double>(trh), 0.0, kMaxRh));
  const double tt64 = static_cast<double>(s.tt);
  // Runs even when trh was not a number: raising only tt to 60 lowers a kept 90 % to 76.8 %.
  s.trh = static_cast<float>(std::min(static_cast<double>(s.trh), MaxRhFor(tt64)));
  s.tah = static_cast<float>(AbsoluteHumidity(tt64, static_cast<double>(s.trh)));
  return s;
}

std::uint64_t Random::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Random::Normal() {
  // Box-Muller; 1 - Uniform() lies in (0, 1], so the logarithm is finite.
  const double u = 1.0 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
}

Model::Model(std::uint64_t seed, std::optional<double> fixedTemp, std::optional<double> fixedRh)
    : rng_(seed), fixedTemp_(fixedTemp), fixedRh_(fixedRh) {
  // Goals start equal to the values, so a run opens without a slide. Both draws happen even for
  // fixed quantities, which keeps the random sequence the same.
  temp_ = tempGoal_ = 20.0 + 6.0 * rng_.Uniform();
  rh_ = rhGoal_ = 35.0 + 25.0 * rng_.Uniform();
}

void Model::Step(double seconds) {
  if (seconds <= 0.0) return;
  // k stays between 0 and 1 however long the step, so a value approaches its goal without
  // overshooting; one second gives about 0.0083.
  const double k = 1.0 - std::exp(-seconds / kDriftSeconds);
  const double walk = kGoalStep * std::sqrt(seconds);
  tempGoal_ = std::clamp(tempGoal_ + walk * rng_.Normal(), 15.0, 35.0);
  rhGoal_ = std::clamp(rhGoal_ + 4.0 * walk * rng_.Normal(), 25.0, 75.0);
  temp_ += (tempGoal_ - temp_) * k;
  rh_ += (rhGoal_ - rh_) * k;
  tempNoise_ = 0.04 * rng_.Normal();
  rhNoise_ = 0.15 * rng_.Normal();
}

Readings Model::Current(const TargetSetting& target) const {
  const double t = fixedTemp_ ? *fixedTemp_ : std::clamp(temp_ + tempNoise_, kMinTemp, kMaxTemp);
  double rh = fixedRh_ ? *fixedRh_ : std::clamp(rh_ + rhNoise_, 0.0, kMaxRh);
  rh = std::min(rh, MaxRhFor(t));
  Readings r;
  r.T = static_cast<float>(t);
  r.RH = static_cast<float>(rh);
  r.AH = static_cast<float>(AbsoluteHumidity(t, rh));
  r.TAH = target.tah;
  r.DEWP = static_cast<float>(DewPoint(t, rh));
  return r;
}

}  // namespace kova::module
