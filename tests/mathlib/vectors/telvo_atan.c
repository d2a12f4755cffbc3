/* Vectors of the fixed-point arc tangent: the documented values, the signs
 * near zero, every F16 ratio and sampled F32 ratios. */
#include "telvo_atan.h"
#include "telvo_vectors.h"

static F16 atan16(F16 x) { return TELVO_Atan_F16(x, &f16telvoAtanCoef); }
static F32 atan32(F32 x) { return TELVO_Atan_F32(x, &f32telvoAtanCoef); }

void oxvec_group_telvo_atan(void) {
  telvo_vec_expect32("TELVO_Atan_F32", 0, atan32(0), 13546);
  telvo_vec_expect32("TELVO_Atan_F32", INT32_MAX, atan32(INT32_MAX), 0x1FFFF29F);
  telvo_vec_expect32("TELVO_Atan_F32", INT32_MIN, atan32(INT32_MIN), -0x1FFFF29F);
  /* Small ratios keep their sign. */
  telvo_vec_expect32("TELVO_Atan_F32", 1, atan32(1), 0);
  telvo_vec_expect32("TELVO_Atan_F32", 4, atan32(4), 1);
  telvo_vec_expect32("TELVO_Atan_F32", -4, atan32(-4), -1);
  telvo_vec_expect32("TELVO_Atan_F32", 0x10000, atan32(0x10000), 20860);
  telvo_vec_expect16("TELVO_Atan_F16", 0, atan16(0), -1);
  telvo_vec_expect16("TELVO_Atan_F16", INT16_MAX, atan16(INT16_MAX), 8191);
  telvo_vec_expect16("TELVO_Atan_F16", INT16_MIN, atan16(INT16_MIN), -8191);
  telvo_vec_all16("TELVO_Atan_F16", atan16);
  telvo_vec_sampled32("TELVO_Atan_F32", atan32);
}
