/* Vectors of the parallel PI controller: the documented edge values, sweeps
 * over gains, shifts and states, and a closed loop. */
#include "telvo_controllerpip.h"
#include "kora.h"
#include "stateful_vectors.h"

/* Drives the F32 and F16 forms of the controller through one-call cases and through a feedback
   loop, and records what each call returns and leaves in its state. The two case helpers print the
   gains, shifts and old state, make the call, then print the new state, so that order must hold.
   The fixed cases and the sweeps go through these helpers, while the closed loop calls the
   controller directly and carries its state from step to step. */
static void case32(TELVO_ControllerPIpParams_F32* c, F32 e) {
  oxvec_case("TELVO_ControllerPIp_F32");
  oxvec_in32(c->kp);
  oxvec_in32(c->ki);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in32(c->integral);
  oxvec_in32(c->prevError);
  oxvec_in32(e);
  oxvec_out32(TELVO_ControllerPIp_F32(e, c));
  oxvec_out32(c->integral);
  oxvec_out32(c->prevError);
  oxvec_end();
}

static void case16(TELVO_ControllerPIpParams_F16* c, F16 e) {
  oxvec_case("TELVO_ControllerPIp_F16");
  oxvec_in16(c->kp);
  oxvec_in16(c->ki);
  oxvec_in16(c->kpShift);
  oxvec_in16(c->kiShift);
  oxvec_in32(c->integral);
  oxvec_in16(c->prevError);
  oxvec_in16(e);
  oxvec_out16(TELVO_ControllerPIp_F16(e, c));
  oxvec_out32(c->integral);
  oxvec_out16(c->prevError);
  oxvec_end();
}

static void documented(void) {
  TELVO_ControllerPIpParams_F32 c = {INT32_MIN, INT32_MIN, 0, -1, 0, 0};
  TELVO_ControllerPIpParams_F16 d = {0, 0, 0, 0, 0x7FFF8000, 0};
  int16_t shift;
  case32(&c, INT32_MIN);
  /* ki and the error are both -1, so the product saturates to 0x7FFFFFFF before kiShift -1 halves
     it, giving 0x3FFFFFFF. Shifting first would give 0x40000000. */
  stateful_check(c.integral == 0x3FFFFFFF);
  for (shift = -2; shift <= 1; ++shift) {
    TELVO_ControllerPIpParams_F32 t = {0, 0x40000000, 0, 0, 0, 0x20000000};
    t.kiShift = shift;
    case32(&t, 0x20000000);
    /* 0.5 * (0.25 + 0.25) is 0x20000000 before the shift, so shifts -2 to 1 give 0x08000000,
       0x10000000, 0x20000000 and 0x40000000. The test splits on the sign because C does not define
       a shift by a negative count. */
    stateful_check(t.integral == (shift >= 0 ? 0x20000000 << shift : 0x20000000 >> -shift));
  }
  /* With zero gains the output comes from the integral alone. Its low half is exactly half an F16
     step, first above the largest F16 value and then above zero. */
  case16(&d, 0);
  d.integral = 0x00008000;
  case16(&d, 0);
  TELVO_ControllerPIpSetState_F16(-0x1234, &d);
  /* The F16 state lands in the upper half of the 32-bit integral: -0x1234 * 0x10000 = -0x12340000. */
  stateful_check(d.integral == -0x12340000 && d.prevError == 0);
  TELVO_ControllerPIpInit_F32(&c);
  /* Init clears the state that the first case left behind but keeps the gains. */
  stateful_check(c.integral == 0 && c.prevError == 0 && c.kp == INT32_MIN);
}

static void sweeps(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_ControllerPIp_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIpParams_F32 c;
    c.kp = oxvec_pick32();
    c.ki = oxvec_pick32();
    c.kpShift = stateful_shift(-31, 31);
    c.kiShift = stateful_shift(-31, 31);
    c.integral = oxvec_pick32();
    c.prevError = oxvec_pick32();
    case32(&c, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_ControllerPIp_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIpParams_F16 c;
    c.kp = oxvec_pick16();
    c.ki = oxvec_pick16();
    c.kpShift = stateful_shift(-15, 15);
    /* kiShift keeps the wide range of the F32 sweep, as the integral has 32 bits in both forms.
       kpShift is held to 15 either way. */
    c.kiShift = stateful_shift(-31, 31);
    c.integral = oxvec_pick32();
    c.prevError = oxvec_pick16();
    case16(&c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

/* A step of 0.75 on the plant: without anti-windup the integral keeps what
 * the overshoot fed it. */
static void closed_loop(void) {
  /* The gains are 0.75 * 2 = 1.5 for kp and 0.1015625 / 16, about 0.0063, for ki. */
  TELVO_ControllerPIpParams_F32 c = {0x60000000, 0x0D000000, 1, -4, 0, 0};
  TELVO_ControllerPIpParams_F16 d = {0x6000, 0x0D00, 1, -4, 0, 0};
  F32 y32 = 0;
  F16 y16 = 0;
  int step;
  for (step = 0; step < STATEFUL_LOOP_STEPS; ++step) {
    F32 u32;
    F16 u16;
    oxvec_case("TELVO_ControllerPIp_F32 loop");
    u32 = TELVO_ControllerPIp_F32(KORA_SubSat_F32(0x60000000, y32), &c);
    oxvec_out32(u32);
    oxvec_out32(c.integral);
    oxvec_end();
    y32 = stateful_plant32(y32, u32);
    oxvec_case("TELVO_ControllerPIp_F16 loop");
    u16 = TELVO_ControllerPIp_F16(KORA_SubSat_F16(0x6000, y16), &d);
    oxvec_out16(u16);
    oxvec_out32(d.integral);
    oxvec_end();
    y16 = stateful_plant16(y16, u16);
  }
}

void oxvec_group_telvo_controllerpip(void) {
  documented();
  sweeps();
  closed_loop();
}
