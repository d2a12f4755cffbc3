/* Vectors of the FPU form of the fractional square roots on every build
 * with an FPU, with the check that the builds of tag fpuroot carry it, and of
 * the float root from 2^-102 upwards, where every build's form is correctly
 * rounded, so exact on every build (telvo_sqrt_flt_target.c: below). */
#include "../../../mathlib/src/telvo_sqrt_fpu_forms.h"
#include "telvo_sqrt.h"
#include "telvo_vectors.h"

static F32 fpu_root32(F32 x) { return telvo_sqrt_fpu_f32(x); }
static F16 fpu_root16(F16 x) { return telvo_sqrt_fpu_f16(x); }
static F32 build_root32(F32 x) { return TELVO_Sqrt_F32(x); }
static F16 build_root16(F16 x) { return TELVO_Sqrt_F16(x); }

static void expect_bits(float x, uint32_t want) {
  float r = TELVO_Sqrt_FLT(x);
  oxvec_case("TELVO_Sqrt_FLT");
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_out32(OXLEN_WrapS32(telvo_vec_bits(r)));
  telvo_vec_check(telvo_vec_bits(r) == want);
  oxvec_end();
}

static void fractional_fpu_form(void) {
  static const F32 documented[][2] = {
      {0x40000000, 0x5A827980},
      {0x08000000, 0x20000000},
      {0x20000000, 0x40000000},
      {INT32_MAX, INT32_MAX},
      {1, 46340},
      {0, 0},
      {-1, 0},
      {INT32_MIN, 0},
  };
  int fpuroot = telvo_vec_build_has("fpuroot");
  unsigned i;
  for (i = 0; i < sizeof documented / sizeof documented[0]; ++i)
    telvo_vec_expect32("TELVO_Sqrt_F32 FPU", documented[i][0], fpu_root32(documented[i][0]),
                       documented[i][1]);
  telvo_vec_expect16("TELVO_Sqrt_F16 FPU", INT16_MAX, fpu_root16(INT16_MAX), INT16_MAX);
  telvo_vec_expect16("TELVO_Sqrt_F16 FPU", 0x2000, fpu_root16(0x2000), 0x4000);
  telvo_vec_expect16("TELVO_Sqrt_F16 FPU", -1, fpu_root16(-1), 0);
  telvo_vec_all16("TELVO_Sqrt_F16 FPU", fpu_root16);
  telvo_vec_sampled32("TELVO_Sqrt_F32 FPU", fpu_root32);
  telvo_vec_form16("TELVO_Sqrt_F16 FPU", build_root16, fpu_root16, fpuroot);
  telvo_vec_form32("TELVO_Sqrt_F32 FPU", build_root32, fpu_root32, fpuroot);
}

void oxvec_group_telvo_sqrt_flt(void) {
  fractional_fpu_form();
  expect_bits(-4.0f, 0x80000000u);
  expect_bits(telvo_vec_float(0x80000001u), 0x80000000u); /* negative denormal */
  expect_bits(telvo_vec_float(0xFF800000u), 0x80000000u); /* -infinity */
  expect_bits(-0.0f, 0x80000000u);
  expect_bits(0.0f, 0u);
  expect_bits(4.0f, 0x40000000u);
  expect_bits(telvo_vec_float(0x7F800000u), 0x7F800000u);
  telvo_vec_flt_exact_grid("TELVO_Sqrt_FLT", TELVO_Sqrt_FLT, 0x0C800000u, 0x7F7FFFFFu);
}
