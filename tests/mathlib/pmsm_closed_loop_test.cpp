// Closed-loop field-oriented control of a simulated motor in each number
// format: SpeedLoop -> CurrentLoop -> ParkInv -> ElimDcBusRip -> SvmStd drive
// the inverter, the phase currents come back through Clark and Park, and the
// back-EMF and tracking observers estimate the rotor angle beside the
// measured one. The speed must settle on the command and the estimated angle
// on the rotor's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "pmsm_control.h"
#include "pmsm_model.h"

namespace {

using pmsm::F16Format;
using pmsm::F32Format;
using pmsm::FLTFormat;

constexpr int kSteps = 6000;       // 0.6 s
constexpr int kSettled = 4000;     // from 0.4 s on, the loops are settled
constexpr double kSpeedCmd = 0.4;  // of full scale: 800 electrical rad/s
constexpr double kCurrentLimit = 0.4;

struct Outcome {
  double worstSpeedError = 0;  // of full scale, once settled
  double worstAngleError = 0;  // radians, once settled
  double earlyAngleError = 0;  // radians, worst in the first 50 ms
  double worstDuty = 0;        // the largest duty cycle seen
};

// The gains in real units (fractions of full scale, angles in radians),
// from the motor, the scaling and the bandwidths.
struct Design {
  pmsm::Motor motor;
  pmsm::Scale scale;
  double currentKp, currentKi;  // volt-fraction per current-fraction, per step
  double speedKp, speedKi;
  double modelA, modelB, modelCross;
  double trackKp, trackKi;  // speed-fraction per radian, per step

  Design() {
    double ts = scale.period, l = motor.inductance, r = motor.resistance;
    double perCurrent = scale.current / scale.voltage;
    double bandwidth = 2000;  // rad/s of the current loop
    currentKp = l * bandwidth * perCurrent;
    currentKi = r * bandwidth * perCurrent * ts;
    // Speed in fractions per second per q-current fraction.
    double plant =
        1.5 * motor.polePairs * motor.flux * motor.polePairs / motor.inertia * scale.current / scale.speed;
    double speedBandwidth = 50;
    speedKp = speedBandwidth / plant;
    speedKi = speedKp * speedBandwidth / 4 * ts / 2;  // the trapezoid's 1/2 folded in
    // Trapezoidal current model: i(k) = a i(k-1) + b (v(k) + v(k-1)).
    modelA = (2 * l - r * ts) / (2 * l + r * ts);
    modelB = ts / (2 * l + r * ts) / perCurrent;
    modelCross = ts / (2 * l + r * ts) * scale.speed * l;
    double pll = 200;  // rad/s, critically damped
    trackKp = 2 * pll / scale.speed;
    trackKi = pll * pll / scale.speed * ts;
  }
};

double angle_difference(double a, double b) { return std::abs(pmsm::wrap_angle(a - b)); }

template <class Fmt>
Outcome run_closed_loop() {
  using T = typename Fmt::T;
  const Design design;
  const double angleUnit = Fmt::kAngleUnit;
  const double ts = design.scale.period;

  typename Fmt::SpeedLoop speed{};
  Fmt::setFilter(speed.speedFilter, 2);
  Fmt::setPIpAW(speed.speedController, design.speedKp, design.speedKi, kCurrentLimit);
  speed.speedRamp.rampUp = Fmt::rampStep(kSpeedCmd / 1500);
  speed.speedRamp.rampDown = speed.speedRamp.rampUp;

  typename Fmt::V2 currentReq{}, currentMeas{};
  typename Fmt::CurrentLoop current{};
  Fmt::setPIrAW(current.controllerD, design.currentKp + design.currentKi, -design.currentKp, 1.0);
  Fmt::setPIrAW(current.controllerQ, design.currentKp + design.currentKi, -design.currentKp, 1.0);
  current.currentReq = &currentReq;
  current.currentMeas = &currentMeas;

  typename Fmt::Bemf bemf{};
  Fmt::setPIrAW(bemf.controllerD, 0.32, -0.3, 0.99);
  Fmt::setPIrAW(bemf.controllerQ, 0.32, -0.3, 0.99);
  bemf.iGain = Fmt::value(design.modelA);
  bemf.uGain = Fmt::value(design.modelB);
  // The estimate enters like a voltage, so the controllers converge on minus
  // the back-EMF; the angle error, from the ratio of its components, is the same.
  bemf.eGain = Fmt::value(design.modelB);
  bemf.wiGain = Fmt::value(design.modelCross);

  typename Fmt::Track track{};
  Fmt::setPIrAW(track.angleController, (design.trackKp + design.trackKi) * angleUnit,
                -design.trackKp * angleUnit, 0.99);
  Fmt::setIntegrator(track.angleIntegrator, design.scale.speed * ts / 2 / angleUnit);

  const T bus = Fmt::value(design.motor.busVoltage / design.scale.voltage);
  // With this index the inverter applies the commanded alpha/beta voltage.
  const T modIndex = Fmt::value(std::sqrt(3.0) / 2);
  const T speedCmd = Fmt::value(kSpeedCmd);

  pmsm::State motor;
  // The observer starts from 0 and has to find the rotor; its angle error,
  // an arc tangent, cannot tell an estimate half a turn off.
  motor.angle = 1.0;
  typename Fmt::V2 appliedVoltage{};  // alpha/beta of the last period, for the observer
  T estAngle{}, estSpeed{};
  Outcome outcome;
  for (int k = 0; k < kSteps; ++k) {
    auto phases = pmsm::phase_currents(motor);
    typename Fmt::V3 measured{Fmt::value(phases[0] / design.scale.current),
                              Fmt::value(phases[1] / design.scale.current),
                              Fmt::value(phases[2] / design.scale.current)};
    typename Fmt::V2 iAlphaBeta, sinCos, voltageDq, voltageAlphaBeta, normalised;
    Fmt::clark(&iAlphaBeta, &measured);
    Fmt::sincos(Fmt::angle(motor.angle), &sinCos);
    Fmt::park(&currentMeas, &sinCos, &iAlphaBeta);

    T frameError = Fmt::bemf(&iAlphaBeta, &appliedVoltage, estSpeed, estAngle, &bemf);
    Fmt::track(frameError, &estAngle, &estSpeed, &track);
    double angleError = angle_difference(Fmt::radians(estAngle), motor.angle);
    if (k >= kSettled) {
      outcome.worstSpeedError =
          std::max(outcome.worstSpeedError, std::abs(motor.speed / design.scale.speed - kSpeedCmd));
      outcome.worstAngleError = std::max(outcome.worstAngleError, angleError);
    } else if (k < 500) {
      outcome.earlyAngleError = std::max(outcome.earlyAngleError, angleError);
    }

    Fmt::speedLoop(speedCmd, Fmt::value(motor.speed / design.scale.speed), &currentReq, &speed);
    Fmt::currentLoop(bus, &voltageDq, &current);
    Fmt::parkInv(&voltageAlphaBeta, &sinCos, &voltageDq);
    Fmt::elimDcBusRip(&normalised, &voltageAlphaBeta, bus, modIndex);
    typename Fmt::V3 duty;
    Fmt::svm(&duty, &normalised);
    std::array<double, 3> dutyReal{Fmt::real(duty.first), Fmt::real(duty.second), Fmt::real(duty.third)};
    for (double d : dutyReal) outcome.worstDuty = std::max(outcome.worstDuty, d);
    appliedVoltage = voltageAlphaBeta;

    pmsm::advance(design.motor, motor, pmsm::inverter_alpha_beta(dutyReal, design.motor.busVoltage), ts);
  }
  return outcome;
}

template <class Fmt>
void expect_tracking(double speedBound, double angleBound) {
  Outcome o = run_closed_loop<Fmt>();
  EXPECT_LT(o.worstSpeedError, speedBound);
  EXPECT_LT(o.worstAngleError, angleBound) << "at start-up " << o.earlyAngleError;
  // The estimate starts 1 rad off: it converged rather than never left.
  EXPECT_GT(o.earlyAngleError, 0.9);
  EXPECT_LE(o.worstDuty, 1.0);
}

// Settled, the estimate lags the rotor by about 0.04 rad at 800 rad/s (half a
// period's turn) in every format.
TEST(PmsmClosedLoop, F32TracksSpeedAndAngle) { expect_tracking<F32Format>(0.005, 0.06); }
TEST(PmsmClosedLoop, F16TracksSpeedAndAngle) { expect_tracking<F16Format>(0.005, 0.06); }
TEST(PmsmClosedLoop, FLTTracksSpeedAndAngle) { expect_tracking<FLTFormat>(0.005, 0.06); }

}  // namespace
