#include "voska_elimdcbusrip.h"

#include "kora.h"
#include "telvo_sign.h"

/* The quotient exists only where the half voltage exceeds the product's
 * exact magnitude; elsewhere the input's sign gives the saturated output. */
static F32 scaled_component_f32(F32 x, F32 modIndex, F32 halfVoltage) {
  F32 p = KORA_Mul_F32(modIndex, x);
  int64_t magnitude = p < 0 ? -(int64_t)p : (int64_t)p;
  if ((int64_t)halfVoltage > magnitude) return KORA_Div_F32(p, halfVoltage);
  return x < 0 ? INT32_MIN : INT32_MAX;
}

void VOSKA_ElimDcBusRip_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *in,
                            const VOSKA_ElimDcBusRipParams_F32 *params) {
  F32 halfVoltage;
  if (OXLEN_Asr32(params->dcBusVoltage, 16) == 0) {
    out->first = TELVO_Sign_F32(KORA_Mul_F32(params->modIndex, in->first));
    out->second = TELVO_Sign_F32(KORA_Mul_F32(params->modIndex, in->second));
    return;
  }
  halfVoltage = OXLEN_Asr32(params->dcBusVoltage, 1);
  out->first = scaled_component_f32(in->first, params->modIndex, halfVoltage);
  out->second = scaled_component_f32(in->second, params->modIndex, halfVoltage);
}

/* modIndex in Q16 over the half voltage. The odd divisor is never 0; it is -1
 * for a voltage of -1 or -2, where -1.0 / -1 would overflow: that ratio
 * saturates. */
static F32 ratio_q16(F16 modIndex, F16 dcBusVoltage) {
  int32_t numerator = (int32_t)modIndex * 65536;
  int32_t divisor = OXLEN_Asr32(dcBusVoltage, 1) | 1;
  if (numerator == INT32_MIN && divisor == -1) return INT32_MAX;
  return numerator / divisor;
}

static F16 scaled_component_f16(F16 x, F32 ratio) {
  F32 t = KORA_MulSat_F32(ratio, KORA_ConvertPU_F32F16(x));
  return KORA_Trunc_F16F32(KORA_ShLSat_F32(t, 15));
}

void VOSKA_ElimDcBusRip_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *in,
                            const VOSKA_ElimDcBusRipParams_F16 *params) {
  F32 ratio = ratio_q16(params->modIndex, params->dcBusVoltage);
  out->first = scaled_component_f16(in->first, ratio);
  out->second = scaled_component_f16(in->second, ratio);
}
