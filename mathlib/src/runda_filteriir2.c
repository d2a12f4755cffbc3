#include "runda_filteriir2.h"

#include "kora.h"

/* The partial sums wrap; only the times-8 step saturates. */
F32 RUNDA_FilterIIR2_F32(F32 x, RUNDA_FilterIIR2Params_F32 *params) {
  uint32_t acc = (uint32_t)KORA_Mul_F32(params->b0, x) + (uint32_t)KORA_Mul_F32(params->b1, params->x1) +
                 (uint32_t)KORA_Mul_F32(params->b2, params->x2) - (uint32_t)KORA_Mul_F32(params->a1, params->y1) -
                 (uint32_t)KORA_Mul_F32(params->a2, params->y2);
  F32 y = KORA_ShLSat_F32(OXLEN_WrapS32(acc), 3);
  params->x2 = params->x1;
  params->x1 = x;
  params->y2 = params->y1;
  params->y1 = y;
  return y;
}

/* The input terms are exact Q30 products summed and doubled to Q31 in 32
 * bits; the Q31 outputs in y1, y2 meet the coefficients moved to Q31. */
F16 RUNDA_FilterIIR2_F16(F16 x, RUNDA_FilterIIR2Params_F16 *params) {
  uint32_t inputs = (uint32_t)((int32_t)x * params->b0) + (uint32_t)((int32_t)params->x1 * params->b1) +
                    (uint32_t)((int32_t)params->x2 * params->b2);
  uint32_t acc = (inputs << 1) - (uint32_t)KORA_Mul_F32(params->y1, KORA_ConvertPU_F32F16(params->a1)) -
                 (uint32_t)KORA_Mul_F32(params->y2, KORA_ConvertPU_F32F16(params->a2));
  F32 y = KORA_ShLSat_F32(OXLEN_WrapS32(acc), 3);
  params->x2 = params->x1;
  params->x1 = x;
  params->y2 = params->y1;
  params->y1 = y;
  return KORA_Trunc_F16F32(y);
}

void RUNDA_FilterIIR2Init_F32(RUNDA_FilterIIR2Params_F32 *params) {
  params->x1 = 0;
  params->x2 = 0;
  params->y1 = 0;
  params->y2 = 0;
}

void RUNDA_FilterIIR2Init_F16(RUNDA_FilterIIR2Params_F16 *params) {
  params->x1 = 0;
  params->x2 = 0;
  params->y1 = 0;
  params->y2 = 0;
}
