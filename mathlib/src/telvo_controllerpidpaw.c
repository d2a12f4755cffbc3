#include "telvo_controllerpidpaw.h"

#include "kora.h"
#include "oxlen_steps.h"

/* The int64 whose two's-complement bits are u. */
static int64_t wrap_s64(uint64_t u) {
  return u <= (uint64_t)INT64_MAX ? (int64_t)u : (int64_t)(u - ((uint64_t)INT64_MAX + 1u)) + INT64_MIN;
}

/* (a x b) >> (31 - shift), shift in -32..31. The product of the summed
 * errors with the gain reaches 2^63 only for -2 x -1; it wraps there, as the
 * 64-bit product does on the targets. */
static int64_t scaled_product_f32(int64_t a, F32 b, int16_t shift) {
  int64_t product = wrap_s64((uint64_t)a * (uint64_t)(int64_t)b);
  return OXLEN_Asr64(product, (uint32_t)(31 - shift));
}

/* product x 2^(shift+1), shift in -32..30: a left shift into 64 bits or an
 * arithmetic right shift. */
static int64_t scaled_product_f16(int32_t product, int16_t shift) {
  int32_t n = shift + 1;
  if (n < 0) return OXLEN_Asr32(product, (uint32_t)-n);
  return (int64_t)product * ((int64_t)1 << n);
}

/* The lower test first, on the 64-bit value. */
static F32 clamp_lower_then_upper(int64_t value, F32 lower, F32 upper) {
  if (value < lower) return lower;
  if (value > upper) return upper;
  return (F32)value;
}

F32 TELVO_ControllerPIDpAW_F32(F32 error, TELVO_ControllerPIDpAWParams_F32 *params) {
  F32 prevError = params->prevError;
  F32 proportional = OXLEN_AccSat_F32(scaled_product_f32(error, params->kp, params->kpShift));
  int64_t increment = scaled_product_f32((int64_t)error + prevError, params->ki, params->kiShift);
  int64_t integral = wrap_s64((uint64_t)(int64_t)params->integral + (uint64_t)increment);
  int64_t derivative = scaled_product_f32((int64_t)error - prevError, params->kd, params->kdShift) +
                       KORA_Mul_F32(params->derivFilter, params->derivative);
  F32 output;
  params->integral = clamp_lower_then_upper(integral, params->lowerLimit, params->upperLimit);
  params->derivative = OXLEN_AccSat_F32(derivative);
  params->prevError = error;
  output = KORA_AddSat_F32(proportional, KORA_AddSat_F32(params->integral, params->derivative));
  if (output <= params->lowerLimit) {
    params->limitFlag = 1;
    return params->lowerLimit;
  }
  if (output >= params->upperLimit) {
    params->limitFlag = 1;
    return params->upperLimit;
  }
  params->limitFlag = 0;
  return output;
}

/* The output uses the unrounded Q31 derivative; the state keeps it rounded
 * to Q15. */
F16 TELVO_ControllerPIDpAW_F16(F16 error, TELVO_ControllerPIDpAWParams_F16 *params) {
  F16 prevError = params->prevError;
  F32 proportional = KORA_ShBiSat_F32((int32_t)params->kp * error, (int16_t)(params->kpShift + 1));
  /* (e + prevError) x ki leaves 32 bits only for -2 x -1, and wraps there. */
  int32_t errorSumProduct = OXLEN_WrapS32((uint32_t)((int32_t)error + prevError) * (uint32_t)(int32_t)params->ki);
  int64_t integral = (int64_t)params->integral + scaled_product_f16(errorSumProduct, params->kiShift);
  int64_t derivative = scaled_product_f16(((int32_t)error - prevError) * params->kd, params->kdShift) +
                       KORA_Mul_F32F16F16(params->derivative, params->derivFilter);
  F32 derivative32 = OXLEN_AccSat_F32(derivative);
  F16 output;
  params->integral = clamp_lower_then_upper(integral, KORA_ConvertPU_F32F16(params->lowerLimit),
                                            KORA_ConvertPU_F32F16(params->upperLimit));
  params->derivative = KORA_RndSat_F16F32(derivative32);
  params->prevError = error;
  output = KORA_RndSat_F16F32(KORA_AddSat_F32(proportional, KORA_AddSat_F32(params->integral, derivative32)));
  if (output <= params->lowerLimit) {
    params->limitFlag = 1;
    return params->lowerLimit;
  }
  if (output >= params->upperLimit) {
    params->limitFlag = 1;
    return params->upperLimit;
  }
  params->limitFlag = 0;
  return output;
}

void TELVO_ControllerPIDpAWInit_F32(TELVO_ControllerPIDpAWParams_F32 *params) {
  params->integral = 0;
  params->derivative = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIDpAWInit_F16(TELVO_ControllerPIDpAWParams_F16 *params) {
  params->integral = 0;
  params->derivative = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIDpAWSetState_F32(F32 value, TELVO_ControllerPIDpAWParams_F32 *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = value;
  params->derivative = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIDpAWSetState_F16(F16 value, TELVO_ControllerPIDpAWParams_F16 *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = KORA_ConvertPU_F32F16(value);
  params->derivative = 0;
  params->prevError = 0;
}
