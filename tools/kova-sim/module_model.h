// The simulated module's measurements: temperature and relative humidity drift
// slowly with a little noise; absolute humidity and dew point follow from them
// through the Magnus formula; the target absolute humidity from the target
// setting. Values stay within the widths of the text frames: temperature -9.9
// to 99.9, relative humidity 0 to 99.9, absolute humidity below 100 g/m^3.
#pragma once

#include <cstdint>
#include <optional>

#include "module_frames.h"

namespace kova::module {

inline constexpr double kMinTemp = -9.9;
inline constexpr double kMaxTemp = 99.9;
inline constexpr double kMaxRh = 99.9;
inline constexpr double kMaxAh = 99.9;  // "%5.2f" keeps 5 characters below 99.995

// Magnus formula over water (Sonntag constants): saturation vapour pressure in
// hPa, absolute humidity in g/m^3, dew point in degrees Celsius. Relative
// humidity is floored at 0.1 % for the dew point (0 % has none).
double SaturationPressure(double t);
double AbsoluteHumidity(double t, double rh);
double DewPoint(double t, double rh);

// The highest relative humidity at temperature t whose absolute humidity is
// at most kMaxAh (kMaxRh when that fits).
double MaxRhFor(double t);

// A target setting as the module stores it: tt and trh clamped to the frame
// widths (trh also so that tah stays below 100), non-numbers keep `previous`,
// tah computed.
TargetSetting MakeTarget(float tt, float trh, const TargetSetting& previous);

// Deterministic pseudo-random source (splitmix64): the same seed gives the
// same run on every machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  double Uniform();                    // [0, 1)
  double Normal();                     // mean 0, deviation 1
 private:
  std::uint64_t state_;
};

class Model {
 public:
  // Fixed values switch off drift and noise for that quantity.
  Model(std::uint64_t seed, std::optional<double> fixedTemp, std::optional<double> fixedRh);
  // Advances the model by `seconds`.
  void Step(double seconds);
  Readings Current(const TargetSetting& target) const;
  Random& Rng() { return rng_; }

 private:
  Random rng_;
  std::optional<double> fixedTemp_, fixedRh_;
  double temp_ = 23.0, rh_ = 45.0;        // slowly drifting base values
  double tempGoal_ = 23.0, rhGoal_ = 45.0;
  double tempNoise_ = 0.0, rhNoise_ = 0.0;
};

}  // namespace kova::module
