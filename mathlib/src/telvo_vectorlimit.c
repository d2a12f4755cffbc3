#include "telvo_vectorlimit.h"

#include "kora.h"
#include "telvo_sqrt.h"

/* 1 / sqrt 2 in Q31. */
#define INV_SQRT2_Q31 0x5A82799A

/* The fixed-point forms divide by the root m of half the squared magnitude.
 * The integer root rounds small values down to 0 (it keeps 16 significant
 * bits), which happens only for a vector of a few LSBs over a limit below
 * 2^-15; then the only vector within the limit is the zero vector. */

/* (a x b) >> 32 of 64-bit products. */
static F32 high_product(F32 a, F32 b) { return (F32)OXLEN_Asr64((int64_t)a * b, 32); }

/* c x L / (2 sqrt 2 m), with m's top 16 bits as the divisor. */
static F32 scale_component_f32(F32 c, F32 limit, uint16_t norm, int32_t divisor) {
  F32 h = high_product(c, INV_SQRT2_Q31);
  int32_t q = KORA_ShL_F32(h, norm) / divisor;
  return KORA_ShLSat_F32(KORA_Mul_F32(KORA_ShL_F32(q, 15), limit), 1);
}

int TELVO_VectorLimit_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *in,
                          const TELVO_VectorLimitParams_F32 *params) {
  F32 a = in->first;
  F32 b = in->second;
  F32 limit = params->limit;
  F32 half_square = KORA_AddSat_F32(high_product(a, a), high_product(b, b));
  F32 m;
  uint16_t norm;
  int32_t divisor;
  if ((uint32_t)half_square <= (uint32_t)high_product(limit, limit)) {
    out->first = a;
    out->second = b;
    return 0;
  }
  m = TELVO_Sqrt_F32(half_square);
  if (m == 0) {
    out->first = 0;
    out->second = 0;
    return 1;
  }
  norm = KORA_Norm_F32(m);
  divisor = OXLEN_Asr32(KORA_ShL_F32(m, norm), 16);
  out->first = scale_component_f32(a, limit, norm, divisor);
  out->second = scale_component_f32(b, limit, norm, divisor);
  return 1;
}

/* The gain g = (L / sqrt 2) / m in Q31 scales both components. */
int TELVO_VectorLimit_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *in,
                          const TELVO_VectorLimitParams_F16 *params) {
  F16 a = in->first;
  F16 b = in->second;
  F16 limit = params->limit;
  F32 square = KORA_AddSat_F32((int32_t)a * a, (int32_t)b * b);
  F32 m, l, gain;
  uint16_t norm;
  if ((int32_t)limit * limit >= square) {
    out->first = a;
    out->second = b;
    return 0;
  }
  m = TELVO_Sqrt_F32(square);
  if (m == 0) {
    out->first = 0;
    out->second = 0;
    return 1;
  }
  l = KORA_Mul_F32(KORA_ConvertPU_F32F16(limit), INV_SQRT2_Q31);
  norm = KORA_Norm_F32(m);
  gain = KORA_ShLSat_F32(KORA_ShL_F32(l, norm) / OXLEN_Asr32(KORA_ShL_F32(m, norm), 16), 15);
  out->first = KORA_Trunc_F16F32(KORA_Mul_F32(KORA_ConvertPU_F32F16(a), gain));
  out->second = KORA_Trunc_F16F32(KORA_Mul_F32(KORA_ConvertPU_F32F16(b), gain));
  return 1;
}
