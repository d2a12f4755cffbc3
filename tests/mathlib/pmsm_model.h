// A surface permanent-magnet synchronous motor and its inverter in double
// precision, for the closed-loop tests of the motor-control families. The
// inverter turns three duty cycles into phase voltages; the motor integrates
// its d/q current equations and its mechanics over one control period.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

namespace pmsm {

struct Motor {
  double resistance = 0.5;   // ohm
  double inductance = 1e-3;  // henry, d and q alike
  double flux = 0.01;        // volt second, of the magnets
  double polePairs = 2;
  double inertia = 1e-5;   // kg m^2
  double friction = 1e-5;  // N m s
  double busVoltage = 24;  // volt
};

// Full scale of the fractional formats.
struct Scale {
  double voltage = 48;   // volt
  double current = 10;   // ampere
  double speed = 2000;   // electrical rad/s
  double period = 1e-4;  // second, one control step
};

struct State {
  double id = 0, iq = 0;  // ampere, in the rotor frame
  double speed = 0;       // electrical rad/s
  double angle = 0;       // electrical rad, in [-pi, pi)
  double loadTorque = 0;  // N m
};

inline double wrap_angle(double a) {
  a = std::fmod(a + std::numbers::pi, 2 * std::numbers::pi);
  if (a < 0) a += 2 * std::numbers::pi;
  return a - std::numbers::pi;
}

// Phase-to-neutral voltages of a three-phase bridge whose pole voltages are
// duty x bus voltage, as alpha/beta.
inline std::array<double, 2> inverter_alpha_beta(const std::array<double, 3>& duty, double busVoltage) {
  double mean = (duty[0] + duty[1] + duty[2]) / 3;
  std::array<double, 3> v{};
  for (int i = 0; i < 3; ++i) v[i] = (duty[i] - mean) * busVoltage;
  return {v[0], (v[1] - v[2]) / std::sqrt(3.0)};
}

inline std::array<double, 3> phase_currents(const State& s) {
  double c = std::cos(s.angle), sn = std::sin(s.angle);
  double alpha = s.id * c - s.iq * sn, beta = s.id * sn + s.iq * c;
  return {alpha, -alpha / 2 + std::sqrt(3.0) / 2 * beta, -alpha / 2 - std::sqrt(3.0) / 2 * beta};
}

// One control period with the alpha/beta voltage held, in small Euler steps.
inline void advance(const Motor& m, State& s, std::array<double, 2> voltage, double period) {
  constexpr int kSubsteps = 50;
  double h = period / kSubsteps;
  for (int k = 0; k < kSubsteps; ++k) {
    double c = std::cos(s.angle), sn = std::sin(s.angle);
    double ud = voltage[0] * c + voltage[1] * sn, uq = voltage[1] * c - voltage[0] * sn;
    double did = (ud - m.resistance * s.id + s.speed * m.inductance * s.iq) / m.inductance;
    double diq = (uq - m.resistance * s.iq - s.speed * m.inductance * s.id - s.speed * m.flux) / m.inductance;
    double torque = 1.5 * m.polePairs * m.flux * s.iq;
    double mechanical = s.speed / m.polePairs;
    double accel = (torque - m.friction * mechanical - s.loadTorque) / m.inertia;
    s.id += h * did;
    s.iq += h * diq;
    s.speed += h * accel * m.polePairs;
    s.angle = wrap_angle(s.angle + h * s.speed);
  }
}

}  // namespace pmsm
