#include "voska_clark.h"

#include "kora.h"

/* 1/sqrt 3 and sqrt 3 / 2 in Q31 and Q15. */
#define VOSKA_INV_SQRT3_F32 ((F32)0x49E69D16)
#define VOSKA_INV_SQRT3_F16 18919
#define VOSKA_SQRT3_HALF_F32 ((F32)0x6ED9EBA1)
#define VOSKA_SQRT3_HALF_F16 28378

void VOSKA_Clark_F32(OXLEN_Vector2_F32 *alphaBeta, const OXLEN_Vector3_F32 *abc) {
  alphaBeta->first = abc->first;
  alphaBeta->second =
      KORA_SubSat_F32(KORA_Mul_F32(abc->second, VOSKA_INV_SQRT3_F32), KORA_Mul_F32(abc->third, VOSKA_INV_SQRT3_F32));
}

/* Each product is shifted before the difference, as the Q31 form does. */
void VOSKA_Clark_F16(OXLEN_Vector2_F16 *alphaBeta, const OXLEN_Vector3_F16 *abc) {
  int32_t b = OXLEN_Asr32((int32_t)abc->second * VOSKA_INV_SQRT3_F16, 15);
  int32_t c = OXLEN_Asr32((int32_t)abc->third * VOSKA_INV_SQRT3_F16, 15);
  alphaBeta->first = abc->first;
  alphaBeta->second = OXLEN_Sat16(b - c);
}

/* h = -(alpha >> 1) cannot overflow: the shifted value is at least -2^30. */
void VOSKA_ClarkInv_F32(OXLEN_Vector3_F32 *abc, const OXLEN_Vector2_F32 *alphaBeta) {
  F32 h = -OXLEN_Asr32(alphaBeta->first, 1);
  F32 k = KORA_Mul_F32(alphaBeta->second, VOSKA_SQRT3_HALF_F32);
  abc->first = alphaBeta->first;
  abc->second = KORA_AddSat_F32(h, k);
  abc->third = KORA_SubSat_F32(h, k);
}

void VOSKA_ClarkInv_F16(OXLEN_Vector3_F16 *abc, const OXLEN_Vector2_F16 *alphaBeta) {
  int32_t h = -OXLEN_Asr32(alphaBeta->first, 1);
  int32_t k = OXLEN_Asr32((int32_t)alphaBeta->second * VOSKA_SQRT3_HALF_F16, 15);
  abc->first = alphaBeta->first;
  abc->second = OXLEN_Sat16(h + k);
  abc->third = OXLEN_Sat16(h - k);
}
