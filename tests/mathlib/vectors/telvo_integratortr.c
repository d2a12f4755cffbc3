/* Vectors of the trapezoidal integrator: the wrapping accumulator and
 * sweeps over states, gains and shifts. */
#include "telvo_integratortr.h"
#include "stateful_vectors.h"

/* Runs the trapezoidal integrator past the end of its accumulator, then sweeps it in F32 and F16
   from random states. The wrap test keeps one struct over its calls so that the sum builds up,
   whereas each sweep case starts anew and prints the old state before the call replaces it. */
static void wraps(void) {
  TELVO_IntegratorTRParams_F32 p = {0, 0x7FFFFFFF, 0x40000000, 0};
  int k;
  for (k = 0; k < 3; ++k) {
    oxvec_case("TELVO_IntegratorTR_F32 wrap");
    oxvec_out32(TELVO_IntegratorTR_F32(0x7FFFFFFF, &p));
    oxvec_end();
  }
  /* Each call adds two products of 0x3FFFFFFF, so the accumulator goes 0x7FFFFFFE, -4, 0x7FFFFFFA.
     The expected value is multiplied in unsigned arithmetic, where overflow is defined, and only
     then made signed. */
  stateful_check(p.acc == OXLEN_WrapS32(6u * 0x3FFFFFFFu));
}

void oxvec_group_telvo_integratortr(void) {
  uint32_t k;
  wraps();
  oxvec_sweep_begin("TELVO_IntegratorTR_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_IntegratorTRParams_F32 p;
    F32 x = oxvec_pick32();
    p.acc = oxvec_pick32();
    p.prevInput = oxvec_pick32();
    p.gain = oxvec_pick32();
    p.shift = (uint16_t)stateful_shift(0, 31);
    oxvec_case("TELVO_IntegratorTR_F32");
    oxvec_in32(x);
    oxvec_in32(p.acc);
    oxvec_in32(p.prevInput);
    oxvec_in32(p.gain);
    oxvec_in16(p.shift);
    oxvec_out32(TELVO_IntegratorTR_F32(x, &p));
    oxvec_out32(p.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_IntegratorTR_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_IntegratorTRParams_F16 p;
    F16 x = oxvec_pick16();
    /* The F16 form also has a 32-bit accumulator, so its full width is drawn and its shift range
       matches the F32 sweep. */
    p.acc = oxvec_pick32();
    p.prevInput = oxvec_pick16();
    p.gain = oxvec_pick16();
    p.shift = (uint16_t)stateful_shift(0, 31);
    oxvec_case("TELVO_IntegratorTR_F16");
    oxvec_in16(x);
    oxvec_in32(p.acc);
    oxvec_in16(p.prevInput);
    oxvec_in16(p.gain);
    oxvec_in16(p.shift);
    oxvec_out16(TELVO_IntegratorTR_F16(x, &p));
    oxvec_out32(p.acc);
    oxvec_end();
  }
  oxvec_sweep_end();
}
