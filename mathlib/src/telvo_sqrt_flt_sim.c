/* The simulation blocks' float square root: Newton steps from an estimate
 * made of the exponent bits, one refinement with the residual in double
 * precision, then the neighbour whose square comes closer. From 2^-102
 * upwards the result is the correctly rounded root; below, the residual
 * loses bits as it is rounded to single precision. */
#include "telvo_sqrt.h"

static float magnitude(float x) { return x < 0.0f ? -x : x; }

/* x - y * y, the square exact in double precision, rounded once to single. */
static float residual(float x, float y) { return (float)((double)x - (double)y * (double)y); }

/* Halving the exponent and adding half the bias gives a root within a few
 * per cent. */
static float first_estimate(float x) {
  union {
    uint32_t bits;
    float value;
  } u;
  u.value = x;
  u.bits = (u.bits >> 1) + 0x1FC00000u;
  return u.value;
}

/* Each Newton step doubles the correct bits. The steps stop once a step no
 * longer changes the estimate (after at most 5 for normal numbers, 16 for
 * denormal ones). */
static float newton_root(float x) {
  float g = first_estimate(x);
  float p;
  do {
    p = g;
    g = (x / g + g) * 0.5f;
  } while (magnitude(p - g) > 0.0f);
  return g;
}

FLT TELVO_Sqrt_FLT(FLT x) {
  float g, y, d, neighbour;
  double ulp;
  if (x < 0.0f) return -0.0f;
  /* +infinity: the Newton step would give inf / inf. */
  if (x == 0.0f || x != x || x > 3.40282347e38f) return x;
  g = newton_root(x);
  y = residual(x, g) / (2.0f * g) + g;
  d = residual(x, y);
  ulp = (double)y * 0x1p-24;
  neighbour = (float)(d < 0.0f ? (double)y - ulp : (double)y + ulp);
  return magnitude(d) > magnitude(residual(x, neighbour)) ? neighbour : y;
}
