/* Fixed-point cosine and its tables: the sine a quarter turn later. */
#include "telvo_cos.h"

#include "telvo_sin_kernel.h"

const TELVO_CosCoefTable_F32 f32telvoCosCoef = {{188656, -5026995, 85557806, -693608168, 1686634013}};
const TELVO_CosCoefTable_F16 f16telvoCosCoef = {{-142, 2604, -21165, 18704}};

F32 TELVO_Cos_F32(F32 angle, const TELVO_CosCoefTable_F32 *table) {
  return telvo_sin_f32(KORA_Add_F32(angle, 0x40000000), table->coef);
}

F16 TELVO_Cos_F16(F16 angle, const TELVO_CosCoefTable_F16 *table) {
  return telvo_sin_f16(KORA_Add_F16(angle, 0x4000), table->coef);
}
