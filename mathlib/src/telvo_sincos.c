/* Fixed-point sine-cosine pair and its tables. */
#include "telvo_sincos.h"

#include "telvo_sin_kernel.h"

/* The same values as the separate sine and cosine tables, so with them the pair matches
   TELVO_Sin_F32 and TELVO_Cos_F32 bit for bit. */
const TELVO_SinCosCoefTable_F32 f32telvoSinCosCoef = {{188656, -5026995, 85557806, -693608168, 1686634013}};
const TELVO_SinCosCoefTable_F16 f16telvoSinCosCoef = {{-142, 2604, -21165, 18704}};

void TELVO_SinCos_F32(F32 angle, OXLEN_Vector2_F32 *out, const TELVO_SinCosCoefTable_F32 *table) {
  out->first = telvo_sin_f32(angle, table->coef);
  /* The sum wraps like the angle: 0x60000000 (135 degrees) becomes 0xA0000000 (-135 degrees),
     whose sine is the cosine of 135 degrees. */
  out->second = telvo_sin_f32(KORA_Add_F32(angle, 0x40000000), table->coef);
}

void TELVO_SinCos_F16(F16 angle, OXLEN_Vector2_F16 *out, const TELVO_SinCosCoefTable_F16 *table) {
  out->first = telvo_sin_f16(angle, table->coef);
  out->second = telvo_sin_f16(KORA_Add_F16(angle, 0x4000), table->coef);
}
