/* Vectors of the fixed-point Clarke transforms: documented values and sweeps. */
#include "voska_clark.h"
#include "oxvec.h"

/* Runs the forward and inverse Clarke transforms in both widths, first on hand-picked edge
   operands and then on 8192 drawn operand sets per transform. A helper per transform fills the
   vector structs, calls the transform, and only then opens a case, writing the inputs before the
   outputs. The group function draws operands into an array first and passes them on by index,
   which fixes which draw becomes which operand. */
enum { VOSKA_CLARK_SWEEP = 1 << 13 };

/* The operands in drawing order: C leaves the order of a call's arguments open. */
static void draw32(F32* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick32();
}

static void draw16(F16* x, unsigned n) {
  unsigned i;
  for (i = 0; i < n; ++i) x[i] = oxvec_pick16();
}

static void clark32(F32 a, F32 b, F32 c) {
  OXLEN_Vector3_F32 abc;
  OXLEN_Vector2_F32 out;
  abc.first = a;
  abc.second = b;
  abc.third = c;
  VOSKA_Clark_F32(&out, &abc);
  oxvec_case("VOSKA_Clark_F32");
  oxvec_in32(a);
  oxvec_in32(b);
  oxvec_in32(c);
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_end();
}

static void clark16(F16 a, F16 b, F16 c) {
  OXLEN_Vector3_F16 abc;
  OXLEN_Vector2_F16 out;
  abc.first = a;
  abc.second = b;
  abc.third = c;
  VOSKA_Clark_F16(&out, &abc);
  oxvec_case("VOSKA_Clark_F16");
  oxvec_in16(a);
  oxvec_in16(b);
  oxvec_in16(c);
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_end();
}

static void clarkinv32(F32 alpha, F32 beta) {
  OXLEN_Vector2_F32 in;
  OXLEN_Vector3_F32 out;
  in.first = alpha;
  in.second = beta;
  VOSKA_ClarkInv_F32(&out, &in);
  oxvec_case("VOSKA_ClarkInv_F32");
  oxvec_in32(alpha);
  oxvec_in32(beta);
  oxvec_out32(out.first);
  oxvec_out32(out.second);
  oxvec_out32(out.third);
  oxvec_end();
}

static void clarkinv16(F16 alpha, F16 beta) {
  OXLEN_Vector2_F16 in;
  OXLEN_Vector3_F16 out;
  in.first = alpha;
  in.second = beta;
  VOSKA_ClarkInv_F16(&out, &in);
  oxvec_case("VOSKA_ClarkInv_F16");
  oxvec_in16(alpha);
  oxvec_in16(beta);
  oxvec_out16(out.first);
  oxvec_out16(out.second);
  oxvec_out16(out.third);
  oxvec_end();
}

void oxvec_group_voska_clark(void) {
  uint32_t k;
  F32 x32[3];
  F16 x16[3];
  /* Equal second and third phases cancel, so the second output is 0 whatever their value. */
  clark32(0x40000000, 0x12345678, 0x12345678);
  clark32(0, INT32_MAX, INT32_MIN);
  /* The scaled phases differ by about 18918 + 18919 = 37837, past the 16-bit range, so the second
     output saturates at 32767. */
  clark16(INT16_MIN, INT16_MAX, INT16_MIN);
  /* Half of -1 negated is 0.5, and 0.866 of beta is added or subtracted: 1.366 saturates, -0.366
     fits. */
  clarkinv32(INT32_MIN, INT32_MAX);
  clarkinv16(INT16_MIN, 0);
  /* The negative side: -16383 - 28378 saturates at -32768, while -16383 + 28378 = 11995 fits. */
  clarkinv16(INT16_MAX, INT16_MIN);
  oxvec_sweep_begin("VOSKA_Clark_F32", VOSKA_CLARK_SWEEP);
  for (k = 0; k < VOSKA_CLARK_SWEEP; ++k) {
    draw32(x32, 3);
    clark32(x32[0], x32[1], x32[2]);
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_Clark_F16", VOSKA_CLARK_SWEEP);
  for (k = 0; k < VOSKA_CLARK_SWEEP; ++k) {
    draw16(x16, 3);
    clark16(x16[0], x16[1], x16[2]);
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_ClarkInv_F32", VOSKA_CLARK_SWEEP);
  for (k = 0; k < VOSKA_CLARK_SWEEP; ++k) {
    draw32(x32, 2);
    clarkinv32(x32[0], x32[1]);
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("VOSKA_ClarkInv_F16", VOSKA_CLARK_SWEEP);
  for (k = 0; k < VOSKA_CLARK_SWEEP; ++k) {
    draw16(x16, 2);
    clarkinv16(x16[0], x16[1]);
  }
  oxvec_sweep_end();
}
