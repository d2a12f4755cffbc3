/* Fixed-point angle of two phase-shifted signals. */
#include "telvo_atanyxshifted.h"

#include "kora.h"
#include "telvo_atanyx.h"

F32 TELVO_AtanYXShifted_F32(F32 y, F32 x, const TELVO_AtanYXShiftedParams_F32 *params) {
  /* The first product saturates, the second wraps. */
  F32 sum = KORA_AddSat_F32(KORA_MulSat_F32(params->kSum, y), KORA_Mul_F32(x, params->kSum));
  F32 difference = KORA_AddSat_F32(KORA_MulSat_F32(y, KORA_Neg_F32(params->kDiff)), KORA_Mul_F32(x, params->kDiff));
  F32 ry = KORA_ShLSat_F32(sum, (uint16_t)params->sumShift);
  F32 rx = KORA_ShLSat_F32(difference, (uint16_t)params->diffShift);
  return OXLEN_WrapS32((uint32_t)TELVO_AtanYX_F32(ry, rx) - (uint32_t)params->phaseOffset);
}

F16 TELVO_AtanYXShifted_F16(F16 y, F16 x, const TELVO_AtanYXShiftedParams_F16 *params) {
  F32 sum = KORA_AddSat_F32(KORA_MulSat_F32F16F16(params->kSum, y), KORA_Mul_F32F16F16(x, params->kSum));
  F32 difference =
      KORA_AddSat_F32(KORA_MulSat_F32F16F16(y, KORA_Neg_F16(params->kDiff)), KORA_Mul_F32F16F16(x, params->kDiff));
  F16 ry, rx;
  /* Only the difference path gets this offset before its upper half is taken. */
  difference = KORA_AddSat_F32(difference, 0x2000);
  ry = KORA_Trunc_F16F32(KORA_ShLSat_F32(sum, params->sumShift));
  rx = KORA_Trunc_F16F32(KORA_ShLSat_F32(difference, params->diffShift));
  return KORA_Sub_F16(TELVO_AtanYX_F16(ry, rx), params->phaseOffset);
}
