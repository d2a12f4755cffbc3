/* Vectors of the fixed-point PMSM decoupling over general voltages, currents,
 * speeds, coefficients and shifts in their contract. */
#include "voska_decouplingpmsm.h"
#include "oxvec.h"

/* Sweeps the decoupling in both widths, 8192 drawn operand sets each, with no fixed rows. Every
   operand is drawn in a statement of its own, the transform runs, and the case then lists
   voltages, currents, speed, and each coefficient with its shift, followed by the two outputs. */
enum { VOSKA_DECOUPLING_SWEEP = 1 << 13 };

/* Both bounds are inclusive, hence the + 1: for -31 and 31 the span is 63, the remainder 0 to 62,
   and the result -31 to 31. lo must not exceed hi; a span of zero would divide by zero. */
static int16_t shift_in(int32_t lo, int32_t hi) {
  return (int16_t)(lo + (int32_t)(oxvec_rand32() % (uint32_t)(hi - lo + 1)));
}

void oxvec_group_voska_decouplingpmsm(void) {
  uint32_t k;
  oxvec_sweep_begin("VOSKA_DecouplingPMSM_F32", VOSKA_DECOUPLING_SWEEP);
  for (k = 0; k < VOSKA_DECOUPLING_SWEEP; ++k) {
    VOSKA_DecouplingPMSMParams_F32 p;
    OXLEN_Vector2_F32 u, i, out;
    /* The speed is drawn first although the case lists it fifth; moving this draw would hand the
       drawn values to other operands. */
    F32 w = oxvec_pick32();
    u.first = oxvec_pick32();
    u.second = oxvec_pick32();
    i.first = oxvec_pick32();
    i.second = oxvec_pick32();
    p.lq = oxvec_pick32();
    p.lqShift = shift_in(-31, 31);
    p.ld = oxvec_pick32();
    p.ldShift = shift_in(-31, 31);
    VOSKA_DecouplingPMSM_F32(&out, &u, &i, w, &p);
    oxvec_case("VOSKA_DecouplingPMSM_F32");
    oxvec_in32(u.first);
    oxvec_in32(u.second);
    oxvec_in32(i.first);
    oxvec_in32(i.second);
    oxvec_in32(w);
    oxvec_in32(p.lq);
    oxvec_in16(p.lqShift);
    oxvec_in32(p.ld);
    oxvec_in16(p.ldShift);
    oxvec_out32(out.first);
    oxvec_out32(out.second);
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_DecouplingPMSM_F16", VOSKA_DECOUPLING_SWEEP);
  for (k = 0; k < VOSKA_DECOUPLING_SWEEP; ++k) {
    VOSKA_DecouplingPMSMParams_F16 p;
    OXLEN_Vector2_F16 u, i, out;
    F16 w = oxvec_pick16();
    u.first = oxvec_pick16();
    u.second = oxvec_pick16();
    i.first = oxvec_pick16();
    i.second = oxvec_pick16();
    p.lq = oxvec_pick16();
    /* The shift range narrows with the format: up to 15 places either way here, 31 in the 32-bit
       sweep. */
    p.lqShift = shift_in(-15, 15);
    p.ld = oxvec_pick16();
    p.ldShift = shift_in(-15, 15);
    VOSKA_DecouplingPMSM_F16(&out, &u, &i, w, &p);
    oxvec_case("VOSKA_DecouplingPMSM_F16");
    oxvec_in16(u.first);
    oxvec_in16(u.second);
    oxvec_in16(i.first);
    oxvec_in16(i.second);
    oxvec_in16(w);
    oxvec_in16(p.lq);
    oxvec_in16(p.lqShift);
    oxvec_in16(p.ld);
    oxvec_in16(p.ldShift);
    oxvec_out16(out.first);
    oxvec_out16(out.second);
    oxvec_end();
  }
  oxvec_sweep_end();
}
