/* The logarithm shared by TELVO_Log10 and TELVO_VLog10. */
#ifndef TELVO_LOG_KERNEL_H
#define TELVO_LOG_KERNEL_H

#include <stdint.h>

#define TELVO_LOG2_HI 0.30102920532226562f /* 0x3E9A2080 */
#define TELVO_LOG2_LO 7.9034151e-07f       /* 0x355427DB; HI + LO is log10(2) */
/* Added to the mantissa, it carries into the exponent field exactly for the
 * mantissas of 0x327526 and above, which move into the lower octave. */
#define TELVO_LOG_OCTAVE_SPLIT 0x4D8ADAu

/* log10 |x| = e log10(2) + log10(f) with x = f 2^e and f in [0.697, 1.394);
 * log10(f) = u p(u), u = f - 1. The sign bit is ignored. */
static inline float telvo_log10_flt(float x, const float c[5]) {
  union {
    float f;
    uint32_t u;
  } bits;
  uint32_t mantissa, exponent, lower;
  float e, u, p, t;
  bits.f = x;
  mantissa = bits.u & 0x7FFFFFu;
  exponent = (bits.u >> 23) & 0xFFu;
  lower = ((mantissa + TELVO_LOG_OCTAVE_SPLIT) >> 23) & 1u;
  bits.u = ((127u - lower) << 23) | mantissa;
  e = (float)((int32_t)exponent - 127 + (int32_t)lower);
  u = bits.f - 1.0f;
  p = u * c[0] + c[1];
  p = u * p + c[2];
  p = u * p + c[3];
  p = u * p + c[4];
  t = u * p;
  t = e * TELVO_LOG2_LO + t;
  return e * TELVO_LOG2_HI + t;
}

#endif
