/* Vectors of the parallel PI controller with anti-windup: the clamps with
 * limits in either order, sweeps, and a closed loop that runs into the
 * upper limit and comes off it. */
#include "telvo_controllerpipaw.h"
#include "kora.h"
#include "stateful_vectors.h"

static void case32(TELVO_ControllerPIpAWParams_F32* c, F32 e) {
  oxvec_case("TELVO_ControllerPIpAW_F32");
  oxvec_in32(c->kp);
  oxvec_in32(c->ki);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in32(c->lowerLimit);
  oxvec_in32(c->upperLimit);
  oxvec_in32(c->integral);
  oxvec_in32(c->prevError);
  oxvec_in32(e);
  oxvec_out32(TELVO_ControllerPIpAW_F32(e, c));
  oxvec_out32(c->integral);
  oxvec_out16(c->limitFlag);
  oxvec_end();
}

static void case16(TELVO_ControllerPIpAWParams_F16* c, F16 e) {
  oxvec_case("TELVO_ControllerPIpAW_F16");
  oxvec_in16(c->kp);
  oxvec_in16(c->ki);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in16(c->lowerLimit);
  oxvec_in16(c->upperLimit);
  oxvec_in32(c->integral);
  oxvec_in16(c->prevError);
  oxvec_in16(e);
  oxvec_out16(TELVO_ControllerPIpAW_F16(e, c));
  oxvec_out32(c->integral);
  oxvec_out16(c->limitFlag);
  oxvec_end();
}

/* Limits 0.25 > 0.125 and a proportional part of half the error. */
static void inverted_limits(void) {
  static const F32 errors[] = {0x40000000, 0, -0x20000000, -0x26666666, -0x40000000, INT32_MIN};
  unsigned i;
  for (i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
    TELVO_ControllerPIpAWParams_F32 c = {0x40000000, 0, 0, 0, 0x20000000, 0x10000000, 0, 0, 0};
    TELVO_ControllerPIpAWParams_F16 d = {0x4000, 0, 0, 0, 0x2000, 0x1000, 0, 0, 0};
    case32(&c, errors[i]);
    stateful_check(c.integral == 0x20000000 && c.limitFlag == 1);
    case16(&d, KORA_Trunc_F16F32(errors[i]));
    stateful_check(d.integral == 0x20000000 && d.limitFlag == 1);
  }
}

static void sweeps(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_ControllerPIpAW_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIpAWParams_F32 c;
    c.kp = oxvec_pick32();
    c.ki = oxvec_pick32();
    c.kpShift = stateful_shift(-31, 31);
    c.kiShift = stateful_shift(-31, 31);
    c.lowerLimit = oxvec_pick32();
    c.upperLimit = oxvec_pick32();
    c.integral = oxvec_pick32();
    c.prevError = oxvec_pick32();
    case32(&c, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_ControllerPIpAW_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIpAWParams_F16 c;
    c.kp = oxvec_pick16();
    c.ki = oxvec_pick16();
    c.kpShift = stateful_shift(-15, 15);
    c.kiShift = stateful_shift(-31, 31);
    c.lowerLimit = oxvec_pick16();
    c.upperLimit = oxvec_pick16();
    c.integral = oxvec_pick32();
    c.prevError = oxvec_pick16();
    case16(&c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

/* A step of 0.75 with the output limited to +-0.5: the output sits on the
 * limit with the flag set while the integral is held at the limit, then the
 * setpoint drops and the output leaves the limit at once. */
static void closed_loop(void) {
  TELVO_ControllerPIpAWParams_F32 c = {0x60000000, 0x0D000000, 1, -4, -0x40000000, 0x40000000, 0, 0, 0};
  TELVO_ControllerPIpAWParams_F16 d = {0x6000, 0x0D00, 1, -4, -0x4000, 0x4000, 0, 0, 0};
  F32 y32 = 0;
  F16 y16 = 0;
  int step;
  for (step = 0; step < STATEFUL_LOOP_STEPS; ++step) {
    F32 r32 = step < STATEFUL_LOOP_STEPS / 2 ? 0x60000000 : 0x20000000;
    F32 u32;
    F16 u16;
    oxvec_case("TELVO_ControllerPIpAW_F32 loop");
    u32 = TELVO_ControllerPIpAW_F32(KORA_SubSat_F32(r32, y32), &c);
    oxvec_out32(u32);
    oxvec_out32(c.integral);
    oxvec_out16(c.limitFlag);
    stateful_check(c.integral <= c.upperLimit);
    oxvec_end();
    y32 = stateful_plant32(y32, u32);
    oxvec_case("TELVO_ControllerPIpAW_F16 loop");
    u16 = TELVO_ControllerPIpAW_F16(KORA_SubSat_F16(KORA_Trunc_F16F32(r32), y16), &d);
    oxvec_out16(u16);
    oxvec_out32(d.integral);
    oxvec_out16(d.limitFlag);
    oxvec_end();
    y16 = stateful_plant16(y16, u16);
  }
}

void oxvec_group_telvo_controllerpipaw(void) {
  inverted_limits();
  sweeps();
  closed_loop();
}
