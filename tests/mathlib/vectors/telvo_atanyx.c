/* Vectors of the four-quadrant arc tangents and the angles of two shifted
 * signals in fixed point. The F32 arc tangent's two quotient forms (exact,
 * normalised) are both printed on every build, and the library's
 * TELVO_AtanYX_F32 is checked to be the form its build's tag names. */
#include "telvo_atanyx.h"
#include "../../../mathlib/src/telvo_atanyx_kernel.h"
#include "../../../mathlib/src/telvo_atanyx_quotient.h"
#include "kora.h"
#include "telvo_atan.h"
#include "telvo_atanyxshifted.h"
#include "telvo_vectors.h"

static TELVO_AtanYXShiftedParams_F16 params16;
static TELVO_AtanYXShiftedParams_F32 params32;

static F16 shifted16(F16 y, F16 x) { return TELVO_AtanYXShifted_F16(y, x, &params16); }
static F32 exact32(F32 y, F32 x) { return telvo_atanyx_f32(y, x, telvo_quotient_exact_f32); }
static F32 normalised32(F32 y, F32 x) { return telvo_atanyx_f32(y, x, telvo_quotient_normalised_f32); }

static void expect_pair16(F16 y, F16 x, F16 want) {
  oxvec_case("TELVO_AtanYX_F16");
  oxvec_in16(y);
  oxvec_in16(x);
  oxvec_out16(TELVO_AtanYX_F16(y, x));
  telvo_vec_check(TELVO_AtanYX_F16(y, x) == want);
  oxvec_end();
}

/* The documented values hold in both forms. */
static void expect_pair32(F32 y, F32 x, F32 want) {
  oxvec_case("TELVO_AtanYX_F32");
  oxvec_in32(y);
  oxvec_in32(x);
  oxvec_out32(TELVO_AtanYX_F32(y, x));
  telvo_vec_check(TELVO_AtanYX_F32(y, x) == want && exact32(y, x) == want && normalised32(y, x) == want);
  oxvec_end();
}

static void sixteen_bit(void) {
  static const TELVO_AtanYXShiftedParams_F16 params[] = {
      {0x4000, 0x4000, 0, 0, 0},
      {0x0400, 0x0400, 2, 2, 0x1000},
      {0x49E7, 0x7FFF, 1, 0, -0x2AAB},
      {INT16_MIN, INT16_MIN, 15, 3, INT16_MIN},
  };
  F16 atan0 = TELVO_Atan_F16(0, &f16telvoAtanCoef);
  unsigned i;
  expect_pair16(0, 0, 0);
  expect_pair16(0, -5, INT16_MAX);
  expect_pair16(0, 5, 0);
  expect_pair16(5, 0, 0x4000);
  expect_pair16(-5, 0, -0x4000);
  expect_pair16(300, 300, (F16)(0x2000 + atan0));
  expect_pair16(INT16_MAX, INT16_MIN, (F16)(0x6000 + atan0));
  telvo_vec_pairs16("TELVO_AtanYX_F16", TELVO_AtanYX_F16);
  /* The 0x2000 offset of the difference: a scaled sum and difference of
   * 0x6000 shifted by 2 give Y = 1 but X = 2. */
  params16 = params[1];
  params16.phaseOffset = 0;
  oxvec_case("TELVO_AtanYXShifted_F16");
  oxvec_in16(0);
  oxvec_in16(12);
  oxvec_out16(shifted16(0, 12));
  telvo_vec_check(shifted16(0, 12) == TELVO_AtanYX_F16(1, 2));
  oxvec_end();
  for (i = 0; i < sizeof params / sizeof params[0]; ++i) {
    params16 = params[i];
    telvo_vec_pairs16("TELVO_AtanYXShifted_F16", shifted16);
  }
}

/* The shifted F32 angle is the build's TELVO_AtanYX_F32 of the scaled sum and
 * difference: those are printed, the rest checked on the build. */
static void shifted32_case(F32 y, F32 x) {
  F32 sum = KORA_AddSat_F32(KORA_MulSat_F32(params32.kSum, y), KORA_Mul_F32(x, params32.kSum));
  F32 difference =
      KORA_AddSat_F32(KORA_MulSat_F32(y, KORA_Neg_F32(params32.kDiff)), KORA_Mul_F32(x, params32.kDiff));
  F32 ry = KORA_ShLSat_F32(sum, (uint16_t)params32.sumShift);
  F32 rx = KORA_ShLSat_F32(difference, (uint16_t)params32.diffShift);
  F32 want = OXLEN_WrapS32((uint32_t)TELVO_AtanYX_F32(ry, rx) - (uint32_t)params32.phaseOffset);
  oxvec_case("TELVO_AtanYXShifted_F32");
  oxvec_in32(y);
  oxvec_in32(x);
  oxvec_out32(ry);
  oxvec_out32(rx);
  if (TELVO_AtanYXShifted_F32(y, x, &params32) != want) oxvec_text(" error=shifted-angle");
  oxvec_end();
}

static void thirty_two_bit(void) {
  static const TELVO_AtanYXShiftedParams_F32 params[] = {
      {0x40000000, 0x40000000, 0, 0, 0},
      {0x24F3C4D0, 0x40000000, 1, 1, 0x15555555},
      {INT32_MIN, INT32_MIN, 31, 0x10003, INT32_MIN},
  };
  F32 atan0 = TELVO_Atan_F32(0, &f32telvoAtanCoef);
  unsigned i, j;
  uint32_t k;
  expect_pair32(0, 0, 0);
  expect_pair32(0, -5, INT32_MAX);
  expect_pair32(5, 0, 0x40000000);
  expect_pair32(-5, 0, -0x40000000);
  expect_pair32(12345, 12345, 0x20000000 + atan0);
  expect_pair32(INT32_MAX, INT32_MIN, 0x60000000 + atan0);
  telvo_vec_pairs32("TELVO_AtanYX_F32 exact", exact32);
  telvo_vec_pairs32("TELVO_AtanYX_F32 normalised", normalised32);
  telvo_vec_form_pairs32("TELVO_AtanYX_F32 exact", TELVO_AtanYX_F32, exact32,
                         telvo_vec_build_has("exactdiv"));
  telvo_vec_form_pairs32("TELVO_AtanYX_F32 normalised", TELVO_AtanYX_F32, normalised32,
                         telvo_vec_build_has("normdiv"));
  for (i = 0; i < sizeof params / sizeof params[0]; ++i) {
    params32 = params[i];
    for (j = 0; j < oxvec_edges32_count; ++j)
      shifted32_case(oxvec_edges32[j], oxvec_edges32[oxvec_edges32_count - 1 - j]);
    oxvec_sweep_begin("TELVO_AtanYXShifted_F32", TELVO_VEC_SWEEP);
    for (k = 0; k < TELVO_VEC_SWEEP; ++k) {
      F32 y = oxvec_pick32();
      shifted32_case(y, oxvec_pick32());
    }
    oxvec_sweep_end();
  }
}

void oxvec_group_telvo_atanyx(void) {
  sixteen_bit();
  thirty_two_bit();
}
