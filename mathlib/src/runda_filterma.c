#include "runda_filterma.h"

#include "kora.h"

/* F32 keeps its accumulator divided by 4096, so the input loses its 12 low
 * bits on the way in. */
F32 RUNDA_FilterMA_F32(F32 x, RUNDA_FilterMAParams_F32 *params) {
  F32 sum = KORA_AddSat_F32(params->acc, OXLEN_Asr32(x, 12));
  F32 y = OXLEN_Asr32(sum, params->windowShift);
  params->acc = KORA_SubSat_F32(sum, y);
  return KORA_ShLSat_F32(y, 12);
}

/* A preset accumulator or a changed window can leave the quotient outside
 * Q15; it wraps to 16 bits. */
F16 RUNDA_FilterMA_F16(F16 x, RUNDA_FilterMAParams_F16 *params) {
  F32 sum = KORA_AddSat_F32(params->acc, x);
  F32 y = OXLEN_Asr32(sum, params->windowShift);
  params->acc = KORA_SubSat_F32(sum, y);
  return OXLEN_WrapS16((uint32_t)y);
}

void RUNDA_FilterMAInit_F32(RUNDA_FilterMAParams_F32 *params) { params->acc = 0; }

void RUNDA_FilterMAInit_F16(RUNDA_FilterMAParams_F16 *params) { params->acc = 0; }

/* acc = (N - 1) x value in the accumulator's scale: value x N - value. */
void RUNDA_FilterMASetState_F32(F32 value, RUNDA_FilterMAParams_F32 *params) {
  uint16_t n = params->windowShift;
  F32 scaled = n >= 12 ? KORA_ShLSat_F32(value, (uint16_t)(n - 12u)) : OXLEN_Asr32(value, 12u - n);
  params->acc = KORA_SubSat_F32(scaled, OXLEN_Asr32(value, 12));
}

void RUNDA_FilterMASetState_F16(F16 value, RUNDA_FilterMAParams_F16 *params) {
  uint16_t n = params->windowShift;
  F32 wide = KORA_ConvertPU_F32F16(value);
  F32 scaled = n >= 16 ? KORA_ShLSat_F32(wide, (uint16_t)(n - 16u)) : OXLEN_Asr32(wide, 16u - n);
  params->acc = KORA_SubSat_F32(scaled, value);
}
