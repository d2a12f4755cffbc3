#include "runda_filteriir1.h"

#include "kora.h"

/* The partial sums wrap; only the times-8 step saturates. */
F32 RUNDA_FilterIIR1_F32(F32 x, RUNDA_FilterIIR1Params_F32 *params) {
  uint32_t acc = (uint32_t)KORA_Mul_F32(params->b1, params->x1) - (uint32_t)KORA_Mul_F32(params->a1, params->y1) +
                 (uint32_t)KORA_Mul_F32(params->b0, x);
  F32 y = KORA_ShLSat_F32(OXLEN_WrapS32(acc), 3);
  params->x1 = x;
  params->y1 = y;
  return y;
}

/* The Q31 output stays in y1; the result is its upper half, truncated. */
F16 RUNDA_FilterIIR1_F16(F16 x, RUNDA_FilterIIR1Params_F16 *params) {
  uint32_t acc = (uint32_t)KORA_Mul_F32F16F16(params->b1, params->x1) -
                 (uint32_t)KORA_Mul_F32(KORA_ConvertPU_F32F16(params->a1), params->y1) +
                 (uint32_t)KORA_Mul_F32F16F16(params->b0, x);
  F32 y = KORA_ShLSat_F32(OXLEN_WrapS32(acc), 3);
  params->x1 = x;
  params->y1 = y;
  return KORA_Trunc_F16F32(y);
}

void RUNDA_FilterIIR1Init_F32(RUNDA_FilterIIR1Params_F32 *params) {
  params->x1 = 0;
  params->y1 = 0;
}

void RUNDA_FilterIIR1Init_F16(RUNDA_FilterIIR1Params_F16 *params) {
  params->x1 = 0;
  params->y1 = 0;
}
