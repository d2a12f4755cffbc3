/* Vectors of the fixed-point arc sine and arc cosine with the FPU root on
 * every build with an FPU, with the check that the builds of tag fpuroot
 * carry them, and of the float arc sine and arc cosine over [-1, 1]. */
#include "../../../mathlib/src/telvo_asin_kernel.h"
#include "../../../mathlib/src/telvo_sqrt_fpu_forms.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_vectors.h"

/* Builds the fixed-point arc functions from the shared kernel and the FPU root, prints them, and
   compares the library's own functions with them. The build_ wrappers bind the coefficient tables,
   giving the library functions the same one-argument shape as the local forms. The float functions
   follow, with a grid, a linear sweep and arguments outside the domain. */
static F16 asin16(F16 x) {
  return x == INT16_MIN ? -0x4000 : telvo_asin_f16(x, f16telvoAsinCoef.coef, telvo_sqrt_fpu_f16);
}
static F32 asin32(F32 x) { return telvo_asin_f32(x, f32telvoAsinCoef.coef, telvo_sqrt_fpu_f32); }
/* At INT16_MIN, 0x4000 - (-0x4000) would be 0x8000, one above the F16 range, so the result is
   INT16_MAX. */
static F16 acos16(F16 x) {
  return x == INT16_MIN ? INT16_MAX
                        : KORA_Sub_F16(0x4000, telvo_asin_f16(x, f16telvoAcosCoef.coef, telvo_sqrt_fpu_f16));
}
static F32 acos32(F32 x) {
  /* Unsigned subtraction wraps instead of overflowing; an arc sine of 0 gives 0x3FFFFFFF. */
  return OXLEN_WrapS32(0x3FFFFFFFu - (uint32_t)telvo_asin_f32(x, f32telvoAcosCoef.coef, telvo_sqrt_fpu_f32));
}
static F16 build_asin16(F16 x) { return TELVO_Asin_F16(x, &f16telvoAsinCoef); }
static F32 build_asin32(F32 x) { return TELVO_Asin_F32(x, &f32telvoAsinCoef); }
static F16 build_acos16(F16 x) { return TELVO_Acos_F16(x, &f16telvoAcosCoef); }
static F32 build_acos32(F32 x) { return TELVO_Acos_F32(x, &f32telvoAcosCoef); }

static float asin_flt(float x) { return TELVO_Asin_FLT(x, &flttelvoAsinCoef); }
static float acos_flt(float x) { return TELVO_Acos_FLT(x, &flttelvoAcosCoef); }

static void fixed_point_fpu_root(void) {
  int fpuroot = telvo_vec_build_has("fpuroot");
  telvo_vec_all16("TELVO_Asin_F16 FPU", asin16);
  telvo_vec_all16("TELVO_Acos_F16 FPU", acos16);
  telvo_vec_sampled32("TELVO_Asin_F32 FPU", asin32);
  telvo_vec_sampled32("TELVO_Acos_F32 FPU", acos32);
  telvo_vec_form16("TELVO_Asin_F16 FPU", build_asin16, asin16, fpuroot);
  telvo_vec_form16("TELVO_Acos_F16 FPU", build_acos16, acos16, fpuroot);
  telvo_vec_form32("TELVO_Asin_F32 FPU", build_asin32, asin32, fpuroot);
  telvo_vec_form32("TELVO_Acos_F32 FPU", build_acos32, acos32, fpuroot);
}

/* Only NaN differs from itself. The word is printed rather than the bits, since NaN sign and
   payload may vary between builds. */
static void expect_nan(const char* op, telvo_vec_flt f, float x) {
  float r = f(x);
  oxvec_case(op);
  oxvec_in32(OXLEN_WrapS32(telvo_vec_bits(x)));
  oxvec_text(r != r ? " nan" : " number");
  telvo_vec_check(r != r);
  oxvec_end();
}

void oxvec_group_telvo_asin_flt(void) {
  fixed_point_fpu_root();
  /* The cubic term x^3/6 is about 1.1e-8 here, some 23 ulps, yet the expected value is the
     argument itself: small inputs pass through unchanged. */
  telvo_vec_flt_expect("TELVO_Asin_FLT", 0.004f, asin_flt(0.004f), 0.004f);
  telvo_vec_flt_grid("TELVO_Asin_FLT", asin_flt, TELVO_VEC_MINUS_ONE_BITS, TELVO_VEC_ONE_BITS);
  telvo_vec_flt_linear("TELVO_Asin_FLT", asin_flt, 1.0f);
  telvo_vec_flt_grid("TELVO_Acos_FLT", acos_flt, TELVO_VEC_MINUS_ONE_BITS, TELVO_VEC_ONE_BITS);
  telvo_vec_flt_linear("TELVO_Acos_FLT", acos_flt, 1.0f);
  expect_nan("TELVO_Asin_FLT", asin_flt, 1.5f);
  expect_nan("TELVO_Acos_FLT", acos_flt, -1.5f);
}
