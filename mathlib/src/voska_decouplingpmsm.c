#include "voska_decouplingpmsm.h"

#include "kora.h"

/* The product with the coefficient is not saturated; the shifted term is. */
static F32 coupling_term_f32(F32 speed, F32 current, F32 coefficient, int16_t shift) {
  return KORA_ShBiSat_F32(KORA_Mul_F32(coefficient, KORA_MulSat_F32(speed, current)), shift);
}

void VOSKA_DecouplingPMSM_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *voltage,
                              const OXLEN_Vector2_F32 *current, F32 speed,
                              const VOSKA_DecouplingPMSMParams_F32 *params) {
  out->first = KORA_SubSat_F32(voltage->first, coupling_term_f32(speed, current->second, params->lq, params->lqShift));
  out->second = KORA_AddSat_F32(voltage->second, coupling_term_f32(speed, current->first, params->ld, params->ldShift));
}

/* The saturated speed x current product is at least -32767, so the product
 * with the coefficient fits 16 bits; a left shift saturates in Q31. */
static int32_t coupling_term_f16(F16 speed, F16 current, F16 coefficient, int16_t shift) {
  int32_t term = OXLEN_Asr32((int32_t)coefficient * KORA_MulSat_F16(speed, current), 15);
  if (shift >= 0) return KORA_Trunc_F16F32(KORA_ShLSat_F32(KORA_ConvertPU_F32F16((F16)term), (uint16_t)shift));
  return OXLEN_WrapS16((uint32_t)OXLEN_Asr32(term, (uint32_t)-shift));
}

void VOSKA_DecouplingPMSM_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *voltage,
                              const OXLEN_Vector2_F16 *current, F16 speed,
                              const VOSKA_DecouplingPMSMParams_F16 *params) {
  out->first = OXLEN_Sat16(voltage->first - coupling_term_f16(speed, current->second, params->lq, params->lqShift));
  out->second = OXLEN_Sat16(voltage->second + coupling_term_f16(speed, current->first, params->ld, params->ldShift));
}
