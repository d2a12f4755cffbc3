/* Vectors of the fixed-point DC-bus ripple elimination: the small, zero and
 * negative voltages and sweeps over general operands. */
#include "voska_elimdcbusrip.h"
#include "oxvec.h"

/* Runs the ripple elimination in both widths on a few edge voltages and then on 8192 drawn operand
   sets per width. The case helpers take voltage, modulation index, alpha and beta in the order in
   which the sweeps draw them and the cases list them, so an array index means the same operand
   throughout. */
enum { VOSKA_RIPPLE_SWEEP = 1 << 13 };

/* The operands in drawing order: C leaves the order of a call's arguments open. */
static void draw32(F32* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick32();
}

static void draw16(F16* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick16();
}

static void case32(F32 voltage, F32 modIndex, F32 alpha, F32 beta) {
  VOSKA_ElimDcBusRipParams_F32 p;
  OXLEN_Vector2_F32 in, out;
  p.dcBusVoltage = voltage;
  p.modIndex = modIndex;
  in.first = alpha;
  in.second = beta;
  VOSKA_ElimDcBusRip_F32(&out, &in, &p);
  oxvec_case("VOSKA_ElimDcBusRip_F32");
  oxvec_in32(voltage);
  oxvec_in32(modIndex);
  oxvec_in32(alpha);
  oxvec_in32(beta);
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_end();
}

static void case16(F16 voltage, F16 modIndex, F16 alpha, F16 beta) {
  VOSKA_ElimDcBusRipParams_F16 p;
  OXLEN_Vector2_F16 in, out;
  p.dcBusVoltage = voltage;
  p.modIndex = modIndex;
  in.first = alpha;
  in.second = beta;
  VOSKA_ElimDcBusRip_F16(&out, &in, &p);
  oxvec_case("VOSKA_ElimDcBusRip_F16");
  oxvec_in16(voltage);
  oxvec_in16(modIndex);
  oxvec_in16(alpha);
  oxvec_in16(beta);
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_end();
}

void oxvec_group_voska_elimdcbusrip(void) {
  uint32_t k;
  F32 x32[4];
  F16 x16[4];
  /* 0x8000 is 2^-16 in Q31, small enough that the outputs are just the signs: INT32_MAX and
     INT32_MIN. */
  case32(0x8000, INT32_MAX, 0x1000, -0x1000);
  case32(-1, 0x40000000, 1, -1);
  /* Alpha stays in range: 0.125 x 0.5 / 0.25 = 0.25, or 0x20000000. Beta lies beyond half the
     voltage and saturates. */
  case32(0x40000000, 0x40000000, 0x10000000, INT32_MIN);
  /* With zero voltage the divisor is 1, so an input of 1 gives 0x4000 and -2 already reaches
     INT16_MIN. */
  case16(0, 0x4000, 1, -2);
  case16(-1, INT16_MIN, 1, -1);
  oxvec_sweep_begin("VOSKA_ElimDcBusRip_F32", VOSKA_RIPPLE_SWEEP);
  for (k = 0; k < VOSKA_RIPPLE_SWEEP; ++k) {
    draw32(x32, 4);
    case32(x32[0], x32[1], x32[2], x32[3]);
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_ElimDcBusRip_F16", VOSKA_RIPPLE_SWEEP);
  for (k = 0; k < VOSKA_RIPPLE_SWEEP; ++k) {
    draw16(x16, 4);
    case16(x16[0], x16[1], x16[2], x16[3]);
  }
  oxvec_sweep_end();
}
