/* Vectors of the recurrent PI controller with anti-windup: the accumulator
 * bound in its own scale, limits in either order, sweeps, and a closed loop
 * into the limit. */
#include "telvo_controllerpiraw.h"
#include "kora.h"
#include "stateful_vectors.h"

/* Checks the recurrent controller with output limits in F32 and F16, with attention to how the
   limits act on the accumulator. The case helpers print the parameters and old state, make the
   call, then print the new accumulator, which later calls on the same struct build on. Fixed cases
   pin the bound itself, the sweeps draw the limits in either order, and the closed loop drives the
   controller into its limit and then lowers the setpoint. */
static void case32(TELVO_ControllerPIrAWParams_F32* c, F32 e) {
  oxvec_case("TELVO_ControllerPIrAW_F32");
  oxvec_in32(c->cc1);
  oxvec_in32(c->cc2);
  oxvec_in32(c->acc);
  oxvec_in32(c->prevError);
  oxvec_in32(c->upperLimit);
  oxvec_in32(c->lowerLimit);
  oxvec_in16(c->shift);
  oxvec_in32(e);
  oxvec_out32(TELVO_ControllerPIrAW_F32(e, c));
  oxvec_out32(c->acc);
  oxvec_end();
}

static void case16(TELVO_ControllerPIrAWParams_F16* c, F16 e) {
  oxvec_case("TELVO_ControllerPIrAW_F16");
  oxvec_in16(c->cc1);
  oxvec_in16(c->cc2);
  oxvec_in32(c->acc);
  oxvec_in16(c->prevError);
  oxvec_in16(c->upperLimit);
  oxvec_in16(c->lowerLimit);
  oxvec_in16(c->shift);
  oxvec_in16(e);
  oxvec_out16(TELVO_ControllerPIrAW_F16(e, c));
  oxvec_out32(c->acc);
  oxvec_end();
}

/* Here upperLimit comes before lowerLimit in the positional initialisers, the reverse of the PID
   parameters, so values cannot be copied across unchanged. */
static void documented(void) {
  TELVO_ControllerPIrAWParams_F32 c = {0x40000000, 0, 0, 0, 0x60000000, -0x60000000, 2};
  TELVO_ControllerPIrAWParams_F32 inverted = {0x40000000, 0x20000000, 0, 0, 0x10000000, 0x20000000, 1};
  TELVO_ControllerPIrAWParams_F16 inverted16 = {0x4000, 0x2000, 0, 0, 0x1000, 0x2000, 1};
  int k;
  for (k = 0; k < 3; ++k) case32(&c, 0x40000000);
  /* The accumulator is bounded by the limit shifted down by 2: 0x60000000 >> 2 = 0x18000000. One
     step adds 0.5 * 0.5 = 0x20000000 and already passes that, so the repeats show that it does not
     build up further. */
  stateful_check(c.acc == 0x18000000);
  case32(&inverted, INT32_MAX);
  case32(&inverted, INT32_MIN);
  /* The second call drives the accumulator below both bounds. It ends on the lower limit in
     accumulator scale, 0x20000000 >> 1 = 0x10000000, and is not then pulled down to the smaller
     upper bound of 0x08000000. */
  stateful_check(inverted.acc == 0x10000000);
  case16(&inverted16, INT16_MIN);
  /* The F16 limit 0x2000 stands for 0x20000000 in the 32-bit accumulator, so the shift by 1 gives
     the same bound as in F32. */
  stateful_check(inverted16.acc == 0x10000000);
}

static void sweeps(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_ControllerPIrAW_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIrAWParams_F32 c;
    c.cc1 = oxvec_pick32();
    c.cc2 = oxvec_pick32();
    c.acc = oxvec_pick32();
    c.prevError = oxvec_pick32();
    c.upperLimit = oxvec_pick32();
    c.lowerLimit = oxvec_pick32();
    c.shift = (uint16_t)stateful_shift(0, 31);
    case32(&c, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_ControllerPIrAW_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIrAWParams_F16 c;
    c.cc1 = oxvec_pick16();
    c.cc2 = oxvec_pick16();
    c.acc = oxvec_pick32();
    c.prevError = oxvec_pick16();
    c.upperLimit = oxvec_pick16();
    c.lowerLimit = oxvec_pick16();
    /* The F16 shift is drawn up to 16, where the F32 sweep goes up to 31. */
    c.shift = (uint16_t)stateful_shift(0, 16);
    case16(&c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

/* As the recurrent loop, with the output limited to +-0.5. */
static void closed_loop(void) {
  TELVO_ControllerPIrAWParams_F32 c = {0x60680000, -0x5F980000, 0, 0, 0x40000000, -0x40000000, 1};
  TELVO_ControllerPIrAWParams_F16 d = {0x6068, -0x5F98, 0, 0, 0x4000, -0x4000, 1};
  F32 y32 = 0;
  F16 y16 = 0;
  int step;
  for (step = 0; step < STATEFUL_LOOP_STEPS; ++step) {
    F32 r32 = step < STATEFUL_LOOP_STEPS / 2 ? 0x60000000 : 0x20000000;
    F32 u32;
    F16 u16;
    oxvec_case("TELVO_ControllerPIrAW_F32 loop");
    u32 = TELVO_ControllerPIrAW_F32(KORA_SubSat_F32(r32, y32), &c);
    oxvec_out32(u32);
    oxvec_out32(c.acc);
    /* The limits are compared with the output, not with acc, which is in a scale halved by shift
       1: the limit 0x40000000 is 0x20000000 there. Both comparisons can hold only because these
       limits are in order. */
    stateful_check(u32 <= c.upperLimit && u32 >= c.lowerLimit);
    oxvec_end();
    y32 = stateful_plant32(y32, u32);
    oxvec_case("TELVO_ControllerPIrAW_F16 loop");
    u16 = TELVO_ControllerPIrAW_F16(KORA_SubSat_F16(KORA_Trunc_F16F32(r32), y16), &d);
    oxvec_out16(u16);
    oxvec_out32(d.acc);
    oxvec_end();
    y16 = stateful_plant16(y16, u16);
  }
}

void oxvec_group_telvo_controllerpiraw(void) {
  documented();
  sweeps();
  closed_loop();
}
