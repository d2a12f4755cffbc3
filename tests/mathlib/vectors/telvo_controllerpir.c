/* Vectors of the recurrent PI controller: sweeps over coefficients, output
 * shifts and states, SetState, and a closed loop. */
#include "telvo_controllerpir.h"
#include "kora.h"
#include "stateful_vectors.h"

/* Checks the recurrent controller, whose state is an accumulator and the previous error, in F32
   and F16. The sweeps hand random state to the case helpers, which print the inputs before the
   call overwrites the accumulator and print its new value afterwards. SetState is exercised on its
   own, and the closed loop feeds each output through a plant and back as the next error, so its
   steps depend on their order. */
static void case32(TELVO_ControllerPIrParams_F32* c, F32 e) {
  oxvec_case("TELVO_ControllerPIr_F32");
  oxvec_in32(c->cc1);
  oxvec_in32(c->cc2);
  oxvec_in32(c->acc);
  oxvec_in32(c->prevError);
  oxvec_in16(c->shift);
  oxvec_in32(e);
  oxvec_out32(TELVO_ControllerPIr_F32(e, c));
  oxvec_out32(c->acc);
  oxvec_end();
}

/* Only the accumulator is 32 bits wide in the F16 form, so it is printed with the 32-bit calls on
   both sides of the controller call. */
static void case16(TELVO_ControllerPIrParams_F16* c, F16 e) {
  oxvec_case("TELVO_ControllerPIr_F16");
  oxvec_in16(c->cc1);
  oxvec_in16(c->cc2);
  oxvec_in32(c->acc);
  oxvec_in16(c->prevError);
  oxvec_in16(c->shift);
  oxvec_in16(e);
  oxvec_out16(TELVO_ControllerPIr_F16(e, c));
  oxvec_out32(c->acc);
  oxvec_end();
}

/* Starts from non-zero acc and prevError so that a SetState which left either alone would show.
   The shift is stored first because the accumulator is recorded against it, and it runs to 20,
   past the 16 at which the F16 sweep stops. */
static void set_state(void) {
  uint16_t shift;
  for (shift = 0; shift <= 20; shift += 4) {
    TELVO_ControllerPIrParams_F16 d = {1, 2, 3, 4, 0};
    TELVO_ControllerPIrParams_F32 c = {1, 2, 3, 4, 0};
    d.shift = shift;
    c.shift = shift;
    TELVO_ControllerPIrSetState_F16(-0x4321, &d);
    TELVO_ControllerPIrSetState_F32(-0x43214321, &c);
    oxvec_case("TELVO_ControllerPIrSetState");
    oxvec_in16(shift);
    oxvec_out32(d.acc);
    oxvec_out32(c.acc);
    stateful_check(d.prevError == 0 && c.prevError == 0);
    oxvec_end();
  }
}

static void sweeps(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_ControllerPIr_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIrParams_F32 c;
    c.cc1 = oxvec_pick32();
    c.cc2 = oxvec_pick32();
    c.acc = oxvec_pick32();
    c.prevError = oxvec_pick32();
    /* The shift field is unsigned, so unlike the gain shifts of the parallel controller it is
       drawn from zero upwards. */
    c.shift = (uint16_t)stateful_shift(0, 31);
    case32(&c, oxvec_pick32());
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_ControllerPIr_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_ControllerPIrParams_F16 c;
    c.cc1 = oxvec_pick16();
    c.cc2 = oxvec_pick16();
    c.acc = oxvec_pick32();
    c.prevError = oxvec_pick16();
    c.shift = (uint16_t)stateful_shift(0, 16);
    case16(&c, oxvec_pick16());
  }
  oxvec_sweep_end();
}

/* The recurrent form of the parallel loop's gains: cc1 = (kp + ki) / 2,
 * cc2 = (ki - kp) / 2 with the output shifted by 1. */
static void closed_loop(void) {
  /* With the parallel loop's kp = 1.5 and ki = 0.00635, cc1 is 0.75317, or 0x60680000, and cc2 is
     -0.74683, or -0x5F980000. Halving keeps both inside the fractional range, and shift 1 doubles
     the output back. */
  TELVO_ControllerPIrParams_F32 c = {0x60680000, -0x5F980000, 0, 0, 1};
  TELVO_ControllerPIrParams_F16 d = {0x6068, -0x5F98, 0, 0, 1};
  F32 y32 = 0;
  F16 y16 = 0;
  int step;
  for (step = 0; step < STATEFUL_LOOP_STEPS; ++step) {
    F32 u32;
    F16 u16;
    oxvec_case("TELVO_ControllerPIr_F32 loop");
    u32 = TELVO_ControllerPIr_F32(KORA_SubSat_F32(0x60000000, y32), &c);
    oxvec_out32(u32);
    oxvec_out32(c.acc);
    oxvec_end();
    y32 = stateful_plant32(y32, u32);
    oxvec_case("TELVO_ControllerPIr_F16 loop");
    u16 = TELVO_ControllerPIr_F16(KORA_SubSat_F16(0x6000, y16), &d);
    oxvec_out16(u16);
    oxvec_out32(d.acc);
    oxvec_end();
    y16 = stateful_plant16(y16, u16);
  }
}

void oxvec_group_telvo_controllerpir(void) {
  set_state();
  sweeps();
  closed_loop();
}
