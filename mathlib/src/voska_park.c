/*
 * Rotates a two-component vector by the angle whose sine and cosine arrive as first and second,
 * and rotates it back with the sine terms' signs swapped. Inputs are read into locals before the
 * first output is written, so the output may be the input vector.
 */
#include "voska_park.h"

#include "kora.h"

void VOSKA_Park_F32(OXLEN_Vector2_F32 *dq, const OXLEN_Vector2_F32 *sinCos, const OXLEN_Vector2_F32 *alphaBeta) {
  F32 s = sinCos->first, c = sinCos->second;
  F32 alpha = alphaBeta->first, beta = alphaBeta->second;
  dq->first = KORA_AddSat_F32(KORA_MulSat_F32(alpha, c), KORA_MulSat_F32(beta, s));
  dq->second = KORA_SubSat_F32(KORA_MulSat_F32(beta, c), KORA_MulSat_F32(alpha, s));
}

void VOSKA_Park_F16(OXLEN_Vector2_F16 *dq, const OXLEN_Vector2_F16 *sinCos, const OXLEN_Vector2_F16 *alphaBeta) {
  F16 s = sinCos->first, c = sinCos->second;
  F16 alpha = alphaBeta->first, beta = alphaBeta->second;
  /* The sum stays in 32 bits and is reduced to 16 once, so the two products do not each lose their
     low bits. */
  dq->first = KORA_RndSat_F16F32(KORA_AddSat_F32(KORA_MulSat_F32F16F16(alpha, c), KORA_MulSat_F32F16F16(beta, s)));
  dq->second = KORA_RndSat_F16F32(KORA_SubSat_F32(KORA_MulSat_F32F16F16(beta, c), KORA_MulSat_F32F16F16(alpha, s)));
}

/* Products of halved values stay below 2^29 in magnitude, so their sum needs
 * no saturation; the shift back to full scale does. */
void VOSKA_ParkInv_F32(OXLEN_Vector2_F32 *alphaBeta, const OXLEN_Vector2_F32 *sinCos, const OXLEN_Vector2_F32 *dq) {
  F32 s = OXLEN_Asr32(sinCos->first, 1), c = OXLEN_Asr32(sinCos->second, 1);
  F32 d = OXLEN_Asr32(dq->first, 1), q = OXLEN_Asr32(dq->second, 1);
  /* Halving both factors quarters each product, hence the shift by 2: 0.5 x 0.5 is formed as 0.25
     x 0.25 = 0.0625 and returns to 0.25. Negating s cannot overflow, since the halved value is at
     least -2^30. */
  alphaBeta->first = KORA_ShLSat_F32(KORA_MulSat_F32(c, d) + KORA_MulSat_F32(q, -s), 2);
  alphaBeta->second = KORA_ShLSat_F32(KORA_MulSat_F32(c, q) + KORA_MulSat_F32(s, d), 2);
}

void VOSKA_ParkInv_F16(OXLEN_Vector2_F16 *alphaBeta, const OXLEN_Vector2_F16 *sinCos, const OXLEN_Vector2_F16 *dq) {
  F16 s = sinCos->first, c = sinCos->second;
  F16 d = dq->first, q = dq->second;
  alphaBeta->first = KORA_Trunc_F16F32(KORA_SubSat_F32(KORA_MulSat_F32F16F16(c, d), KORA_MulSat_F32F16F16(q, s)));
  alphaBeta->second = KORA_Trunc_F16F32(KORA_AddSat_F32(KORA_MulSat_F32F16F16(c, q), KORA_MulSat_F32F16F16(s, d)));
}
