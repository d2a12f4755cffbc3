#include "voska_svmstd.h"

#include "kora.h"
#include "voska_svmstd_sector.h"

#define VOSKA_SVM_HALF_F32 ((F32)0x3FFFFFFF)
#define VOSKA_SVM_HALF_F16 0x4000
/* sqrt 3 / 2 in Q31: the upper word of alpha times it is alpha sqrt 3 / 4. */
#define VOSKA_SQRT3_HALF_F32 INT64_C(0x6ED9EBA1)
/* sqrt 3 / 4 in Q15. */
#define VOSKA_SQRT3_QUARTER_F16 14189

static F32 at_least_zero(F32 x) { return x < 0 ? 0 : x; }

/* 2 x the value clamped to [-0.5, 0.5). */
static F32 doubled_clamped(F32 x) {
  if (x < -0x40000000) x = -0x40000000;
  if (x > 0x3FFFFFFF) x = 0x3FFFFFFF;
  return x * 2;
}

/* Only the first value of each chain is held at 0; the chain goes on with
 * its unclamped value. |A| < 0.87 x 2^30 and |B| <= 2^29, so u and v are
 * exact in 32 bits; 2v is formed only in sector 1, where |v| < |A|. */
uint16_t VOSKA_SvmStd_F32(OXLEN_Vector3_F32 *duty, const OXLEN_Vector2_F32 *alphaBeta) {
  const F32 H = VOSKA_SVM_HALF_F32;
  F32 beta = alphaBeta->second;
  F32 A = (F32)OXLEN_Asr64((int64_t)alphaBeta->first * VOSKA_SQRT3_HALF_F32, 32);
  F32 B = OXLEN_Asr32(beta, 2);
  F32 u = B + A, v = B - A;
  F32 U = doubled_clamped(u), V = doubled_clamped(v);
  F32 h = OXLEN_Asr32(beta, 1);
  F32 a, b, c, first;
  uint16_t sector = voska_svm_sector(u >= 0, v >= 0, beta > 0);
  switch (sector) {
    case 1:
      first = KORA_SubSat_F32(H, u);
      b = KORA_AddSat_F32(first, beta);
      a = KORA_SubSat_F32(b, v * 2);
      c = at_least_zero(first);
      break;
    case 2:
      c = KORA_SubSat_F32(H, u + v);
      a = KORA_AddSat_F32(U, c);
      b = KORA_AddSat_F32(V, a);
      break;
    case 3:
      first = KORA_AddSat_F32(KORA_SubSat_F32(u, h), H);
      c = KORA_SubSat_F32(first, U);
      b = KORA_AddSat_F32(beta, c);
      a = at_least_zero(first);
      break;
    case 4:
      first = KORA_AddSat_F32(KORA_SubSat_F32(h, v), H);
      b = KORA_AddSat_F32(V, first);
      c = KORA_SubSat_F32(b, beta);
      a = at_least_zero(first);
      break;
    case 5:
      first = KORA_AddSat_F32(h, H);
      a = KORA_SubSat_F32(first, V);
      c = KORA_SubSat_F32(a, U);
      b = at_least_zero(first);
      break;
    default:
      first = KORA_AddSat_F32(KORA_SubSat_F32(h, u), H);
      c = KORA_SubSat_F32(first, beta);
      a = KORA_AddSat_F32(U, c);
      b = at_least_zero(first);
      break;
  }
  duty->first = a;
  duty->second = b;
  duty->third = c;
  return sector;
}

static uint16_t sector_f16(int32_t A, int32_t B, F16 beta) {
  if (beta >= 0) return A > B ? 1u : -A > B ? 3u : 2u;
  return A < B ? 4u : A > -B ? 6u : 5u;
}

/* sat16, then held at 0 from below. */
static F16 duty_f16(int32_t x) { return OXLEN_Sat16(x < 0 ? 0 : x); }

uint16_t VOSKA_SvmStd_F16(OXLEN_Vector3_F16 *duty, const OXLEN_Vector2_F16 *alphaBeta) {
  const int32_t Q = VOSKA_SVM_HALF_F16;
  int32_t beta = alphaBeta->second;
  int32_t A = OXLEN_Asr32((int32_t)alphaBeta->first * VOSKA_SQRT3_QUARTER_F16, 15);
  int32_t B = OXLEN_Asr32(beta, 2);
  int32_t t;
  uint16_t sector = sector_f16(A, B, alphaBeta->second);
  switch (sector) {
    case 1:
    case 4:
      t = A + B;
      duty->first = duty_f16(Q + t);
      duty->second = duty_f16(OXLEN_Sat16(beta - t) + Q);
      duty->third = duty_f16(Q - t);
      break;
    case 3:
    case 6:
      t = A - B;
      duty->first = duty_f16(Q + t);
      duty->second = duty_f16(Q - t);
      duty->third = duty_f16(Q - OXLEN_Sat16(beta + t));
      break;
    default:
      duty->first = duty_f16(Q + 2 * A);
      duty->second = duty_f16(Q + OXLEN_Asr32(beta, 1));
      duty->third = duty_f16(Q - OXLEN_Asr32(beta, 1));
      break;
  }
  return sector;
}
