// Independent models of the fixed-point controllers, written step by step
// from their definitions in 128-bit integers with the KORA models of
// kora_reference.h: exact values, explicit clamps, no unsigned tricks.
// Each takes the state by reference and returns the output.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kora_reference.h"
#include "sweep_picker.h"

namespace ref {

// Gains and errors are in the controller's own format, Q31 or Q15, while integral is Q31 in both.
struct PIp {
  int64_t kp, ki;
  int kpShift, kiShift;
  int64_t integral, prevError;
};

struct PIpAW : PIp {
  int64_t lowerLimit, upperLimit;
  int limitFlag;
};

// The parallel integral: the two halved Q31 products scaled by 2^(kiShift+1).
inline int64_t pip_integral(const PIp& c, int64_t h1, int64_t h2) {
  // Each halved product lies within [-2^30, 2^30), so h1 + h2 still fits 32 bits before it is
  // scaled.
  return addscaledsat_f32(c.integral, h1 + h2, c.kiShift);
}

inline int64_t pip_f32(PIp& c, int64_t e) {
  int64_t p = shbisat(mulsat_f32(c.kp, e), c.kpShift, 32);
  c.integral = pip_integral(c, shr(mulsat_f32(e, c.ki), 1), shr(mulsat_f32(c.ki, c.prevError), 1));
  // The integral must read the previous error before this line replaces it; the other way round,
  // the step would count e twice.
  c.prevError = e;
  return addsat(p, c.integral, 32);
}

inline int64_t pip_f16(PIp& c, int64_t e) {
  int64_t p = shbisat(mulsat_f32f16f16(c.kp, e), c.kpShift, 32);
  c.integral =
      pip_integral(c, shr(mulsat_f32f16f16(e, c.ki), 1), shr(mulsat_f32f16f16(c.ki, c.prevError), 1));
  c.prevError = e;
  return rndsat_f16f32(addsat(p, c.integral, 32));
}

inline int64_t pipaw_f32(PIpAW& c, int64_t e) {
  int64_t p = shbisat(mulsat_f32(c.kp, e), c.kpShift, 32);
  int64_t i = pip_integral(c, shr(mulsat_f32(e, c.ki), 1), shr(mulsat_f32(c.ki, c.prevError), 1));
  c.prevError = e;
  // The upper test comes first: with lowerLimit > upperLimit, a value above upperLimit takes
  // upperLimit even if it is also below lowerLimit.
  c.integral = i > c.upperLimit ? c.upperLimit : i < c.lowerLimit ? c.lowerLimit : i;
  int64_t y = addsat(p, c.integral, 32);
  c.limitFlag = 1;
  if (y >= c.upperLimit) return c.upperLimit;
  if (y <= c.lowerLimit) return c.lowerLimit;
  c.limitFlag = 0;
  return y;
}

inline int64_t pipaw_f16(PIpAW& c, int64_t e) {
  int64_t p = shbisat(mulsat_f32f16f16(c.kp, e), c.kpShift, 32);
  int64_t i = pip_integral(c, shr(mulsat_f32f16f16(e, c.ki), 1), shr(mulsat_f32f16f16(c.ki, c.prevError), 1));
  c.prevError = e;
  i = std::min(i, c.upperLimit * 65536);
  c.integral = std::max(i, c.lowerLimit * 65536);
  int64_t y = rndsat_f16f32(addsat(p, c.integral, 32));
  c.limitFlag = 0;
  // Both tests run in turn, so with inverted limits the lower one has the last word, whereas
  // pipaw_f32 returns from its upper test. A value equal to a limit sets the flag too.
  if (y >= c.upperLimit) y = c.upperLimit, c.limitFlag = 1;
  if (y <= c.lowerLimit) y = c.lowerLimit, c.limitFlag = 1;
  return y;
}

struct PIr {
  int64_t cc1, cc2, acc, prevError;
  int shift;
};

struct PIrAW : PIr {
  int64_t upperLimit, lowerLimit;
};

inline int64_t pir_sum_f32(const PIr& c, int64_t e) {
  // The three terms are added in Wide and saturated once, so a partial sum beyond 32 bits can
  // still come back into range.
  return accsat_f32(Wide{mulsat_f32(c.prevError, c.cc2)} + mulsat_f32(e, c.cc1) + c.acc);
}
inline int64_t pir_sum_f16(const PIr& c, int64_t e) {
  return accsat_f32(Wide{mulsat_f32f16f16(c.prevError, c.cc2)} + mulsat_f32f16f16(e, c.cc1) + c.acc);
}

inline int64_t pir_f32(PIr& c, int64_t e) {
  c.acc = pir_sum_f32(c, e);
  c.prevError = e;
  // The shift applies to the output only. acc keeps the unshifted sum, and a saturated output does
  // not change it.
  return shlsat(c.acc, c.shift, 32);
}

inline int64_t pir_f16(PIr& c, int64_t e) {
  c.acc = pir_sum_f16(c, e);
  c.prevError = e;
  return rndsat_f16f32(shlsat(c.acc, c.shift, 32));
}

inline int64_t piraw_f32(PIrAW& c, int64_t e) {
  int64_t s = pir_sum_f32(c, e);
  c.prevError = e;
  // The limits are brought down to the scale of acc, which is the output before its shift: an
  // upper limit of 5 with shift 1 holds acc at 2 and the output at 4.
  c.acc = std::max(std::min(s, shr(c.upperLimit, c.shift)), shr(c.lowerLimit, c.shift));
  return shlsat(c.acc, c.shift, 32);
}

inline int64_t piraw_f16(PIrAW& c, int64_t e) {
  int64_t s = pir_sum_f16(c, e);
  c.prevError = e;
  // A Q15 limit times 2^16 is Q31, and 2^-shift takes it to the scale of acc: 0x1000 with shift 2
  // gives 0x4000000, which the output shift turns into 0x10000000. The shift must not exceed 16,
  // or the shift count here goes negative.
  c.acc = std::max(std::min(s, c.upperLimit * (int64_t{1} << (16 - c.shift))),
                   c.lowerLimit * (int64_t{1} << (16 - c.shift)));
  return rndsat_f16f32(shlsat(c.acc, c.shift, 32));
}

struct PID {
  int64_t kp, ki, kd, derivFilter;
  int kpShift, kiShift, kdShift;
  int64_t lowerLimit, upperLimit, integral, derivative, prevError;
  int limitFlag;
};

// The output limit of the PID, the lower test first.
inline int64_t pid_output_limit(PID& c, int64_t y) {
  c.limitFlag = 1;
  if (y <= c.lowerLimit) return c.lowerLimit;
  if (y >= c.upperLimit) return c.upperLimit;
  c.limitFlag = 0;
  return y;
}

inline int64_t pid_f32(PID& c, int64_t e) {
  // The shift is part of the divisor, so the full product is floored once. At kpShift 31 the
  // divisor is 1.
  int64_t p = clamp(floor_div(Wide{c.kp} * e, pow2(31 - c.kpShift)), 32);
  // The one product that leaves 64 bits (-2 x -1) wraps, as on the targets.
  Wide product = wrap(Wide{e + c.prevError} * c.ki, 64);
  Wide i = wrap(Wide{c.integral} + floor_div(product, pow2(31 - c.kiShift)), 64);
  c.integral = i < c.lowerLimit ? c.lowerLimit : i > c.upperLimit ? c.upperLimit : static_cast<int64_t>(i);
  Wide d =
      floor_div(Wide{e - c.prevError} * c.kd, pow2(31 - c.kdShift)) + mul_f32(c.derivFilter, c.derivative);
  c.derivative = clamp(d, 32);
  c.prevError = e;
  // I + D saturates before P is added, and the order shows: I = 0x7FFFFFFF, D = 0x10 and P = -0x10
  // give 0x7FFFFFEF, not 0x7FFFFFFF.
  return pid_output_limit(c, addsat(p, addsat(c.integral, c.derivative, 32), 32));
}

// x 2^n for n >= 0, floor(x / 2^-n) otherwise.
inline Wide scale2(Wide x, int n) { return n >= 0 ? x * pow2(n) : floor_div(x, pow2(-n)); }

inline int64_t pid_f16(PID& c, int64_t e) {
  // Q15 times Q15 is Q30; the extra 1 in the shift makes it Q31.
  int64_t p = shbisat(c.kp * e, c.kpShift + 1, 32);
  Wide i = Wide{c.integral} + scale2(wrap(Wide{e + c.prevError} * c.ki, 32), c.kiShift + 1);
  Wide lower = Wide{c.lowerLimit} * 65536, upper = Wide{c.upperLimit} * 65536;
  c.integral = static_cast<int64_t>(i < lower ? lower : i > upper ? upper : i);
  int64_t d32 = clamp(
      scale2(Wide{e - c.prevError} * c.kd, c.kdShift + 1) + mul_f32f16f16(c.derivative, c.derivFilter), 32);
  // The next call filters this rounded 16-bit value, while the output below still uses d32.
  c.derivative = rndsat_f16f32(d32);
  c.prevError = e;
  return pid_output_limit(c, rndsat_f16f32(addsat(p, addsat(c.integral, d32, 32), 32)));
}

}  // namespace ref
