/* Vectors of the PID controller with anti-windup: the documented terms,
 * limits in either order, sweeps over every shift, and a closed loop into
 * the limit. */
#include "telvo_controllerpidpaw.h"
#include "kora.h"
#include "stateful_vectors.h"

/* The derivative and previous error in are left off the line, which would
 * not fit; they follow from the sweep's sequence. */
static void case32(TELVO_ControllerPIDpAWParams_F32* c, F32 e) {
  oxvec_case("TELVO_ControllerPIDpAW_F32");
  oxvec_in32(c->kp);
  oxvec_in32(c->ki);
  oxvec_in32(c->kd);
  oxvec_in32(c->derivFilter);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in16(c->kdShift);
  oxvec_in32(c->lowerLimit);
  oxvec_in32(c->upperLimit);
  oxvec_in32(c->integral);
  oxvec_in32(e);
  /* The call updates c in place, so the integral it starts from has to be on the line before it,
     and the fields printed after it are the new state. */
  oxvec_out32(TELVO_ControllerPIDpAW_F32(e, c));
  oxvec_out32(c->integral);
  oxvec_out32(c->derivative);
  oxvec_out16(c->limitFlag);
  oxvec_end();
}

/* Unlike case32, this line also holds derivative and prevError, so the state behind the derivative
   term can be read from the line itself. The integral is 32 bits wide here too, although the
   gains, limits and error have 16. */
static void case16(TELVO_ControllerPIDpAWParams_F16* c, F16 e) {
  oxvec_case("TELVO_ControllerPIDpAW_F16");
  oxvec_in16(c->kp);
  oxvec_in16(c->ki);
  oxvec_in16(c->kd);
  oxvec_in16(c->derivFilter);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in16(c->kdShift);
  oxvec_in16(c->lowerLimit);
  oxvec_in16(c->upperLimit);
  oxvec_in32(c->integral);
  oxvec_in16(c->derivative);
  oxvec_in16(c->prevError);
  oxvec_in16(e);
  oxvec_out16(TELVO_ControllerPIDpAW_F16(e, c));
  oxvec_out32(c->integral);
  oxvec_out16(c->derivative);
  oxvec_out16(c->limitFlag);
  oxvec_end();
}

/* Pins edge results of the proportional, integral and derivative terms through the state each call
   leaves behind. The initialisers are positional, so reordering the struct's fields could change
   these cases without a compile error. */
static void documented(void) {
  TELVO_ControllerPIDpAWParams_F32 p = {INT32_MIN, 0, 0, 0, 0, 0, 0, INT32_MIN, INT32_MAX, 0, 0, 0, 0};
  TELVO_ControllerPIDpAWParams_F32 i = {0,         0x40000000, 0, 0, 0,          0, 0,
                                        INT32_MIN, INT32_MAX,  0, 0, 0x20000000, 0};
  TELVO_ControllerPIDpAWParams_F32 wrap = {0,           INT32_MIN,  0, 0, 0,         0, 0,
                                           -0x40000000, 0x40000000, 0, 0, INT32_MIN, 0};
  TELVO_ControllerPIDpAWParams_F16 d = {-0x1000, 0, 0x2000, 0, 0, 0, 1, INT16_MIN, INT16_MAX, 0, 0, 1, 0};
  case32(&p, INT32_MIN);
  /* kp and the error are both -1 as fractions, so their product +1 is one step above INT32_MAX.
     The flag is set although the limits span the whole F32 range. */
  stateful_check(p.limitFlag == 1);
  case32(&i, 0x20000000);
  /* The error and prevError both count: 0.5 * (0.25 + 0.25) = 0.25, which is 0x20000000. */
  stateful_check(i.integral == 0x20000000);
  case32(&wrap, INT32_MIN);
  /* ki, the error and prevError are all -1, so the true increment is +2. The integral still ends
     on the lower limit, -0.5, which tells wrapping from saturation: a saturated sum would end on
     the upper one. */
  stateful_check(wrap.integral == -0x40000000);
  case16(&d, 4);
  /* kd is 0.25, doubled by kdShift 1 to 0.5, and the error steps from 1 to 4: 0.5 * 3 = 1.5, which
     is kept as 2. */
  stateful_check(d.derivative == 2);
}

/* Limits 0.25 > 0.125: F32 and F16 test the lower limit first. */
static void inverted_limits(void) {
  static const F32 integrals[] = {0x40000000, 0x20000000, 0x1999999A, 0x10000000, 0, -0x40000000};
  unsigned k;
  for (k = 0; k < sizeof integrals / sizeof integrals[0]; ++k) {
    /* Both structs are rebuilt in each pass because a call overwrites the integral. With zero
       gains and zero error, only the clamp can move it. */
    TELVO_ControllerPIDpAWParams_F32 c = {0, 0, 0, 0, 0, 0, 0, 0x20000000, 0x10000000, 0, 0, 0, 0};
    TELVO_ControllerPIDpAWParams_F16 h = {0, 0, 0, 0, 0, 0, 0, 0x2000, 0x1000, 0, 0, 0, 0};
    c.integral = integrals[k];
    h.integral = integrals[k];
    case32(&c, 0);
    /* An integral of 0x1999999A lies below the lower limit and becomes 0x20000000, with no second
       clamp to the upper one. 0x20000000 itself is not below it, so the upper test takes it to
       0x10000000. */
    stateful_check(c.integral == (integrals[k] < 0x20000000 ? 0x20000000 : 0x10000000));
    case16(&h, 0);
    stateful_check(h.integral == c.integral);
  }
}

/* The order of the picks decides which value each field gets, so moving one line changes the
   vectors that follow. The limits are picked independently and can come out in either order. */
static void sweeps(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_ControllerPIDpAW_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIDpAWParams_F32 c;
    c.kp = oxvec_pick32();
    c.ki = oxvec_pick32();
    c.kd = oxvec_pick32();
    c.derivFilter = oxvec_pick32();
    c.kpShift = stateful_shift(-32, 31);
    c.kiShift = stateful_shift(-32, 31);
    c.kdShift = stateful_shift(-32, 31);
    c.lowerLimit = oxvec_pick32();
    c.upperLimit = oxvec_pick32();
    c.integral = oxvec_pick32();
    c.derivative = oxvec_pick32();
    c.prevError = oxvec_pick32();
    case32(&c, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_ControllerPIDpAW_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIDpAWParams_F16 c;
    c.kp = oxvec_pick16();
    c.ki = oxvec_pick16();
    c.kd = oxvec_pick16();
    c.derivFilter = oxvec_pick16();
    c.kpShift = stateful_shift(-32, 30);
    c.kiShift = stateful_shift(-32, 30);
    c.kdShift = stateful_shift(-32, 30);
    c.lowerLimit = oxvec_pick16();
    c.upperLimit = oxvec_pick16();
    c.integral = oxvec_pick32();
    c.derivative = oxvec_pick16();
    c.prevError = oxvec_pick16();
    case16(&c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

/* kp 1.5, ki 0.0127, kd 0.5 with a derivative pole of 0.25, output
 * limited to +-0.5. */
static void closed_loop(void) {
  TELVO_ControllerPIDpAWParams_F32 c = {0x60000000,  0x68000000, 0x40000000, 0x20000000, 1, -6, 0,
                                        -0x40000000, 0x40000000, 0,          0,          0, 0};
  TELVO_ControllerPIDpAWParams_F16 d = {0x6000,  0x6800, 0x4000, 0x2000, 1, -6, 0,
                                        -0x4000, 0x4000, 0,      0,      0, 0};
  F32 y32 = 0;
  F16 y16 = 0;
  int step;
  for (step = 0; step < STATEFUL_LOOP_STEPS; ++step) {
    /* The setpoint is 0.75 for the first half of the run and 0.25 for the rest. */
    F32 r32 = step < STATEFUL_LOOP_STEPS / 2 ? 0x60000000 : 0x20000000;
    F32 u32;
    F16 u16;
    /* Loop lines carry outputs only, since the inputs follow from the start state and the earlier
       steps. */
    oxvec_case("TELVO_ControllerPIDpAW_F32 loop");
    u32 = TELVO_ControllerPIDpAW_F32(KORA_SubSat_F32(r32, y32), &c);
    oxvec_out32(u32);
    oxvec_out32(c.integral);
    oxvec_out32(c.derivative);
    oxvec_out16(c.limitFlag);
    stateful_check(c.integral <= c.upperLimit);
    oxvec_end();
    /* The plant moves after the controller has run, so each error uses the output of the step
       before. The F32 and F16 loops keep separate plants and do not feed each other. */
    y32 = stateful_plant32(y32, u32);
    oxvec_case("TELVO_ControllerPIDpAW_F16 loop");
    u16 = TELVO_ControllerPIDpAW_F16(KORA_SubSat_F16(KORA_Trunc_F16F32(r32), y16), &d);
    oxvec_out16(u16);
    oxvec_out32(d.integral);
    oxvec_out16(d.derivative);
    oxvec_out16(d.limitFlag);
    oxvec_end();
    y16 = stateful_plant16(y16, u16);
  }
}

void oxvec_group_telvo_controllerpidpaw(void) {
  documented();
  inverted_limits();
  sweeps();
  closed_loop();
}
