// The library's field-oriented control chain in one number format, for the
// closed-loop tests: each Format binds the C functions of its format and
// converts real values (fractions of full scale; FLT angles in radians) to
// and from the format.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "peltra_bemfobsrvdq.h"
#include "peltra_currentloop.h"
#include "peltra_speedloop.h"
#include "peltra_trackobsrv.h"
#include "telvo_sincos.h"
#include "voska_clark.h"
#include "voska_elimdcbusrip.h"
#include "voska_park.h"
#include "voska_svmstd.h"

namespace pmsm {

// A gain as fraction x 2^shift with the fraction in [0.5, 1).
struct ShiftedGain {
  double fraction;
  int16_t shift;
};

// frexp does the split: 10 gives 0.625 with shift 4, and 0.1 gives 0.8 with shift -3. A gain of 0
// gives 0 and 0, and a negative gain keeps its sign in the fraction.
inline ShiftedGain shifted(double gain) {
  int exponent = 0;
  double fraction = std::frexp(gain, &exponent);
  return {fraction, static_cast<int16_t>(exponent)};
}

// Q31: a raw x stands for x / 2^31, so values cover [-1, 1) of full scale and angles [-pi, pi).
// The Formats share the names of their aliases and functions, which lets one template run the
// closed loop on each of them.
struct F32Format {
  using T = F32;
  using V2 = OXLEN_Vector2_F32;
  using V3 = OXLEN_Vector3_F32;
  using SpeedLoop = PELTRA_SpeedLoopParams_F32;
  using CurrentLoop = PELTRA_CurrentLoopParams_F32;
  using Bemf = PELTRA_BemfObsrvDQParams_F32;
  using Track = PELTRA_TrackObsrvParams_F32;
  static constexpr double kOne = 0x1p31;
  // The closed loop designs its angle gains per radian. It multiplies the tracking controller's
  // gains by this unit and divides the integrator's gain by it, so one design serves angles in
  // half turns and in radians.
  static constexpr double kAngleUnit = std::numbers::pi;  // radians of the angle 1.0

  // Rounds to the nearest step, then saturates: 1.0 would be 2^31 and becomes 0x7FFFFFFF, while
  // -1.0 is exact. The bounds need a long wider than 32 bits, and x * 2^31 must itself fit a long
  // because the clamp comes after the rounding.
  static T value(double x) {
    return static_cast<T>(std::clamp(std::lround(x * kOne), -(1l << 31), (1l << 31) - 1));
  }
  static double real(T x) { return x / kOne; }
  // Wraps where value() saturates, because an angle past half a turn is the same angle seen from
  // the other side: 1.5 pi becomes 0xC0000000, which reads as -0.5 pi, and pi becomes -pi. The
  // unsigned cast drops whole turns modulo 2^32.
  static T angle(double radians) {
    return static_cast<T>(
        static_cast<uint32_t>(static_cast<int64_t>(std::llround(radians / std::numbers::pi * kOne))));
  }
  static double radians(T x) { return x / kOne * std::numbers::pi; }
  // The speed ramp of the F32 loop works in the loop's format.
  static F32 rampStep(double x) { return value(x); }

  static void sincos(T a, V2* out) { TELVO_SinCos_F32(a, out, &f32telvoSinCosCoef); }
  static void clark(V2* out, const V3* in) { VOSKA_Clark_F32(out, in); }
  static void park(V2* out, const V2* sc, const V2* in) { VOSKA_Park_F32(out, sc, in); }
  static void parkInv(V2* out, const V2* sc, const V2* in) { VOSKA_ParkInv_F32(out, sc, in); }
  static void elimDcBusRip(V2* out, const V2* in, T bus, T modIndex) {
    VOSKA_ElimDcBusRipParams_F32 p{bus, modIndex};
    VOSKA_ElimDcBusRip_F32(out, in, &p);
  }
  static unsigned svm(V3* out, const V2* in) { return VOSKA_SvmStd_F32(out, in); }
  static void speedLoop(T cmd, T meas, V2* out, SpeedLoop* p) {
    PELTRA_SpeedLoopDebug_F32(cmd, meas, out, p);
  }
  // The currents are not arguments: p holds the pointers currentReq and currentMeas, which must be
  // set before the first call and whose targets must outlive the loop.
  static void currentLoop(T bus, V2* out, CurrentLoop* p) { PELTRA_CurrentLoop_F32(bus, out, p); }
  // In the closed loop w and a are the estimates track left one step earlier, since bemf runs
  // first; the error returned here is then the input of track.
  static T bemf(const V2* i, const V2* u, T w, T a, Bemf* p) { return PELTRA_BemfObsrvDQ_F32(i, u, w, a, p); }
  static void track(T e, T* a, T* w, Track* p) { PELTRA_TrackObsrv_F32(e, a, w, p); }

  // The shifts admit gains beyond the fraction's range: the speed loop's kp of 1.667 is stored as
  // 0.8333 with shift 1. The whole struct is assigned, so a call in mid-run would also zero its
  // last three members. The lower limit comes before the upper one.
  static void setPIpAW(TELVO_ControllerPIpAWParams_F32& c, double kp, double ki, double limit) {
    ShiftedGain p = shifted(kp), i = shifted(ki);
    c = {value(p.fraction), value(i.fraction), p.shift, i.shift, value(-limit), value(limit), 0, 0, 0};
  }
  // Both gains go in without a shift, so they must lie in [-1, 1) or value() saturates them; the
  // current loop passes 0.4375 and -0.4167. The limits are in the opposite order to setPIpAW,
  // upper first.
  static void setPIrAW(TELVO_ControllerPIrAWParams_F32& c, double cc1, double cc2, double limit) {
    c = {value(cc1), value(cc2), 0, 0, value(limit), value(-limit), 0};
  }
  static void setFilter(RUNDA_FilterMAParams_F32& f, int windowShift) { f = {0, uint16_t(windowShift)}; }
  static void setIntegrator(TELVO_IntegratorTRParams_F32& g, double gain) { g = {0, 0, value(gain), 0}; }
};

// Q15: one step is 1/32768 of full scale, about 0.06 rad/s for the closed loop's 2000 rad/s.
struct F16Format {
  using T = F16;
  using V2 = OXLEN_Vector2_F16;
  using V3 = OXLEN_Vector3_F16;
  using SpeedLoop = PELTRA_SpeedLoopParams_F16;
  using CurrentLoop = PELTRA_CurrentLoopParams_F16;
  using Bemf = PELTRA_BemfObsrvDQParams_F16;
  using Track = PELTRA_TrackObsrvParams_F16;
  static constexpr double kOne = 0x1p15;
  static constexpr double kAngleUnit = std::numbers::pi;

  static T value(double x) { return static_cast<T>(std::clamp(std::lround(x * kOne), -32768l, 32767l)); }
  static double real(T x) { return x / kOne; }
  // Wraps modulo 2^16, so pi becomes -32768, which is -pi.
  static T angle(double radians) {
    return static_cast<T>(
        static_cast<uint16_t>(static_cast<int64_t>(std::llround(radians / std::numbers::pi * kOne))));
  }
  static double radians(T x) { return x / kOne * std::numbers::pi; }
  // The F16 loop ramps its command in Q31.
  static F32 rampStep(double x) { return F32Format::value(x); }

  static void sincos(T a, V2* out) { TELVO_SinCos_F16(a, out, &f16telvoSinCosCoef); }
  static void clark(V2* out, const V3* in) { VOSKA_Clark_F16(out, in); }
  static void park(V2* out, const V2* sc, const V2* in) { VOSKA_Park_F16(out, sc, in); }
  static void parkInv(V2* out, const V2* sc, const V2* in) { VOSKA_ParkInv_F16(out, sc, in); }
  static void elimDcBusRip(V2* out, const V2* in, T bus, T modIndex) {
    VOSKA_ElimDcBusRipParams_F16 p{bus, modIndex};
    VOSKA_ElimDcBusRip_F16(out, in, &p);
  }
  static unsigned svm(V3* out, const V2* in) { return VOSKA_SvmStd_F16(out, in); }
  static void speedLoop(T cmd, T meas, V2* out, SpeedLoop* p) {
    PELTRA_SpeedLoopDebug_F16(cmd, meas, out, p);
  }
  static void currentLoop(T bus, V2* out, CurrentLoop* p) { PELTRA_CurrentLoop_F16(bus, out, p); }
  static T bemf(const V2* i, const V2* u, T w, T a, Bemf* p) { return PELTRA_BemfObsrvDQ_F16(i, u, w, a, p); }
  static void track(T e, T* a, T* w, Track* p) { PELTRA_TrackObsrv_F16(e, a, w, p); }

  // Here the shift also preserves precision: the speed loop's ki of 0.00104 would be only 34 steps
  // of Q15, but as 0.5333 with shift -9 its fraction is 17476 steps.
  static void setPIpAW(TELVO_ControllerPIpAWParams_F16& c, double kp, double ki, double limit) {
    ShiftedGain p = shifted(kp), i = shifted(ki);
    c = {value(p.fraction), value(i.fraction), p.shift, i.shift, value(-limit), value(limit), 0, 0, 0};
  }
  static void setPIrAW(TELVO_ControllerPIrAWParams_F16& c, double cc1, double cc2, double limit) {
    c = {value(cc1), value(cc2), 0, 0, value(limit), value(-limit), 0};
  }
  static void setFilter(RUNDA_FilterMAParams_F16& f, int windowShift) { f = {0, uint16_t(windowShift)}; }
  static void setIntegrator(TELVO_IntegratorTRParams_F16& g, double gain) { g = {0, 0, value(gain), 0}; }
};

struct FLTFormat {
  using T = FLT;
  using V2 = OXLEN_Vector2_FLT;
  using V3 = OXLEN_Vector3_FLT;
  using SpeedLoop = PELTRA_SpeedLoopParams_FLT;
  using CurrentLoop = PELTRA_CurrentLoopParams_FLT;
  using Bemf = PELTRA_BemfObsrvDQParams_FLT;
  using Track = PELTRA_TrackObsrvParams_FLT;
  static constexpr double kAngleUnit = 1.0;

  static T value(double x) { return static_cast<T>(x); }
  static double real(T x) { return x; }
  // Nothing is wrapped here; the closed loop passes angles in [-pi, pi) and compares the estimates
  // modulo a turn.
  static T angle(double radians) { return static_cast<T>(radians); }
  static double radians(T x) { return x; }
  static FLT rampStep(double x) { return value(x); }

  static void sincos(T a, V2* out) { TELVO_SinCos_FLT(a, out, &flttelvoSinCosCoef); }
  static void clark(V2* out, const V3* in) { VOSKA_Clark_FLT(out, in); }
  static void park(V2* out, const V2* sc, const V2* in) { VOSKA_Park_FLT(out, sc, in); }
  static void parkInv(V2* out, const V2* sc, const V2* in) { VOSKA_ParkInv_FLT(out, sc, in); }
  static void elimDcBusRip(V2* out, const V2* in, T bus, T modIndex) {
    VOSKA_ElimDcBusRipParams_FLT p{bus, modIndex};
    VOSKA_ElimDcBusRip_FLT(out, in, &p);
  }
  static unsigned svm(V3* out, const V2* in) { return VOSKA_SvmStd_FLT(out, in); }
  static void speedLoop(T cmd, T meas, V2* out, SpeedLoop* p) {
    PELTRA_SpeedLoopDebug_FLT(cmd, meas, out, p);
  }
  static void currentLoop(T bus, V2* out, CurrentLoop* p) { PELTRA_CurrentLoop_FLT(bus, out, p); }
  static T bemf(const V2* i, const V2* u, T w, T a, Bemf* p) { return PELTRA_BemfObsrvDQ_FLT(i, u, w, a, p); }
  static void track(T e, T* a, T* w, Track* p) { PELTRA_TrackObsrv_FLT(e, a, w, p); }

  // A float holds gains of either size directly, so this struct has no shifts to fill.
  static void setPIpAW(TELVO_ControllerPIpAWParams_FLT& c, double kp, double ki, double limit) {
    c = {value(kp), value(ki), value(-limit), value(limit), 0, 0, 0};
  }
  static void setPIrAW(TELVO_ControllerPIrAWParams_FLT& c, double cc1, double cc2, double limit) {
    c = {value(cc1), value(cc2), 0, 0, value(limit), value(-limit)};
  }
  // The float filter takes the factor itself instead of the shift: a windowShift of 2 becomes
  // 0.25.
  static void setFilter(RUNDA_FilterMAParams_FLT& f, int windowShift) {
    f = {0, value(1.0 / (1 << windowShift))};
  }
  static void setIntegrator(TELVO_IntegratorTRParams_FLT& g, double gain) { g = {0, 0, value(gain)}; }
};

}  // namespace pmsm
