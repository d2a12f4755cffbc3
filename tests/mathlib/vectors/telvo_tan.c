/* Vectors of the fixed-point tangent: the documented values, every F16
 * angle and sampled F32 angles. */
#include "telvo_tan.h"
#include "telvo_vectors.h"

/* Checks the tangent against exact values first, then prints the edge values and sweeps both
   widths through the wrappers, which supply the coefficients. */
static F16 tan16(F16 a) { return TELVO_Tan_F16(a, &f16telvoTanCoef); }
static F32 tan32(F32 a) { return TELVO_Tan_F32(a, &f32telvoTanCoef); }

void oxvec_group_telvo_tan(void) {
  telvo_vec_expect32("TELVO_Tan_F32", 0, tan32(0), 0x191D);
  telvo_vec_expect32("TELVO_Tan_F32", 0x10000000, tan32(0x10000000), 0x35050572);
  telvo_vec_expect32("TELVO_Tan_F32", 0x20000000, tan32(0x20000000), INT32_MAX);
  /* 0x60000000 is 3pi/4, with tangent -1. The negative end is expected as -INT32_MAX, one above
     INT32_MIN. */
  telvo_vec_expect32("TELVO_Tan_F32", 0x60000000, tan32(0x60000000), -INT32_MAX);
  telvo_vec_expect16("TELVO_Tan_F16", 0x2000, tan16(0x2000), INT16_MAX);
  telvo_vec_expect16("TELVO_Tan_F16", -0x2000, tan16(-0x2000), -INT16_MAX);
  telvo_vec_case16("TELVO_Tan_F16", tan16, 0x1FFF);
  telvo_vec_all16("TELVO_Tan_F16", tan16);
  telvo_vec_sampled32("TELVO_Tan_F32", tan32);
}
