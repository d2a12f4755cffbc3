#include "voska_svmstd.h"

#include "voska_svmstd_sector.h"

/* sqrt 3 / 4 (0x3EDDB3D7). */
#define VOSKA_SQRT3_QUARTER_FLT 0x1.bb67aep-2f

static FLT duty_flt(FLT x) {
  if (x > 1.0f) return 1.0f;
  return x < 0.0f ? 0.0f : x;
}

/* Each chain is evaluated in the order written: the builds agree on the
 * rounding of every step except where a core fuses a product into a sum. */
uint16_t VOSKA_SvmStd_FLT(OXLEN_Vector3_FLT *duty, const OXLEN_Vector2_FLT *alphaBeta) {
  FLT beta = alphaBeta->second;
  FLT A = alphaBeta->first * VOSKA_SQRT3_QUARTER_FLT;
  FLT B = beta * 0.25f;
  FLT u = A + B, v = B - A;
  FLT U = u + u, V = v + v;
  FLT a, b, c;
  uint16_t sector = voska_svm_sector(u >= 0.0f, v >= 0.0f, beta > 0.0f);
  switch (sector) {
    case 1:
      c = (0.5f - A) - B;
      b = beta + c;
      a = b - V;
      break;
    case 2:
      c = beta * -0.5f + 0.5f;
      a = U + c;
      b = a + V;
      break;
    case 3:
      a = (A + 0.5f) - B;
      c = a - U;
      b = beta + c;
      break;
    case 4:
      a = B + (A + 0.5f);
      b = V + a;
      c = b - beta;
      break;
    case 5:
      b = 0.5f * beta + 0.5f;
      a = b - V;
      c = a - U;
      break;
    default:
      b = B + (0.5f - A);
      c = b - beta;
      a = U + c;
      break;
  }
  duty->first = duty_flt(a);
  duty->second = duty_flt(b);
  duty->third = duty_flt(c);
  return sector;
}
