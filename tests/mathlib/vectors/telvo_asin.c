/* Vectors of the fixed-point arc sine and arc cosine with the integer root,
 * which every build computes the same; on the builds that carry that root
 * (tag introot) the library's functions are checked to be these. The FPU
 * root's are in telvo_asin_flt.c. */
#include "telvo_asin.h"
#include "../../../mathlib/src/telvo_asin_kernel.h"
#include "../../../mathlib/src/telvo_sqrt_int_forms.h"
#include "telvo_acos.h"
#include "telvo_vectors.h"

static F16 asin16(F16 x) {
  return x == INT16_MIN ? -0x4000 : telvo_asin_f16(x, f16telvoAsinCoef.coef, telvo_sqrt_int_f16);
}
static F32 asin32(F32 x) { return telvo_asin_f32(x, f32telvoAsinCoef.coef, telvo_sqrt_int_f32); }
static F16 acos16(F16 x) {
  return x == INT16_MIN ? INT16_MAX
                        : KORA_Sub_F16(0x4000, telvo_asin_f16(x, f16telvoAcosCoef.coef, telvo_sqrt_int_f16));
}
static F32 acos32(F32 x) {
  return OXLEN_WrapS32(0x3FFFFFFFu - (uint32_t)telvo_asin_f32(x, f32telvoAcosCoef.coef, telvo_sqrt_int_f32));
}
static F16 build_asin16(F16 x) { return TELVO_Asin_F16(x, &f16telvoAsinCoef); }
static F32 build_asin32(F32 x) { return TELVO_Asin_F32(x, &f32telvoAsinCoef); }
static F16 build_acos16(F16 x) { return TELVO_Acos_F16(x, &f16telvoAcosCoef); }
static F32 build_acos32(F32 x) { return TELVO_Acos_F32(x, &f32telvoAcosCoef); }

void oxvec_group_telvo_asin(void) {
  /* Row 0 up to 0x3FFFFFFE, the root rows beyond; row 2 from about 0.997. */
  static const F32 row_switch[] = {0x3FFFFFFE, 0x3FFFFFFF, -0x3FFFFFFE, -0x3FFFFFFF, 0x7F3A0000, 0x7F3B0000};
  int introot = telvo_vec_build_has("introot");
  unsigned i;
  telvo_vec_expect16("TELVO_Asin_F16", INT16_MIN, build_asin16(INT16_MIN), -0x4000);
  telvo_vec_expect16("TELVO_Acos_F16", INT16_MIN, build_acos16(INT16_MIN), INT16_MAX);
  telvo_vec_expect32("TELVO_Asin_F32 integer", INT32_MIN, asin32(INT32_MIN), -f32telvoAsinCoef.coef[2][4]);
  for (i = 0; i < sizeof row_switch / sizeof row_switch[0]; ++i) {
    telvo_vec_case32("TELVO_Asin_F32 integer", asin32, row_switch[i]);
    telvo_vec_case32("TELVO_Acos_F32 integer", acos32, row_switch[i]);
  }
  telvo_vec_all16("TELVO_Asin_F16 integer", asin16);
  telvo_vec_all16("TELVO_Acos_F16 integer", acos16);
  telvo_vec_sampled32("TELVO_Asin_F32 integer", asin32);
  telvo_vec_sampled32("TELVO_Acos_F32 integer", acos32);
  telvo_vec_form16("TELVO_Asin_F16 integer", build_asin16, asin16, introot);
  telvo_vec_form16("TELVO_Acos_F16 integer", build_acos16, acos16, introot);
  telvo_vec_form32("TELVO_Asin_F32 integer", build_asin32, asin32, introot);
  telvo_vec_form32("TELVO_Acos_F32 integer", build_acos32, acos32, introot);
}
